#!/usr/bin/env bash
# check-layers.sh: fails when a file of the module includes a header of a
# higher layer. The module's folders stack one way,
#   hal <- core <- settings <- acquisition <- imaging,
# and a file under src/<folder>/ includes only headers of its own folder and
# of the folders below it (plus include/ and the standard headers). Lists
# every include against the direction as FILE:LINE: the include.
set -uo pipefail
cd "$(dirname "$0")/.."
layers=(hal core settings acquisition imaging)

rank_of() {
  local i
  for i in "${!layers[@]}"; do
    [[ ${layers[$i]} == "$1" ]] && { echo "$i"; return; }
  done
  echo -1
}

wrong=()
checked=0
while IFS= read -r -d '' file; do
  folder=${file#src/}
  folder=${folder%%/*}
  own=$(rank_of "$folder")
  [[ $own -lt 0 ]] && continue
  checked=$((checked + 1))
  while IFS=: read -r line text; do
    target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^/"]+)\/.*/\1/' <<<"$text")
    [[ $target == "$text" ]] && continue  # a header without a folder: include/ or the system's
    rank=$(rank_of "$target")
    if [[ $rank -gt $own ]]; then wrong+=("$file:$line: $text (${folder} may not include ${target})"); fi
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file")
done < <(git ls-files -z --cached --others --exclude-standard 'src/*.c' 'src/*.cpp' 'src/*.h')

if [[ ${#wrong[@]} -gt 0 ]]; then
  echo "check-layers: ${#wrong[@]} include(s) against hal <- core <- settings <- acquisition <- imaging:" >&2
  printf '  %s\n' "${wrong[@]}" >&2
  exit 1
fi
echo "check-layers: $checked files of src/ include only their own and lower layers"
