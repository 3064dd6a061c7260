#!/usr/bin/env bash
# run-bench.sh: runs the benchmark program of a Release build.
#   run-bench.sh BUILD_DIR [benchmark arguments...]
set -euo pipefail
dir=${1:?usage: run-bench.sh BUILD_DIR [ARGS...]}
shift
if [[ ! -x $dir/orlo_bench ]]; then
  echo "run-bench: no $dir/orlo_bench (no bench/*.cpp yet?)" >&2
  exit 1
fi
cd "$dir"
exec ./orlo_bench "$@"
