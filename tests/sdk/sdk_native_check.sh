#!/usr/bin/env bash
# sdk_native_check.sh: installs the native build into a fresh prefix, checks
# what lands where (components included), builds the examples against the
# installed tree with pkg-config and with find_package(Orlo) in a project of
# their own, and runs them, orlocam too, on the simulated cameras with
# nothing on the library path; then once more after the tree was moved.
#   sdk_native_check.sh SOURCE_DIR NATIVE_BUILD_DIR WORK_DIR VERSION
set -uo pipefail
source_dir=$(realpath "$1")
build=$(realpath "$2")
work=$(realpath -m "$3")
version=$4
status=0
fail() { echo "FAIL: $*"; status=1; }
rm -rf "$work" && mkdir -p "$work"
unset LD_LIBRARY_PATH VENDORCAM_SIM PKG_CONFIG_PATH PKG_CONFIG_LIBDIR CMAKE_PREFIX_PATH

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { fail "cmake --install failed"; cat "$work/install.log"; exit 1; }

for file in bin/orlocam include/orlo.h include/orlo_hal.h include/orlo_ext.h include/vendorcam_sim.h lib/libvendorcam.so \
            "lib/liborlo.so.$version" lib/pkgconfig/orlo.pc lib/cmake/Orlo/OrloConfig.cmake \
            lib/cmake/Orlo/OrloConfigVersion.cmake lib/cmake/Orlo/OrloTargets.cmake; do
  [[ -f $prefix/$file ]] || fail "not installed: $file"
done
[[ $(readlink "$prefix/lib/liborlo.so") == liborlo.so.1 ]] || fail "liborlo.so does not link to liborlo.so.1"
[[ $(readlink "$prefix/lib/liborlo.so.1") == "liborlo.so.$version" ]] || fail "liborlo.so.1 does not link to liborlo.so.$version"
readelf -d "$prefix/lib/liborlo.so.$version" | grep -q 'SONAME.*\[liborlo\.so\.1\]' || fail "SONAME is not liborlo.so.1"
readelf -d "$prefix/lib/liborlo.so.$version" | grep -q 'RUNPATH.*\[\$ORIGIN\]' || fail "the module's RUNPATH is not \$ORIGIN"
readelf -d "$prefix/bin/orlocam" | grep -q 'RUNPATH.*\[\$ORIGIN/\.\./lib\]' || fail "orlocam's RUNPATH is not \$ORIGIN/../lib"

# A real installation leaves the simulator out.
bare=$work/bare
for component in module headers orlocam; do
  cmake --install "$build" --prefix "$bare" --component $component >/dev/null || fail "component $component"
done
[[ ! -e $bare/lib/libvendorcam.so && ! -e $bare/include/vendorcam_sim.h ]] || fail "module, headers, orlocam install the simulator"
[[ -f $bare/lib/liborlo.so.1 && -f $bare/include/orlo.h && -f $bare/bin/orlocam ]] || fail "module, headers, orlocam are incomplete"
sim=$(cmake --install "$build" --prefix "$work/sim" --component simulator | grep -c '^-- Installing')
[[ $sim == 2 ]] || fail "the simulator component installs $sim files, not its library and its header"
out=$("$bare/bin/orlocam" list 2>&1); rc=$?
[[ $rc == 3 && $out == *"cannot load the vendor library libvendorcam.so"* ]] ||
  fail "orlocam without the simulator: exit $rc, $out"

# The examples as a host builds them: pkg-config and a compiler, then CMake.
build_examples() {
  local root=$1 out=$2 pc
  export PKG_CONFIG_PATH=$root/lib/pkgconfig
  [[ $(pkg-config --modversion orlo) == "$version" ]] || fail "pkg-config --modversion: $(pkg-config --modversion orlo)"
  pc=$(pkg-config --variable=libdir orlo)
  mkdir -p "$out/pc"
  for example in first_program first_frame queued_stream; do
    cc -std=c99 -Wall -Wextra -Werror "$source_dir/examples/$example.c" -o "$out/pc/$example" \
      $(pkg-config --cflags --libs orlo) -Wl,-rpath,"$pc" || fail "cc with pkg-config: $example"
  done
  unset PKG_CONFIG_PATH
  cmake -S "$source_dir/examples" -B "$out/cmake" -DCMAKE_PREFIX_PATH="$root" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS=-Werror >"$out/cmake.log" 2>&1 &&
    cmake --build "$out/cmake" >>"$out/cmake.log" 2>&1 || { fail "find_package(Orlo) build"; cat "$out/cmake.log"; }
}

# first_frame writes a 320 x 240 grey PGM; queued_stream takes triggered frames.
run_examples() {
  local dir=$1 out
  out=$("$dir/first_program" 2>&1) && [[ $out == "serial 48501: 2592x1944, format 4, result 0" ]] ||
    fail "$dir/first_program said: $out"
  out=$(cd "$work" && "$dir/first_frame" "$dir/frame.pgm" 2>&1) || fail "$dir/first_frame: $out"
  [[ $out == "wrote $dir/frame.pgm: 320x240, camera 1 (serial 48501)" ]] || fail "first_frame said: $out"
  [[ $(head -c 15 "$dir/frame.pgm" 2>/dev/null | tr '\n' ' ') == "P5 320 240 255 " ]] || fail "$dir/frame.pgm: no 320x240 PGM header"
  [[ $(stat -c %s "$dir/frame.pgm" 2>/dev/null) == $((15 + 320 * 240)) ]] || fail "$dir/frame.pgm: not 320x240 bytes of pixels"
  local levels; levels=$(tail -c +16 "$dir/frame.pgm" | od -An -v -tu1 | tr -s ' ' '\n' | sort -u | wc -l)
  (( levels > 16 )) || fail "$dir/frame.pgm holds only $levels grey levels"
  out=$("$dir/queued_stream" 1 6 2>&1) || fail "$dir/queued_stream 1 6: $out"
  [[ $(grep -c '^frame [1-6]: 320x240, format 4, 8 bits, 76800 bytes, result 0$' <<<"$out") == 6 &&
     $out == *"6 frames from camera 1"* ]] || fail "queued_stream 1 6 said: $out"
  out=$("$dir/queued_stream" 2 2 2>&1) || fail "$dir/queued_stream 2 2: $out"
  [[ $out == *"frame 2: 320x240, format 2, 8 bits, 76800 bytes, result 0"* ]] || fail "queued_stream 2 2 said: $out"
  out=$("$dir/queued_stream" 3 2>&1); [[ $? == 1 && $out == *"there is no camera 3 (2 attached)"* ]] ||
    fail "queued_stream 3 said: $out"
}

build_examples "$prefix" "$work/examples"
run_examples "$work/examples/pc"
# Without the vendor library (the bare installation's module) the list fails
# and the examples name the file they looked for.
for example in first_frame queued_stream; do
  out=$(cd "$work" && LD_LIBRARY_PATH=$bare/lib "$work/examples/pc/$example" 2>&1); rc=$?
  [[ $rc == 1 && $out == *"cannot load the vendor library libvendorcam.so"* && $out == *"Orlo_ListCameras failed with result 5"* ]] ||
    fail "$example without the vendor library: exit $rc, $out"
done
run_examples "$work/examples/cmake"
out=$("$prefix/bin/orlocam" list 2>&1) && [[ $out == "2 cameras"* ]] || fail "installed orlocam list: $out"

# Nothing in the tree names its prefix: moved, it still builds and runs.
mv "$prefix" "$work/moved"
build_examples "$work/moved" "$work/moved-examples"
run_examples "$work/moved-examples/cmake"
out=$("$work/moved/bin/orlocam" list 2>&1) && [[ $out == "2 cameras"* ]] || fail "moved orlocam list: $out"

[[ $status == 0 ]] && echo "ok"
exit $status
