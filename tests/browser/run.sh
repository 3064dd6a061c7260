#!/usr/bin/env bash
# run.sh: runs one of the browser scripts here with Node, after making sure
# that Node, Chromium and playwright-core (scripts/browser-deps.sh) are there.
#   run.sh SCRIPT ARGS...
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
command -v node >/dev/null || { echo "FAILED: no node on PATH (scripts/install-deps.sh native installs nodejs)" >&2; exit 1; }
command -v chromium >/dev/null || command -v chromium-browser >/dev/null ||
  { echo "FAILED: no chromium on PATH (scripts/install-deps.sh native installs it)" >&2; exit 1; }
"$here/../../scripts/browser-deps.sh"
script=$1
shift
exec node "$here/$script" "$@"
