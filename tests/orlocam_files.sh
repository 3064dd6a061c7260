#!/usr/bin/env bash
# orlocam_files.sh: orlocam's files on a full disk and under a file-size
# limit, and values it must refuse. Every output kind must either appear
# whole or leave nothing (no partial file, no temporary one), with exit code
# 1 and the system's reason; empty and NUL values exit 2.
#   orlocam_files.sh WORK PROGRAM [EMULATOR...]
# The full disk is a tmpfs the script mounts in a namespace of its own
# (unshare) of 64 KiB; where that is not allowed, only the file-size limit
# runs.
set -uo pipefail
work=$1 program=$(realpath "$2")
shift 2
emulator=("$@")
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
export VENDORCAM_SIM="model=485,serial=48501,pattern=8,timing=fast;model=139,serial=13901,timing=fast"
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); failed=1; }

# expect NAME RC REGEX DIR -- ARGS...: runs orlocam in DIR, checks the exit
# code, that stderr matches REGEX and that DIR holds no file afterwards.
expect_nothing_left() {
  local name=$1 rc=$2 regex=$3 dir=$4 limit=$5
  shift 5
  # Through pipes: the limit must not meet orlocam's own messages.
  (cd "$dir" && if [[ -n $limit ]]; then ulimit -f "$limit"; fi
   exec "${emulator[@]}" "$program" "$@") > >(cat >"$work/$name.out") 2> >(cat >"$work/$name.err")
  local got=$? failed=0
  wait
  [[ $got == "$rc" ]] || fail "$name: exit $got, wanted $rc: $(tail -n 3 "$work/$name.err")"
  grep -Eq -- "$regex" "$work/$name.err" || fail "$name: stderr lacks /$regex/: $(tail -n 3 "$work/$name.err")"
  local left
  left=$(find "$dir" -mindepth 1 | head -n 5)
  [[ -z $left ]] || fail "$name: left behind: $left"
  [[ $failed == 1 ]] || echo "ok   $name"
  rm -rf "${dir:?}"/* "${dir:?}"/.[!.]*
}

# The output kinds, each beyond 64 KiB (a full frame is 15 MB, its PNG
# about 100 kB).
cases=(
  "raw|grab 1 -o f.raw"
  "ppm|grab 1 -o f.ppm"
  "png|grab 1 -o f.png"
  "tiff|grab 1 -o f.tif"
  "numbered|grab 1 --count 2 -o n%d.png"
  "stream_save|stream 1 --frames 2 --save s%d.raw"
)

run_cases() {
  local how=$1 regex=$2 dir=$3 limit=$4
  for entry in "${cases[@]}"; do
    local name=${entry%%|*} args=${entry#*|}
    # shellcheck disable=SC2086
    expect_nothing_left "${how}_$name" 1 "$regex" "$dir" "$limit" $args
  done
  # A settings file is small: no room at all for it.
  expect_nothing_left "${how}_params_save" 1 "$regex" "$dir" "${5:-$limit}" params 1 --save saved.txt
}

# A file-size limit of 64 KiB (1 KiB for the settings file of about 1.2 kB;
# not 0, which a sanitizer's runtime does not survive): EFBIG, never SIGXFSZ.
mkdir -p limited
run_cases limit "File too large" limited 64 1

# A full disk: a 64 KiB tmpfs in a mount namespace of this script's own.
if unshare -rm true 2>/dev/null; then
  mkdir -p full
  for entry in "${cases[@]}" "params_save|params 1 --save saved.txt"; do
    name=${entry%%|*} args=${entry#*|}
    # shellcheck disable=SC2016,SC2086
    unshare -rm bash -c '
      mount -t tmpfs -o size=64k tmpfs "$1" || exit 99
      dir=$1 out=$2 err=$3 name=$4; shift 4
      # The settings file needs the disk full to the last block.
      if [[ $name == params_save ]]; then head -c 65536 /dev/zero >"$dir/.filler" 2>/dev/null; fi
      (cd "$dir" && exec "$@") >"$out" 2>"$err"
      rc=$?
      rm -f "$dir/.filler"
      left=$(find "$dir" -mindepth 1 | head -n 5)
      echo "$rc|$left"
    ' full-disk full "$work/full_$name.out" "$work/full_$name.err" "$name" "${emulator[@]}" "$program" $args \
      >"$work/full_$name.result"
    IFS='|' read -r rc left <"$work/full_$name.result"
    failed=0
    if [[ $rc == 99 ]]; then echo "note: tmpfs cannot be mounted here; the full disk is left to the size limit"; break; fi
    [[ $rc == 1 ]] || fail "full_$name: exit $rc, wanted 1: $(tail -n 3 "$work/full_$name.err")"
    grep -q "No space left on device" "$work/full_$name.err" ||
      fail "full_$name: stderr lacks the reason: $(tail -n 3 "$work/full_$name.err")"
    [[ -z $left ]] || fail "full_$name: left behind: $left"
    [[ $failed == 1 ]] || echo "ok   full_$name"
  done
else
  echo "note: no mount namespace here; the full disk is left to the size limit"
fi

# Values that are empty or hold a NUL byte are refused (exit 2), files by line.
mkdir -p values
printf 'exposure = 20000\nbinning = 2\nwb-gain42 = 1.5\0junk\n' >values/nul_value.txt
printf 'exposure = 20000\nexpo\0sure = 30000\n' >values/nul_name.txt
expect_value() {
  local name=$1 regex=$2
  shift 2
  (cd values && exec "${emulator[@]}" "$program" "$@") >"$work/$name.out" 2>"$work/$name.err"
  local got=$? failed=0
  [[ $got == 2 ]] || fail "$name: exit $got, wanted 2: $(tail -n 3 "$work/$name.err")"
  grep -Eq -- "$regex" "$work/$name.err" || fail "$name: stderr lacks /$regex/: $(tail -n 3 "$work/$name.err")"
  [[ $failed == 1 ]] || echo "ok   $name"
}
expect_value empty_format "--format needs a value, not an empty one" grab 1 --format ''
expect_value empty_output "-o needs a value, not an empty one" grab 1 -o ''
expect_value empty_joined "--format needs a value, not an empty one" grab 1 --format=
expect_value nul_value "nul_value.txt:3: the line holds a NUL byte" params 1 --load nul_value.txt
expect_value nul_name "nul_name.txt:2: the line holds a NUL byte" params 1 --load nul_name.txt
expect_value load_zero "larger than [0-9]+ bytes: not a settings file" params 1 --load /dev/zero
ls values | grep -qv '\.txt$' && fail "values: files were written: $(ls values)"

if [[ $failures -gt 0 ]]; then
  echo "$failures case(s) failed"
  exit 1
fi
echo "all cases passed"
