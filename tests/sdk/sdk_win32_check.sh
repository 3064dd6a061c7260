#!/usr/bin/env bash
# sdk_win32_check.sh: lays the Windows SDK out from the win32 build's zip,
# checks its contents, builds both examples with MinGW-w64 through the SDK's
# CMake package (and first_frame by hand as its README says), and runs them
# under Wine on the simulated cameras, with the SDK's DLLs beside them.
#   sdk_win32_check.sh SOURCE_DIR WIN32_BUILD_DIR WORK_DIR VERSION
set -uo pipefail
source_dir=$(realpath "$1")
build=$(realpath "$2")
work=$(realpath -m "$3")
version=$4
status=0
fail() { echo "FAIL: $*"; status=1; }
rm -rf "$work" && mkdir -p "$work"
unset VENDORCAM_SIM

zip=$build/orlo-sdk-$version-win32.zip
[[ -f $zip ]] || { echo "FAIL: no $zip"; exit 1; }
unzip -q "$zip" -d "$work" || { echo "FAIL: cannot unpack $zip"; exit 1; }
sdk=$work/orlo-sdk-$version-win32
for file in README.txt bin/orlo.dll bin/vendorcam.dll bin/orlocam.exe include/orlo.h include/orlo_hal.h \
            include/vendorcam_sim.h lib/orlo.lib lib/liborlo.dll.a lib/cmake/Orlo/OrloConfig.cmake \
            lib/cmake/Orlo/OrloConfigVersion.cmake lib/cmake/Orlo/OrloTargets.cmake; do
  [[ -f $sdk/$file ]] || fail "not in the SDK: $file"
done

# Each import library names the functions as its linker looks for them.
nm=${MINGW_NM:-i686-w64-mingw32-nm}
has() { local symbols; symbols=$("$nm" "$sdk/lib/$1" 2>/dev/null); grep -qxF "00000000 T $2" <<<"$symbols" || fail "$1 lacks $2"; }
has orlo.lib _Orlo_ListCameras
has orlo.lib '?Wait@OrloSemaphore@Orlo@@QAEXXZ'
has orlo.lib '??0OrloSemaphore@Orlo@@QAE@XZ'
has liborlo.dll.a _Orlo_ListCameras
has liborlo.dll.a __ZN4Orlo13OrloSemaphore4WaitEv

# The package is for 32-bit hosts: a native 64-bit project does not take it.
out=$(cmake -S "$source_dir/examples" -B "$work/native64" -DOrlo_DIR="$sdk/lib/cmake/Orlo" 2>&1)
[[ $? != 0 && $out == *"(32bit)"* ]] || fail "a 64-bit project accepted the 32-bit package: $out"

examples=$work/examples
cmake -S "$source_dir/examples" -B "$examples" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-i686.cmake" \
  -DOrlo_DIR="$sdk/lib/cmake/Orlo" -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS=-Werror >"$work/cmake.log" 2>&1 &&
  cmake --build "$examples" >>"$work/cmake.log" 2>&1 || { fail "find_package(Orlo) build"; cat "$work/cmake.log"; }
i686-w64-mingw32-gcc -std=c99 -Wall -Wextra -Werror -I "$sdk/include" "$source_dir/examples/first_frame.c" \
  -L "$sdk/lib" -lorlo -o "$examples/first_frame_gcc.exe" || fail "i686-w64-mingw32-gcc -lorlo"
cp "$sdk/bin/orlo.dll" "$sdk/bin/vendorcam.dll" "$examples/"

wine() { "$source_dir/scripts/wine-run.sh" --prefix "$build/wineprefix" "$@" 2>&1 | tr -d '\r'; }
for program in first_frame first_frame_gcc; do
  out=$(cd "$examples" && wine "./$program.exe" frame.pgm)
  [[ $out == "wrote frame.pgm: 320x240, camera 1 (serial 48501)" ]] || fail "$program said: $out"
  [[ $(head -c 15 "$examples/frame.pgm" 2>/dev/null | tr '\n' ' ') == "P5 320 240 255 " &&
     $(stat -c %s "$examples/frame.pgm") == $((15 + 320 * 240)) ]] || fail "$program: frame.pgm is no 320x240 PGM"
  rm -f "$examples/frame.pgm"
done
out=$(cd "$examples" && wine ./queued_stream.exe 1 6)
[[ $(grep -c '^frame [1-6]: 320x240, format 4, 8 bits, 76800 bytes, result 0$' <<<"$out") == 6 &&
   $out == *"6 frames from camera 1"* ]] || fail "queued_stream 1 6 said: $out"
out=$(cd "$examples" && wine ./queued_stream.exe 2 2)
[[ $out == *"frame 2: 320x240, format 2, 8 bits, 76800 bytes, result 0"* ]] || fail "queued_stream 2 2 said: $out"
out=$(cd "$sdk/bin" && wine ./orlocam.exe list)
[[ $out == "2 cameras"* ]] || fail "the SDK's orlocam list said: $out"

[[ $status == 0 ]] && echo "ok"
exit $status
