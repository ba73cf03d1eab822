#!/usr/bin/env bash
# Fails when an include of the program's sources runs against the layers (README,
# "Architecture"): base/ at the bottom; settings/, catalogue/, engine/ and detect/ on base/
# (with the exceptions listed below); convert/ on those; preview/ on convert/; app/ on top. Respack builds include
# base/ only. Tests, benchmarks and fuzz targets drive the program from above and are not
# checked.
set -euo pipefail
cd "$(dirname "$0")/.."

# The folders each folder may include, besides itself.
declare -A allowed=(
  [base]=""
  [settings]="base"
  [catalogue]="base settings"
  [engine]="base"
  [detect]="base settings engine"
  [convert]="base settings catalogue detect engine"
  [preview]="base settings catalogue detect engine convert"
  [respack]="base"
  [app]="base settings catalogue engine detect convert preview respack"
)
# Single headers a folder may include across its layer, each for the reason the README gives.
declare -A exceptions=(
  [settings]="catalogue/ScreenSizes.h"
  [engine]="respack/PackTables.h"
)

status=0
for folder in "${!allowed[@]}"; do
  while IFS= read -r -d '' file; do
    while IFS= read -r line; do
      target=${line#*\"}
      target=${target%%\"*}
      top=${target%%/*}
      [[ $target == */* ]] || continue # a file of the same folder, named without it
      [[ $top == "$folder" ]] && continue
      [[ " ${allowed[$folder]} " == *" $top "* ]] && continue
      [[ " ${exceptions[$folder]:-} " == *" $target "* ]] && continue
      echo "layer violation: $file includes \"$target\""
      status=1
    done < <(grep -E '^\s*#\s*include\s+"' "$file" || true)
  done < <(find "$folder" \( -name '*.h' -o -name '*.cpp' -o -name '*.cpp.in' \) -not -path '*/tests/*' -print0)
done
# The composition root is included by the front ends of app/ only.
if grep -rlE '#\s*include\s+"app/MainCore.h"' base settings catalogue engine detect convert preview respack; then
  echo "layer violation: the files above include the composition root"
  status=1
fi
[[ $status == 0 ]] && echo "include layers: ok"
exit $status
