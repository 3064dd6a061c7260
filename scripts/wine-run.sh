#!/usr/bin/env bash
# Runs a win32 program of the build under Wine with the project's Wine
# environment: no Mono or Gecko in the prefix, no Wine debug chatter.
#   wine-run.sh [--prefix DIR] PROGRAM [ARGS...]
#   wine-run.sh [--prefix DIR] --init      only makes sure the prefix exists
#   wine-run.sh [--prefix DIR] --server    also starts a wineserver that stays
#                                          until `wineserver -k`
# The prefix is DIR (default: $WINEPREFIX, else $HOME/.wine). A missing prefix
# is created once, under a lock, so parallel test runs do not race on it.
# Every process start costs about a second unless a wineserver is already
# running for the prefix, so a program run starts one that stays for
# $ORLO_WINE_PERSIST seconds (default 60) after its last client.
set -euo pipefail

if [[ "${1:-}" == "--prefix" ]]; then
  export WINEPREFIX="$2"
  shift 2
fi
# Wine wants an absolute prefix path.
WINEPREFIX="$(realpath -m "${WINEPREFIX:-$HOME/.wine}")"
export WINEPREFIX
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}"
WINE="${WINE:-wine}"
lock="$WINEPREFIX.lock"
ready="$WINEPREFIX/.orlo-prefix-ready"

# Only the 32-bit Wine is needed (and installed): a new prefix is win32.
# Nothing Wine starts may inherit the lock (fd 9), or the lock would outlive us.
make_prefix() {
  [[ ! -f "$ready" ]] || return 0
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [[ ! -f "$ready" ]]; then
      if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
        WINEARCH="${WINEARCH:-win32}" wineboot --init </dev/null >/dev/null 2>&1 9>&- || true
        wineserver -w 9>&- || true
      fi
      touch "$ready"
    fi
  ) 9>"$lock"
}

# A new wineserver starts the session's helper processes (services and
# devices) with the first program, and they inherit that program's output:
# ctest would wait for them. So whoever starts the server (under the lock, so
# no other program gets in first) brings the session up with a silent program.
start_server() {
  (
    flock 9
    if wineserver "$1" </dev/null >/dev/null 2>&1 9>&-; then
      "$WINE" cmd /c exit </dev/null >/dev/null 2>&1 9>&- || true
    fi
  ) 9>"$lock"
}

make_prefix
case "${1:-}" in
  --init) exit 0 ;;
  --server) start_server -p; exit 0 ;;
esac
start_server "-p${ORLO_WINE_PERSIST:-60}"
exec "$WINE" "$@"
