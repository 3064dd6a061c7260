#!/usr/bin/env bash
# sdk_win32_check.sh: lays the Windows SDK out from the win32 build's zip,
# checks its contents (the debug files and their links among them, the first
# program as the READMEs list it), builds the zip's own examples with
# MinGW-w64 through the SDK's CMake package (and first_program by hand as its
# README says) and as Microsoft's toolchain builds them (clang for
# i686-pc-windows-msvc and lld-link against orlo.lib, through the same
# package, in two configurations of one multi-configuration build), and runs
# them under Wine on the simulated cameras, with the SDK's DLLs beside them.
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
for file in README.txt LICENSE CHANGELOG.md orlo.def bin/orlo.dll bin/vendorcam.dll bin/orlocam.exe \
            bin/orlo.dll.debug bin/vendorcam.dll.debug bin/orlocam.exe.debug include/orlo.h include/orlo_hal.h \
            include/vendorcam_sim.h lib/orlo.lib lib/liborlo.dll.a lib/cmake/Orlo/OrloConfig.cmake \
            lib/cmake/Orlo/OrloConfigVersion.cmake lib/cmake/Orlo/OrloTargets.cmake \
            examples/CMakeLists.txt examples/first_program.c examples/first_frame.c examples/queued_stream.c \
            docs/html/index.html docs/html/orlo_8h.html docs/vendorcam-simulator.md; do
  [[ -f $sdk/$file ]] || fail "not in the SDK: $file"
done
[[ ! -f $source_dir/include/orlo_ext.h || -f $sdk/include/orlo_ext.h ]] || fail "not in the SDK: include/orlo_ext.h"
cmp -s "$sdk/orlo.def" "$source_dir/orlo.def" || fail "the SDK's orlo.def is not the module's"

# Each DLL and program has its debug information beside it, and names that
# file with its CRC-32 in .gnu_debuglink, as a debugger looks it up.
objcopy=${MINGW_OBJCOPY:-i686-w64-mingw32-objcopy}
objdump=${MINGW_OBJDUMP:-i686-w64-mingw32-objdump}
for binary in orlo.dll vendorcam.dll orlocam.exe; do
  sections=$("$objdump" -h "$sdk/bin/$binary")
  grep -q '\.debug_info' <<<"$sections" && fail "$binary still holds its debug information"
  grep -q '\.debug_info' <<<"$("$objdump" -h "$sdk/bin/$binary.debug")" || fail "$binary.debug holds no .debug_info"
  "$objcopy" --dump-section .gnu_debuglink="$work/link" "$sdk/bin/$binary" 2>/dev/null || fail "$binary has no debug link"
  python3 - "$work/link" "$sdk/bin/$binary.debug" "$binary.debug" <<'PY' || fail "$binary's debug link does not name $binary.debug with its CRC"
import struct, sys, zlib
link = open(sys.argv[1], 'rb').read()
name = link[:link.index(b'\0')].decode()
crc = struct.unpack('<I', link[-4:])[0]
sys.exit(0 if name == sys.argv[3] and crc == zlib.crc32(open(sys.argv[2], 'rb').read()) else 1)
PY
done

# The first program as README.txt (indented) and README.md (in its listing) show it.
listing=$(sed 's/^    //' "$sdk/README.txt")
[[ $listing == *"$(cat "$sdk/examples/first_program.c")"* ]] || fail "README.txt does not list examples/first_program.c as it is"
[[ $(cat "$source_dir/README.md") == *"$(cat "$sdk/examples/first_program.c")"* ]] ||
  fail "README.md does not list examples/first_program.c as it is"

# Each import library names the functions as its linker looks for them.
nm=${MINGW_NM:-i686-w64-mingw32-nm}
has() { local symbols; symbols=$("$nm" "$sdk/lib/$1" 2>/dev/null); grep -qxF "00000000 T $2" <<<"$symbols" || fail "$1 lacks $2"; }
has orlo.lib _Orlo_ListCameras
has orlo.lib '?Wait@OrloSemaphore@Orlo@@QAEXXZ'
has orlo.lib '??0OrloSemaphore@Orlo@@QAE@XZ'
has liborlo.dll.a _Orlo_ListCameras
has liborlo.dll.a __ZN4Orlo13OrloSemaphore4WaitEv

# The package is for 32-bit hosts: a native 64-bit project does not take it.
out=$(cmake -S "$sdk/examples" -B "$work/native64" -DOrlo_DIR="$sdk/lib/cmake/Orlo" 2>&1)
[[ $? != 0 && $out == *"(32bit)"* ]] || fail "a 64-bit project accepted the 32-bit package: $out"

examples=$work/examples
cmake -S "$sdk/examples" -B "$examples" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-i686.cmake" \
  -DOrlo_DIR="$sdk/lib/cmake/Orlo" -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS=-Werror >"$work/cmake.log" 2>&1 &&
  cmake --build "$examples" >>"$work/cmake.log" 2>&1 || { fail "find_package(Orlo) build"; cat "$work/cmake.log"; }
(cd "$sdk" && i686-w64-mingw32-gcc -std=c99 -Wall -Wextra -Werror -I include examples/first_program.c -L lib -lorlo \
  -o "$examples/first_program_gcc.exe") || fail "i686-w64-mingw32-gcc -lorlo as README.txt says"

# As Microsoft's toolchain builds them: the runtime is msvcrt.dll through
# stand-in headers, the import libraries in the Microsoft format.
crt=$work/msvc_crt
mkdir -p "$crt"
llvm-dlltool -m i386 -d "$source_dir/tests/sdk/msvc_crt/msvcrt.def" -l "$crt/msvcrt.lib" &&
  printf 'LIBRARY kernel32.dll\nEXPORTS\n  ExitProcess@4\n' >"$crt/kernel32.def" &&
  llvm-dlltool -k -m i386 -d "$crt/kernel32.def" -l "$crt/kernel32.lib" &&
  clang --target=i686-pc-windows-msvc -isystem "$source_dir/tests/sdk/msvc_crt" -Wall -Werror -c \
    "$source_dir/tests/sdk/msvc_crt/crt0.c" -o "$crt/crt0.obj" || fail "the stand-in runtime does not build"
msvc=$work/msvc
MSVC_CRT_DIR=$crt cmake -S "$sdk/examples" -B "$msvc" -G "Ninja Multi-Config" \
  -DCMAKE_TOOLCHAIN_FILE="$source_dir/tests/sdk/clang-msvc-i686.cmake" -DCMAKE_PREFIX_PATH="$sdk" \
  -DCMAKE_C_FLAGS=-Werror >"$work/msvc.log" 2>&1 || { fail "configuring for clang in MSVC mode"; cat "$work/msvc.log"; }
for config in Debug RelWithDebInfo; do
  cmake --build "$msvc" --config $config >>"$work/msvc.log" 2>&1 || { fail "clang in MSVC mode, $config"; cat "$work/msvc.log"; }
  grep -q "lib/orlo\.lib" "$msvc/CMakeFiles/impl-$config.ninja" || fail "the $config build does not link orlo.lib"
  grep -q "liborlo\.dll\.a" "$msvc/CMakeFiles/impl-$config.ninja" && fail "the $config build links MinGW's import library"
done
cp "$sdk/bin/orlo.dll" "$sdk/bin/vendorcam.dll" "$examples/"

wine() { "$source_dir/scripts/wine-run.sh" --prefix "$build/wineprefix" "$@" 2>&1 | tr -d '\r'; }
# Every build of the examples, each run from its own folder.
for dir in "$examples" "$msvc/Debug" "$msvc/RelWithDebInfo"; do
  [[ -f $dir/orlo.dll && -f $dir/vendorcam.dll ]] || fail "the build did not put orlo.dll and vendorcam.dll in $dir"
  programs=(first_program)
  [[ $dir == "$examples" ]] && programs+=(first_program_gcc)
  for program in "${programs[@]}"; do
    out=$(cd "$dir" && wine "./$program.exe")
    [[ $out == "serial 48501: 2592x1944, format 4, result 0" ]] || fail "$dir/$program said: $out"
  done
  out=$(cd "$dir" && wine ./first_frame.exe frame.pgm)
  [[ $out == "wrote frame.pgm: 320x240, camera 1 (serial 48501)" ]] || fail "$dir/first_frame said: $out"
  [[ $(head -c 15 "$dir/frame.pgm" 2>/dev/null | tr '\n' ' ') == "P5 320 240 255 " &&
     $(stat -c %s "$dir/frame.pgm") == $((15 + 320 * 240)) ]] || fail "$dir/first_frame: frame.pgm is no 320x240 PGM"
  out=$(cd "$dir" && wine ./queued_stream.exe 1 6)
  [[ $(grep -c '^frame [1-6]: 320x240, format 4, 8 bits, 76800 bytes, result 0$' <<<"$out") == 6 &&
     $out == *"6 frames from camera 1"* ]] || fail "$dir/queued_stream 1 6 said: $out"
  out=$(cd "$dir" && wine ./queued_stream.exe 2 2)
  [[ $out == *"frame 2: 320x240, format 2, 8 bits, 76800 bytes, result 0"* ]] || fail "$dir/queued_stream 2 2 said: $out"
done
out=$(cd "$sdk/bin" && wine ./orlocam.exe list)
[[ $out == "2 cameras"* ]] || fail "the SDK's orlocam list said: $out"

[[ $status == 0 ]] && echo "ok"
exit $status
