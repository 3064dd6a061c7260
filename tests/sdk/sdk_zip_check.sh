#!/usr/bin/env bash
# sdk_zip_check.sh: the SDK zip of the win32 build is reproducible: packed
# again now (other file times, another run) it is the same byte for byte,
# its entries are in sorted order and all carry the one fixed time.
#   sdk_zip_check.sh SOURCE_DIR WIN32_BUILD_DIR WORK_DIR VERSION
set -uo pipefail
source_dir=$(realpath "$1")
build=$(realpath "$2")
work=$(realpath -m "$3")
name=orlo-sdk-$4-win32
status=0
fail() { echo "FAIL: $*"; status=1; }
rm -rf "$work" && mkdir -p "$work"
zip=$build/$name.zip
[[ -f $zip ]] || { echo "FAIL: no $zip"; exit 1; }

"$source_dir/scripts/make-sdk-zip.sh" "$build" "$source_dir/docs/sdk-win32-README.txt" "$work/$name.zip" ||
  fail "make-sdk-zip.sh failed"
cmp "$zip" "$work/$name.zip" || fail "packing the same build again gives another zip"
unzip -Z1 "$zip" >"$work/names"
LC_ALL=C sort -c "$work/names" || fail "the entries are not in sorted order"
grep -qvx "$name/.*" "$work/names" && fail "entries outside $name/: $(grep -vx "$name/.*" "$work/names")"
times=$(unzip -Z -T "$zip" | awk '$NF ~ /^orlo-sdk/ { print $(NF - 1) }' | sort -u)
[[ $times == 20200101.000000 ]] || fail "entry times are not all 2020-01-01 00:00: $times"
[[ $status == 0 ]] && echo "ok ($(wc -l <"$work/names") entries)"
exit $status
