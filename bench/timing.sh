# Timing helpers of the benchmarks, sourced by them. They use the caller's `work` (a scratch
# folder) and `runs` (how many runs `timed` makes).

# Wall time in seconds of one run of the command; OUTPUT is removed first, so that every run
# writes the same file name (the program numbers a name that is taken).
once() {
  local output=$1 start end
  shift
  rm -f "$output"
  start=$(date +%s.%N)
  "$@" >"$work/last.log" 2>&1 || {
    echo "failed: $*" >&2
    tail -n 20 "$work/last.log" >&2
    exit 1
  }
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f\n", e - s }'
}

median() { sort -n | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'; }

# Median wall time of RUNS runs of the command (see `once`).
timed() {
  for _ in $(seq "$runs"); do once "$@"; done | median
}
