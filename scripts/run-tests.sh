#!/usr/bin/env bash
# run-tests.sh: runs the suite of each named build preset (native, win32,
# asan, tsan) with ctest; all presets run even when one fails, and the result
# fails if any did.
#   run-tests.sh PRESET...      (extra ctest arguments through $CTEST_ARGS)
# win32 runs under Wine with one persistent wineserver for the whole run,
# stopped afterwards whatever the outcome; tsan runs with address-space
# randomisation off where the kernel's randomisation is too wide for it.
# The asan test preset sets ASAN_OPTIONS=intercept_tls_get_addr=0: GCC 12's
# LeakSanitizer crashed at exit ("Tracer caught signal 11") walking the
# dynamic TLS it had recorded through __tls_get_addr, in processes that link
# as many TLS-using libraries as orlocam (CFITSIO, curl, GnuTLS). Thread
# stacks and static TLS stay roots of the leak check.
set -uo pipefail
cd "$(dirname "$0")/.."
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 4)}
read -ra extra <<<"${CTEST_ARGS:-}"

wine_prefix() { echo "$PWD/build/win32/wineprefix"; }

stop_wineserver() { WINEPREFIX="$(wine_prefix)" wineserver -k 2>/dev/null || true; }

run_win32() {
  trap stop_wineserver EXIT
  scripts/wine-run.sh --prefix "$(wine_prefix)" --server || return 1
  ctest --preset win32 -j "$JOBS" "${extra[@]}"
  local status=$?
  stop_wineserver
  trap - EXIT
  return $status
}

run_tsan() {
  local launcher=()
  if setarch "$(uname -m)" -R true 2>/dev/null; then
    launcher=(setarch "$(uname -m)" -R)
  fi
  "${launcher[@]}" ctest --preset tsan -j "$JOBS" "${extra[@]}"
}

failed=()
for preset in "$@"; do
  echo "=== ctest: $preset ==="
  case $preset in
    win32) run_win32 ;;
    tsan) run_tsan ;;
    *) ctest --preset "$preset" -j "$JOBS" "${extra[@]}" ;;
  esac || failed+=("$preset")
done

if [[ ${#failed[@]} -gt 0 ]]; then
  echo "=== FAILED: ${failed[*]} ==="
  exit 1
fi
echo "=== passed: $* ==="
