#!/usr/bin/env bash
# check-format.sh: fails when a C or C++ file of the repository differs from
# what clang-format makes of it with the repository's .clang-format. Lists
# the files that differ; `clang-format -i FILE` mends one.
set -uo pipefail
cd "$(dirname "$0")/.."
formatter=${CLANG_FORMAT:-clang-format}
command -v "$formatter" >/dev/null || { echo "check-format: $formatter not found (package clang-format)" >&2; exit 1; }

differ=()
while IFS= read -r -d '' file; do
  "$formatter" --dry-run --Werror "$file" >/dev/null 2>&1 || differ+=("$file")
done < <(git ls-files -z '*.c' '*.cpp' '*.h')

if [[ ${#differ[@]} -gt 0 ]]; then
  echo "check-format: ${#differ[@]} file(s) differ from .clang-format:" >&2
  printf '  %s\n' "${differ[@]}" >&2
  exit 1
fi
echo "check-format: every file is formatted"
