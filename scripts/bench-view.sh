#!/usr/bin/env bash
# bench-view.sh: orlocam view on the default camera (2592x1944 at 30 frames/s,
# real time) watched by headless Chromium: the preview's frames per second in
# the browser against the camera's, and orlocam's CPU time per preview frame,
# as lines "measure | figure | goal | met/missed".
#   bench-view.sh BUILD_DIR [SECONDS]
set -euo pipefail
dir=${1:?usage: bench-view.sh BUILD_DIR [SECONDS]}
root=$(cd "$(dirname "$0")/.." && pwd)
[[ -x $dir/orlocam ]] || { echo "bench-view: no $dir/orlocam" >&2; exit 1; }
exec "$root/tests/browser/run.sh" view_bench.mjs "$(cd "$dir" && pwd)/orlocam" "${2:-8}"
