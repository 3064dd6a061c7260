#!/usr/bin/env bash
# demo.sh: a tour of orlocam on the simulated camera library.
#   demo.sh BUILD_DIR
# Each step is one line in STEPS below (a title and an orlocam command line);
# the tour stops at the first failing step. Output files go to build/demo/.
set -euo pipefail
dir=$(cd "${1:-build/native}" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/build/demo"
mkdir -p "$out"

orlocam="$dir/orlocam"
[[ -x $orlocam ]] || { echo "demo: $orlocam is not built yet" >&2; exit 1; }
# The module and the simulator sit beside orlocam; the library search finds them there.
export LD_LIBRARY_PATH="$dir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"

# title | arguments to orlocam ($out is the output folder)
STEPS=(
  "The attached (simulated) cameras|list"
)

for step in "${STEPS[@]}"; do
  title=${step%%|*}
  args=${step#*|}
  echo
  echo "== $title: orlocam $args"
  eval "\"\$orlocam\" $args"
done
echo
echo "demo: done (files in $out)"
