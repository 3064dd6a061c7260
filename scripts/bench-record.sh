#!/usr/bin/env bash
# bench-record.sh: orlocam record at the camera's real rate: the simulated
# colour camera's full sensor (2592 x 1944, 30 frames/s), 8- and 16-bit raw
# frames, to SER and to FITS in a RAM-backed folder (/dev/shm) for 10 s each.
# Goal: every frame the camera made delivered and written (dropped, late and
# lost 0, written = delivered). Prints rows for bench-summary.py's table:
#   measure | figure | goal | met
#   bench-record.sh BUILD_DIR [SECONDS]
set -uo pipefail
dir=$(realpath "${1:?usage: bench-record.sh BUILD_DIR [SECONDS]}")
seconds=${2:-10}
folder=/dev/shm
[[ -d $folder && -w $folder ]] || folder=${TMPDIR:-/tmp}
work=$(mktemp -d "$folder/orlo-bench-record.XXXXXX")
trap 'rm -rf "$work"' EXIT
export LD_LIBRARY_PATH="$dir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
export VENDORCAM_SIM="model=485,serial=48501,pattern=8,timing=real"

for format in raw8 raw16; do
  for ext in ser fits; do
    file="$work/run-$format.$ext"
    json=$("$dir/orlocam" record 1 --format "$format" --duration "$seconds" -o "$file" --json 2>"$work/err.txt")
    rc=$?
    rm -f "$file"
    measure="record $seconds s, 2592x1944 $format to ${ext^^} in $folder"
    if [[ $rc != 0 ]]; then
      cat "$work/err.txt" >&2
      echo "$measure | exit code $rc | dropped 0 | missed"
      continue
    fi
    python3 - "$measure" "$json" <<'PY'
import json, sys
measure, doc = sys.argv[1], json.loads(sys.argv[2])
missing = doc["frames_dropped"] + doc["frames_lost"] + doc["frames_unwritten"] + doc["frames_failed"]
ok = missing == 0 and doc["frames_late"] == 0 and doc["frames_written"] == doc["frames_delivered"]
print("%s | %d frames at %.1f frames/s, %.0f MB/s; dropped %d, late %d, lost %d | dropped, late and lost 0 | %s"
      % (measure, doc["frames_written"], doc["frames_per_second"], doc["megabytes_per_second"],
         doc["frames_dropped"], doc["frames_late"], doc["frames_lost"], "met" if ok else "missed"))
PY
  done
done
