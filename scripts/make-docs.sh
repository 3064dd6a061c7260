#!/usr/bin/env bash
# make-docs.sh: the reference of the public headers with Doxygen, into
# OUT/html. Fails on any Doxygen warning (an undocumented export among them).
#   make-docs.sh OUT
set -euo pipefail
root=$(realpath "$(dirname "$0")/..")
out=$(realpath -m "$1")
rm -rf "$out" && mkdir -p "$out"
command -v doxygen >/dev/null || { echo "make-docs: doxygen is missing (scripts/install-deps.sh docs)" >&2; exit 1; }
ORLO_DOCS_OUT=$out ORLO_SOURCE_DIR=$root doxygen "$root/docs/Doxyfile"
echo "make-docs: $out/html/index.html"
