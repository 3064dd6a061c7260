#!/usr/bin/env bash
# venv_check.sh: the package installed as a user installs it, offline: a
# virtual environment that sees the system's NumPy, pip without a build
# environment of its own and without an index, then the package imported
# from outside the checkout and listing the simulated cameras, once with
# ORLO_LIBRARY and once found in the build tree from the checkout's top.
#   venv_check.sh PYTHON PACKAGE_DIR WORK_DIR LIBORLO
set -euo pipefail
python=$1 package=$(realpath "$2") work=$(realpath -m "$3") library=$(realpath "$4")
fail() { echo "FAIL: $*"; exit 1; }
rm -rf "$work" && mkdir -p "$work"
# A copy, so that the build's leftovers (build/, *.egg-info) stay out of the checkout.
cp -r "$package" "$work/src"
rm -rf "$work/src/build" "$work/src"/*.egg-info
"$python" -m venv --system-site-packages "$work/venv" || fail "cannot make a virtual environment"
PIP_NO_INDEX=1 "$work/venv/bin/pip" install --no-build-isolation --no-index --disable-pip-version-check -q "$work/src" ||
  fail "pip install failed"
unset VENDORCAM_SIM
where=$(cd "$work" && ORLO_LIBRARY=$library "$work/venv/bin/python3" -c 'import orlo; print(orlo.__file__)')
[[ $where == "$work/venv/"* ]] || fail "orlo imported from $where, not from the virtual environment"
listed=$(cd "$work" && ORLO_LIBRARY=$library "$work/venv/bin/python3" -c 'import orlo; print(orlo.cameras())')
[[ $listed == *48501*13901* ]] || fail "orlo.cameras() printed: $listed"
top=$(realpath "$package/..")
if [[ $library == "$top/build/"* ]]; then
  listed=$(cd "$top" && env -u ORLO_LIBRARY "$work/venv/bin/python3" -c 'import orlo; print(orlo.cameras())')
  [[ $listed == *48501*13901* ]] || fail "from the checkout's top, orlo.cameras() printed: $listed"
fi
echo "ok: $listed"
