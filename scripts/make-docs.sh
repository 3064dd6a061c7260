#!/usr/bin/env bash
# make-docs.sh: the reference of the public headers with Doxygen, into
# OUT/html, with README's opening and its "Using the library" as the main
# page. Fails on any Doxygen warning (an undocumented export among them), and
# when the pages lack what a reader needs (scripts/check-docs.sh): every
# enumerator of the headers with its value, the main page's text, options
# with their two dashes.
#   make-docs.sh OUT
set -euo pipefail
root=$(realpath "$(dirname "$0")/..")
out=$(realpath -m "$1")
rm -rf "$out" && mkdir -p "$out"
command -v doxygen >/dev/null || { echo "make-docs: doxygen is missing (scripts/install-deps.sh docs)" >&2; exit 1; }
# README's text before its first section, then the section "Using the library".
awk 'NR == 1 { print $0 " {#mainpage}"; next } /^## / { section = $0 } section == "" || section == "## Using the library"' "$root/README.md" >"$out/mainpage.md"
ORLO_DOCS_OUT=$out ORLO_SOURCE_DIR=$root doxygen "$root/docs/Doxyfile"
"$root/scripts/check-docs.sh" "$root" "$out/html"
echo "make-docs: $out/html/index.html"
