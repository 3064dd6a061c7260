#!/usr/bin/env bash
# make-sdk-zip.sh: packs the Windows SDK of a win32 build into a zip that is
# the same byte for byte whenever the build's files are: every entry carries
# one fixed time (also inside its DLLs and programs) and normalised permissions, entries come in sorted order,
# and no extra attributes (owner, access times) are stored.
#   make-sdk-zip.sh WIN32_BUILD_DIR README OUT.zip
# The zip holds one folder named after it (orlo-sdk-VERSION-win32/).
set -euo pipefail
build=$(realpath "$1")
readme=$(realpath "$2")
out=$(realpath -m "$3")
name=$(basename "$out" .zip)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage=$work/$name
# Stripping writes a time into each DLL and program; the fixed one of the zip.
export SOURCE_DATE_EPOCH=1577836800
cmake --install "$build" --prefix "$stage" --strip >/dev/null
cp "$readme" "$stage/README.txt"

# zip keeps local time; one time zone for the stamp and the packing.
export TZ=UTC
find "$stage" -type d -exec chmod 755 {} +
find "$stage" -type f -exec chmod 644 {} +
find "$stage" \( -name '*.dll' -o -name '*.exe' \) -exec chmod 755 {} +
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

rm -f "$out.tmp"
(cd "$work" && find "$name" -type f | LC_ALL=C sort | zip -q -X -D -9 "$out.tmp" -@)
mv -f "$out.tmp" "$out"
