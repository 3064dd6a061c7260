#!/usr/bin/env bash
# install-deps.sh: installs the Debian packages a build needs, if any are missing.
#   install-deps.sh GROUP...   groups: native, win32, bench, docs, python (default: native win32)
# A machine that has everything does nothing (one dpkg query per package).
# As root it installs with apt-get; otherwise it prints the commands to run
# and fails.
set -euo pipefail

# native also holds what the SDK tests use: clang and lld compile and link a
# host as Microsoft's compiler would, pkgconf builds the examples against an
# installed tree, doxygen (with python3 for its header filter) checks that every export of the headers is
# documented; libclang-rt-14-dev holds libFuzzer and clang's sanitizer
# runtimes for the fuzz targets. Boost's headers (Beast and Asio) serve
# orlocam view on both targets, with TurboJPEG natively and stb_image_write
# on win32 for its preview; chromium, nodejs and npm run its browser tests. libindi-dev builds the
# INDI driver, whose tests run indiserver and its clients (indi-bin) and read
# its FITS files with astropy. The GStreamer packages build orlosrc and run
# its tests: the check harness, gst-launch-1.0 and gst-inspect-1.0, and the
# elements its pipelines use (videoconvert, pngenc, multifilesink, bayer2rgb).
# CFITSIO writes FITS recordings, which the tests read back with astropy, and
# OME-TIFF ones with tifffile; siril (its siril-cli scripts) reads the SER
# ones. win32 makes the SDK zip (llvm-dlltool writes
# the import library for Microsoft's linker) and unpacks it in its tests.
# python is the orlo package's: NumPy, pytest, and what an offline install of
# it into a virtual environment takes.
declare -A GROUP=(
  [native]="cmake ninja-build g++ clang-format python3 googletest libpng-dev libstb-dev libtiff-dev libcfitsio-dev nlohmann-json3-dev libboost1.74-dev libturbojpeg0-dev libindi-dev indi-bin python3-astropy python3-numpy python3-tifffile siril clang libclang-rt-14-dev lld llvm pkgconf zip unzip doxygen chromium nodejs libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad"
  [win32]="g++-mingw-w64-i686 wine wine32:i386 llvm zip unzip libboost1.74-dev libstb-dev"
  [bench]="libbenchmark-dev python3"
  [docs]="doxygen python3 gcc"
  [python]="python3 python3-numpy python3-pytest python3-pytest-timeout python3-setuptools python3-wheel python3-venv python3-pip"
)

groups=("$@")
[[ ${#groups[@]} -gt 0 ]] || groups=(native win32)

wanted=()
for group in "${groups[@]}"; do
  [[ -n ${GROUP[$group]:-} ]] || { echo "install-deps: unknown group '$group'" >&2; exit 2; }
  read -ra names <<<"${GROUP[$group]}"
  wanted+=("${names[@]}")
done

installed() {
  dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null | grep -qx installed
}

missing=()
for package in $(printf '%s\n' "${wanted[@]}" | awk '!seen[$0]++'); do
  installed "$package" || missing+=("$package")
done
[[ ${#missing[@]} -gt 0 ]] || exit 0

need_i386=0
for package in "${missing[@]}"; do
  [[ $package == *:i386 ]] && need_i386=1
done
if [[ $need_i386 == 1 ]] && dpkg --print-foreign-architectures | grep -qx i386; then
  need_i386=0
fi

# Non-interactive throughout: no debconf questions, no prompt to confirm, and a
# dpkg lock held by another apt run (as on a machine that has just booted) is
# waited for rather than failed on.
apt_options="-o DPkg::Lock::Timeout=300"
commands=()
[[ $need_i386 == 0 ]] || commands+=("dpkg --add-architecture i386")
commands+=("apt-get $apt_options update")
commands+=("DEBIAN_FRONTEND=noninteractive apt-get $apt_options install -y --no-install-recommends ${missing[*]}")

if [[ $(id -u) != 0 ]]; then
  echo "Missing packages: ${missing[*]}" >&2
  echo "Install them as root with:" >&2
  for command in "${commands[@]}"; do echo "  sudo $command" >&2; done
  exit 1
fi

# A mirror that fails for a moment gets two more tries, a minute apart at most.
run_with_retries() {
  local attempt
  for attempt in 1 2 3; do
    if eval "$1"; then return 0; fi
    [[ $attempt == 3 ]] || { echo "install-deps: failed, trying again in $((attempt * 20)) s" >&2; sleep $((attempt * 20)); }
  done
  return 1
}

echo "install-deps: installing ${missing[*]}"
for command in "${commands[@]}"; do
  echo "+ $command"
  run_with_retries "$command" || { echo "install-deps: '$command' failed" >&2; exit 1; }
done
