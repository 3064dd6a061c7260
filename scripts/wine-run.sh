#!/usr/bin/env bash
# Runs a win32 program of the build under Wine with the project's Wine
# environment: no Mono or Gecko in the prefix, no Wine debug chatter.
#   wine-run.sh [--prefix DIR] PROGRAM [ARGS...]
#   wine-run.sh [--prefix DIR] --init      only makes sure the prefix exists
# The prefix is DIR (default: $WINEPREFIX, else $HOME/.wine). A missing prefix
# is created once, under a lock, so parallel test runs do not race on it.
# Every process start costs about a second unless a wineserver is already
# running for the prefix, so this starts one that stays for
# $ORLO_WINE_PERSIST seconds (default 60) after its last client; `make test`
# runs its own for the whole suite and stops it with `wineserver -k`.
set -euo pipefail

if [[ "${1:-}" == "--prefix" ]]; then
  export WINEPREFIX="$2"
  shift 2
fi
export WINEPREFIX="${WINEPREFIX:-$HOME/.wine}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}"

WINE="${WINE:-wine}"

# Only the 32-bit Wine is needed (and installed): a new prefix is win32.
ready="$WINEPREFIX/.orlo-prefix-ready"
if [[ ! -f "$ready" ]]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [[ ! -f "$ready" ]]; then
      if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
        WINEARCH="${WINEARCH:-win32}" wineboot --init >/dev/null 2>&1 || true
        wineserver -w || true
      fi
      touch "$ready"
    fi
  ) 9>"$WINEPREFIX.lock"
fi

[[ "${1:-}" != "--init" ]] || exit 0

# A new wineserver starts the session's helper processes with the first
# program; they must not hold the caller's output open (ctest would wait for
# them), so a silent no-op program brings the session up first.
if wineserver "-p${ORLO_WINE_PERSIST:-60}" </dev/null >/dev/null 2>&1; then
  "$WINE" cmd /c exit </dev/null >/dev/null 2>&1 || true
fi
exec "$WINE" "$@"
