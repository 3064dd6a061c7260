#!/usr/bin/env bash
# make-sdk-zip.sh: packs the Windows SDK of a win32 build into a zip that is
# the same byte for byte whenever the build's files are: every entry carries
# one fixed time (also inside its DLLs and programs) and normalised
# permissions, entries come in sorted order, and no extra attributes (owner,
# access times) are stored.
#   make-sdk-zip.sh WIN32_BUILD_DIR README OUT.zip
# The zip holds one folder named after it (orlo-sdk-VERSION-win32/): the
# build as `cmake --install` lays it out (bin/, include/, lib/), each DLL and
# program with its debug information split off beside it (NAME.debug, found
# through the debug link objcopy writes), examples/ with their CMakeLists,
# docs/ (the HTML reference, the simulated library's README), orlo.def,
# LICENSE, CHANGELOG.md and the README.
set -euo pipefail
root=$(realpath "$(dirname "$0")/..")
build=$(realpath "$1")
readme=$(realpath "$2")
out=$(realpath -m "$3")
name=$(basename "$out" .zip)
objcopy=${MINGW_OBJCOPY:-i686-w64-mingw32-objcopy}
objdump=${MINGW_OBJDUMP:-i686-w64-mingw32-objdump}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage=$work/$name
# objcopy writes a time into each DLL and program; the fixed one of the zip.
export SOURCE_DATE_EPOCH=1577836800
cmake --install "$build" --prefix "$stage" >/dev/null
# A build that split the debug information off itself (the release builds)
# installs binaries that already link to NAME.debug; its debug files lie
# beside the build's binaries. Other builds' binaries are split here.
for binary in "$stage"/bin/*.dll "$stage"/bin/*.exe; do
  file=$(basename "$binary")
  if "$objdump" -h "$binary" | grep -q '\.gnu_debuglink'; then
    debug=$(find "$build" -name "$file.debug" -type f -not -path "$stage/*" | LC_ALL=C sort | head -n 1)
    [[ -n $debug ]] || { echo "make-sdk-zip: $file links to $file.debug, which the build lacks" >&2; exit 1; }
    cp "$debug" "$binary.debug"
    "$objcopy" --strip-all "$binary"
  else
    "$objcopy" --only-keep-debug "$binary" "$binary.debug"
    "$objcopy" --strip-all --add-gnu-debuglink="$binary.debug" "$binary"
  fi
done
cp "$readme" "$stage/README.txt"
cp "$root/orlo.def" "$root/LICENSE" "$root/CHANGELOG.md" "$stage/"
[[ -f $root/include/orlo_ext.h ]] && cp "$root/include/orlo_ext.h" "$stage/include/"
mkdir -p "$stage/examples" "$stage/docs"
cp "$root"/examples/*.c "$root/examples/CMakeLists.txt" "$stage/examples/"
cp "$root/simcam/README.md" "$stage/docs/vendorcam-simulator.md"
"$root/scripts/make-docs.sh" "$work/docs" >/dev/null
cp -r "$work/docs/html" "$stage/docs/html"

# zip keeps local time; one time zone for the stamp and the packing.
export TZ=UTC
find "$stage" -type d -exec chmod 755 {} +
find "$stage" -type f -exec chmod 644 {} +
find "$stage" \( -name '*.dll' -o -name '*.exe' \) -exec chmod 755 {} +
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

rm -f "$out.tmp"
(cd "$work" && find "$name" -type f | LC_ALL=C sort | zip -q -X -D -9 "$out.tmp" -@)
mv -f "$out.tmp" "$out"
