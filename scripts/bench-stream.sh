#!/usr/bin/env bash
# bench-stream.sh: orlocam stream in fast timing (every frame as soon as the
# processors allow) from the win32 release build under Wine against the
# native release build, in the same run, for a colour format the simulated
# library converts (rgb24) and a 16-bit one the module shifts (bayer16).
# Prints one row per format for make bench's table:
#   measure | figure | goal | met
#   bench-stream.sh NATIVE_BUILD_DIR WIN32_BUILD_DIR [SECONDS]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
native=${1:?usage: bench-stream.sh NATIVE_DIR WIN32_DIR [SECONDS]}
win32=${2:?usage: bench-stream.sh NATIVE_DIR WIN32_DIR [SECONDS]}
seconds=${3:-3}
export VENDORCAM_SIM='model=485,serial=48501,pattern=8,bits=12,timing=fast'

# frames/s of one stream from a JSON report on standard input ("" if none).
rate() { tr -d '\r' | python3 -c 'import json, sys
try:
    print("%.1f" % json.load(sys.stdin)["frames_per_second"])
except Exception:
    print("")'; }

for format in rgb24 bayer16; do
  args=(stream 1 --format "$format" --duration "$seconds" --json)
  here_rate=$("$native/orlocam" "${args[@]}" 2>/dev/null | rate)
  wine_rate=$("$here/wine-run.sh" --prefix "$win32/wineprefix" "$win32/orlocam.exe" "${args[@]}" 2>/dev/null | rate)
  measure="orlocam stream, $format, fast timing: win32 under Wine against native"
  if [[ -z $here_rate || -z $wine_rate ]]; then
    echo "$measure | not run | >= 0.7 | not run"
    continue
  fi
  python3 - "$measure" "$wine_rate" "$here_rate" <<'PY'
import sys
measure, wine, native = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
ratio = wine / native if native > 0 else 0.0
print(f"{measure} | {ratio:.2f} ({wine:.0f} of {native:.0f} frames/s) | >= 0.7 | {'met' if ratio >= 0.7 else 'missed'}")
PY
done
