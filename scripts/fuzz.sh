#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each for SECONDS seconds
# (default 20) from its seed folder under fuzz/corpus/ (the DVD reader's seeds are the IFO
# files of the test DVD, made here with tests/support/make-dvd.sh).   scripts/fuzz.sh [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-20}
build="$root/build-fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKESTROVA_TESTS=OFF -DKESTROVA_FUZZ=ON >/dev/null
targets=(identify_parser_fuzz grid_stream_fuzz cell_list_fuzz probe_output_fuzz extension_list_fuzz
  engine_output_fuzz instance_message_fuzz title_text_fuzz time_range_fuzz settings_file_fuzz
  chapters_file_fuzz ifo_reader_fuzz update_release_fuzz profile_fuzz tivo_container_fuzz
  disc_image_fuzz)
cmake --build "$build" --target "${targets[@]}"
# Seeds made from the generated DVD: its title set and video manager files.
dvd=$(mktemp -d)
trap 'rm -rf "$dvd"' EXIT
mkdir -p "$dvd/seeds"
if bash "$root/tests/support/make-dvd.sh" "$dvd/out" >/dev/null; then
  cp "$dvd/out/dvd/VIDEO_TS/"*.IFO "$dvd/seeds/"
else
  echo "fuzz: the test DVD could not be made; ifo_reader_fuzz starts without seeds" >&2
fi
for target in "${targets[@]}"; do
  corpus=$(mktemp -d)
  seeds="$root/fuzz/corpus/${target%_fuzz}"
  [[ -d "$seeds" ]] && cp -r "$seeds/." "$corpus/"
  max_len=4096
  if [[ $target == ifo_reader_fuzz ]]; then
    cp -r "$dvd/seeds/." "$corpus/"
    max_len=16384 # a title set file of the test DVD is 12 KiB
  fi
  [[ $target == disc_image_fuzz ]] && max_len=16384 # descriptors, root folders and their tags
  echo "fuzz: $target for ${seconds}s"
  "$build/fuzz/$target" -max_total_time="$seconds" -max_len="$max_len" -print_final_stats=0 "$corpus" \
    2>&1 | tail -n 3
  rm -rf "$corpus"
done
