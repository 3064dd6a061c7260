#!/usr/bin/env bash
# msvc_host_run.sh: links msvc_host.cpp as a Microsoft toolchain would (clang
# for i686-pc-windows-msvc, lld-link, the SDK's orlo.lib, no C runtime) and
# runs it under Wine beside orlo.dll and the simulated vendorcam.dll. Its
# exit code is the number of expectations that failed.
#   msvc_host_run.sh SOURCE_DIR WIN32_BUILD_DIR WORK_DIR
set -euo pipefail
source_dir=$(realpath "$1")
build=$(realpath "$2")
work=$(realpath -m "$3")
rm -rf "$work" && mkdir -p "$work"
cd "$work"

# The image helpers are built in where orlo.def exports them.
images=1
for name in Orlo_BayerToRgb Orlo_AutoExpose Orlo_WhiteBalance; do
  grep -qE "^[[:space:]]*$name([[:space:]]|$)" "$source_dir/orlo.def" || images=0
done

flags=(--target=i686-pc-windows-msvc -fno-exceptions -fno-rtti -O1 -Wall -Wextra -Werror
       -DORLO_HOST_IMAGE_CALLS=$images -I "$source_dir/include")
clang "${flags[@]}" -c "$source_dir/tests/sdk/msvc_host.cpp" -o host.obj
clang "${flags[@]}" -c "$source_dir/tests/sdk/msvc_host_main.cpp" -o main.obj
printf 'LIBRARY kernel32.dll\nEXPORTS\n  ExitProcess@4\n' >kernel32.def
llvm-dlltool -k -m i386 -d kernel32.def -l kernel32.lib
lld-link /nologo /machine:x86 /subsystem:console /nodefaultlib /entry:OrloHostEntry /out:msvc_host.exe \
  host.obj main.obj "$build/lib/orlo.lib" kernel32.lib
cp "$build/orlo.dll" "$build/vendorcam.dll" .

status=0
env -u VENDORCAM_SIM "$source_dir/scripts/wine-run.sh" --prefix "$build/wineprefix" ./msvc_host.exe || status=$?
echo "msvc_host.exe (image helpers built in: $images): $status failed expectations"
exit $status
