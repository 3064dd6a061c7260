#!/usr/bin/env bash
# run-bench.sh: runs the benchmarks of the release builds (what users get)
# and ends with one table of every goal (scripts/bench-summary.py).
#   run-bench.sh [--win32 WIN32_BUILD_DIR] BUILD_DIR [benchmark arguments...]
# orlo_bench keeps its console output and also writes
# BUILD_DIR/bench-results/orlo_bench.json; the passtime program runs natively
# and, with --win32, from the win32 build under Wine (key=value lines in
# bench-results/passtime-<target>.txt), then orlocam view's preview rate
# (bench-view.sh, into bench-results/view.lines), then the Python package's
# stream rate against orlocam's (bench/python_stream.py, into
# bench-results/python.lines), with --win32 orlocam stream's rate under
# Wine against native (bench-stream.sh, stream.lines), then orlosrc's rate
# and CPU cost (gst_bench, into bench-results/gst.lines) and orlocam record
# at the camera's rate (bench-record.sh, into bench-results/record.lines).
# Without benchmark arguments orlo_bench
# runs every benchmark with 3 repetitions and reports their aggregates.
# Another program's results join the table as BUILD_DIR/bench-results/*.lines
# (rows "measure | figure | goal | met", see bench-summary.py); write them
# there from this script, after the runs below.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
win32=""
if [[ "${1:-}" == "--win32" ]]; then
  win32=$(realpath "${2:?usage: run-bench.sh [--win32 DIR] BUILD_DIR [ARGS...]}")
  shift 2
fi
dir=${1:?usage: run-bench.sh [--win32 DIR] BUILD_DIR [ARGS...]}
shift
if [[ ! -x $dir/orlo_bench ]]; then
  echo "run-bench: no $dir/orlo_bench (no bench/*.cpp yet?)" >&2
  exit 1
fi
dir=$(realpath "$dir")
out=$dir/bench-results
mkdir -p "$out"
rm -f "$out"/orlo_bench.json "$out"/passtime-*.txt "$out"/*.lines
cp /proc/loadavg "$out/load-start.txt" 2>/dev/null || : >"$out/load-start.txt"

args=("$@")
[[ ${#args[@]} -gt 0 ]] || args=(--benchmark_repetitions=3 --benchmark_report_aggregates_only=true)
failed=()
(cd "$dir" && ./orlo_bench --benchmark_out="$out/orlo_bench.json" --benchmark_out_format=json "${args[@]}") ||
  failed+=(orlo_bench)

echo "== passtime, native =="
"$dir/passtime" | tee "$out/passtime-native.txt" || failed+=("passtime native")
if [[ -n $win32 ]]; then
  echo "== passtime, win32 under Wine =="
  if [[ -f $win32/passtime.exe ]]; then
    "$here/wine-run.sh" --prefix "$win32/wineprefix" "$win32/passtime.exe" | tr -d '\r' |
      tee "$out/passtime-win32.txt" || failed+=("passtime win32")
  else
    echo "run-bench: no $win32/passtime.exe" >&2
    failed+=("passtime win32")
  fi
fi

if [[ -n $win32 ]]; then
  echo "== orlocam stream in fast timing, win32 under Wine against native =="
  "$here/bench-stream.sh" "$dir" "$win32" | tee "$out/stream.lines" || failed+=("bench-stream")
fi

echo "== orlocam view's preview in headless Chromium =="
"$here/bench-view.sh" "$dir" | tee "$out/view.lines" || failed+=("bench-view")

echo "== the Python package's stream against orlocam's =="
/usr/bin/python3 "$here/../bench/python_stream.py" "$dir" --out "$out/python.lines" || failed+=("python_stream")

echo "== orlosrc into fakesink and against a C host's queued stream =="
if [[ -x $dir/gst_bench ]]; then
  GST_PLUGIN_PATH="$dir/gstreamer-1.0" "$dir/gst_bench" | tee "$out/gst.lines" || failed+=("gst_bench")
else
  echo "run-bench: no $dir/gst_bench (no GStreamer development files?)"
fi

echo "== orlocam record at the camera's real rate, into a RAM-backed folder =="
"$here/bench-record.sh" "$dir" | tee "$out/record.lines" || failed+=("bench-record")

lines=()
for f in "$out"/*.lines; do [[ -f $f ]] && lines+=(--lines "$f"); done
python3 "$here/bench-summary.py" --json "$out/orlo_bench.json" \
  --passtime native="$out/passtime-native.txt" --passtime win32="$out/passtime-win32.txt" "${lines[@]}" \
  --load-start "$out/load-start.txt"
if [[ ${#failed[@]} -gt 0 ]]; then
  echo "run-bench: failed: ${failed[*]}" >&2
  exit 1
fi
