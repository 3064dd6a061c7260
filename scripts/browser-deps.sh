#!/usr/bin/env bash
# browser-deps.sh: installs the browser tests' npm packages (tests/browser,
# playwright-core at the version of its lockfile) when they are missing or
# older than the lockfile. The browser itself is Debian's chromium
# (install-deps.sh native); playwright-core downloads none.
set -euo pipefail
dir="$(cd "$(dirname "$0")/.." && pwd)/tests/browser"
stamp="$dir/node_modules/.package-lock.json"
if [[ -f $stamp && $stamp -nt $dir/package-lock.json ]]; then exit 0; fi
if ! command -v npm >/dev/null; then
  echo "browser-deps: no npm on PATH; install Debian's npm package (apt-get install npm)" >&2
  exit 1
fi
echo "browser-deps: npm ci in tests/browser"
PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --prefix "$dir" --no-audit --no-fund --loglevel=error
