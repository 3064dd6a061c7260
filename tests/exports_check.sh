#!/usr/bin/env bash
# exports_check.sh: checks the module's export surface against orlo.def.
#   exports_check.sh def     DEF NATIVE_STATIC_LIB [WIN32_STATIC_LIB]
#       every name in DEF is defined by the module and every Orlo_/OrloExt_/HAL_
#       function and Orlo:: class member the module defines is in DEF; the
#       Microsoft-named aliases (NAME=TARGET lines) are Microsoft C++ names
#       whose targets the win32 library defines.
#   exports_check.sh dlls    WIN32_BUILD_DIR [DEF]
#       orlo.dll and vendorcam.dll import only Windows system DLLs (vendorcam
#       is bound at run time, the compiler's runtime is linked in), orlocam.exe
#       imports neither runtime DLLs nor the two libraries, and vendorcam.dll
#       exports its ordinals without names; orlo.dll exports the names of DEF.
#   exports_check.sh native  DEF LIBORLO_SO
#       liborlo.so exports exactly the names of DEF but the Microsoft-named
#       aliases (plus the linker's own).
#   exports_check.sh headers DEF INCLUDE_DIR
#       every C name in DEF is declared (ORLO_API) in the public headers; every
#       declared HAL_ function, the exports with a fixed answer and the
#       Orlo:: class members are in DEF. Declared Orlo_ functions not in DEF
#       yet are listed as a note.
#   exports_check.sh msvc    DEF INCLUDE_DIR HOST_CPP WIN32_BUILD_DIR
#       HOST_CPP, compiled as Microsoft's 32-bit compiler would (clang
#       --target=i686-pc-windows-msvc), imports only names that orlo.dll
#       exports, and every function the headers declare; declared Orlo_
#       functions not in DEF yet are listed as a note.
# Exit 0 pass, 1 fail, 77 skipped (a win32 build is not there to inspect).
set -uo pipefail

MINGW_NM=${MINGW_NM:-i686-w64-mingw32-nm}
MINGW_OBJDUMP=${MINGW_OBJDUMP:-i686-w64-mingw32-objdump}
SKIP=77
status=0

fail() { echo "FAIL: $*"; status=1; }

# The names listed under EXPORTS, one a line (comments and blank lines skipped);
# an alias line NAME=TARGET exports NAME.
def_entries() {
  awk '/^[ \t]*EXPORTS/ { on = 1; next }
       on && NF && $1 !~ /^;/ { print $1 }' "$1"
}
def_names() { def_entries "$1" | sed 's/=.*//' | sort -u; }

# The names the module defines itself: every entry but the aliases.
def_own_names() { def_entries "$1" | grep -v '=' | sort -u; }

# The aliases, one "NAME TARGET" a line.
def_aliases() { def_entries "$1" | awk -F= 'NF == 2 { print $1, $2 }' | sort -u; }

# Module names defined globally in a static library: Orlo_*, OrloExt_*, HAL_*,
# Orlo::*.
# strip_underscore drops the i686 Windows C prefix '_'.
module_names() {
  local nm=$1 lib=$2 strip=$3
  "$nm" -g --defined-only "$lib" 2>/dev/null | awk 'NF >= 3 { print $3 }' |
    { if [[ $strip == 1 ]]; then sed 's/^_//'; else cat; fi; } |
    grep -E '^(Orlo_|OrloExt_|HAL_|_ZN4Orlo)' | sort -u
}

compare_sets() {  # label, expected-file (def), actual-file
  local missing extra
  missing=$(comm -23 "$2" "$3")
  extra=$(comm -13 "$2" "$3")
  [[ -z $missing ]] || fail "$1: names of orlo.def missing here:"$'\n'"$missing"
  [[ -z $extra ]] || fail "$1: names missing from orlo.def:"$'\n'"$extra"
}

check_def() {
  local def=$1 native=$2 win32=${3:-}
  local tmp; tmp=$(mktemp -d); trap 'rm -rf "$tmp"' RETURN
  def_own_names "$def" >"$tmp/def"
  [[ -s $tmp/def ]] || fail "orlo.def lists no names"
  def_aliases "$def" >"$tmp/aliases"
  local name target
  while read -r name target; do
    [[ $name == \?* ]] || fail "alias $name=$target: the name is not a Microsoft C++ name"
  done <"$tmp/aliases"
  if [[ ! -f $native ]]; then fail "no static library $native"; return; fi
  module_names nm "$native" 0 >"$tmp/native"
  compare_sets "native static library" "$tmp/def" "$tmp/native"
  if [[ -n $win32 && -f $win32 ]]; then
    module_names "$MINGW_NM" "$win32" 1 >"$tmp/win32"
    compare_sets "win32 static library" "$tmp/def" "$tmp/win32"
    "$MINGW_NM" -g --defined-only "$win32" 2>/dev/null | awk 'NF >= 3 { print $3 }' | sed 's/^_//' |
      sort -u >"$tmp/win32_all"
    while read -r name target; do
      grep -qxF -- "$target" "$tmp/win32_all" ||
        fail "alias $name: its target $target is not defined by the win32 static library"
    done <"$tmp/aliases"
  else
    echo "note: no win32 static library to compare (${win32:-none given})"
  fi
}

# DLL names a PE file imports.
imported_dlls() { "$MINGW_OBJDUMP" -p "$1" | awk '/DLL Name:/ { print $3 }'; }

# The libraries may import only these system DLLs.
check_imports() {
  local file=$1 dll bad=""
  [[ -f $file ]] || { fail "missing $file"; return; }
  for dll in $(imported_dlls "$file"); do
    case "${dll,,}" in
      kernel32.dll|msvcrt.dll|user32.dll|advapi32.dll|ucrtbase.dll|api-ms-win-*) ;;
      *) bad+=" $dll" ;;
    esac
  done
  [[ -z $bad ]] || fail "$(basename "$file") imports non-system DLLs:$bad"
}

# A program may import any system DLL, but not the compiler's runtime DLLs
# nor the module or the vendor library (it loads those at run time).
check_program_imports() {
  local file=$1 dll bad=""
  for dll in $(imported_dlls "$file"); do
    case "${dll,,}" in
      libgcc_s*|libstdc++*|libwinpthread*|orlo.dll|vendorcam.dll) bad+=" $dll" ;;
    esac
  done
  [[ -z $bad ]] || fail "$(basename "$file") imports DLLs it must not:$bad"
}

# Names in a PE export table ([Ordinal/Name Pointer] Table entries).
exported_names() {
  "$MINGW_OBJDUMP" -p "$1" | awk '/\[Ordinal\/Name Pointer\] Table/ { on = 1; next }
    on && /^[ \t]*\[/ { print $NF; next } on && !/^[ \t]*\[/ { on = 0 }'
}

check_dlls() {
  local dir=$1 def=${2:-}
  [[ -f $dir/orlo.dll ]] || { echo "skipped: no win32 build at $dir"; exit $SKIP; }
  check_imports "$dir/orlo.dll"
  check_imports "$dir/vendorcam.dll"
  [[ ! -f $dir/orlocam.exe ]] || check_program_imports "$dir/orlocam.exe"
  local named
  named=$(exported_names "$dir/vendorcam.dll" | grep -v '^vendorcam_sim_' || true)
  [[ -z $named ]] || fail "vendorcam.dll exports ordinals by name:"$'\n'"$named"
  if [[ -n $def ]]; then
    local tmp; tmp=$(mktemp -d); trap 'rm -rf "$tmp"' RETURN
    def_names "$def" >"$tmp/def"
    exported_names "$dir/orlo.dll" | sort -u >"$tmp/dll"
    compare_sets "orlo.dll export table" "$tmp/def" "$tmp/dll"
  fi
}

check_native() {
  local def=$1 so=$2
  local tmp; tmp=$(mktemp -d); trap 'rm -rf "$tmp"' RETURN
  [[ -f $so ]] || { fail "missing $so"; return; }
  def_own_names "$def" >"$tmp/def"
  nm -D --defined-only "$so" | awk 'NF >= 3 { print $3 }' | sed 's/@.*//' | sort -u >"$tmp/all"
  grep -vE '^(Orlo_|OrloExt_|HAL_|_ZN4Orlo|_ZT[VIS]N4Orlo)|^(_init|_fini|_edata|_end|__bss_start)$' \
    "$tmp/all" >"$tmp/stray" || true
  [[ ! -s $tmp/stray ]] || fail "liborlo.so exports names outside the API:"$'\n'"$(cat "$tmp/stray")"
  grep -E '^(Orlo_|OrloExt_|HAL_|_ZN4Orlo)' "$tmp/all" >"$tmp/api" || true
  compare_sets "liborlo.so" "$tmp/def" "$tmp/api"
}

# Names the public headers declare as exported functions: ORLO_API ... ORLO_CALL NAME(
# (a declaration may span lines, so the headers are read as one stream).
declared_names() {
  cat "$1"/*.h | tr '\n' ' ' |
    grep -oE 'ORLO_API[^;{}()]*ORLO_CALL[[:space:]]+(Orlo|OrloExt|HAL)_[A-Za-z0-9_]+[[:space:]]*\(' |
    sed -E 's/.*ORLO_CALL[[:space:]]+//; s/[[:space:]]*\($//' | sort -u
}

# Exports the module has from the start: the names with a fixed answer, the
# driver's load and version calls, and the members of the exported classes.
FOUNDATION_NAMES="
  Orlo_SetFrameBuffers Orlo_RegisterUnpluggedCallback Orlo_Version
  Orlo_TranslateSettings Orlo_GrabFrameNow Orlo_GrabRawNow Orlo_ProcessRaw
  Orlo_GetParamSparseTable64 Orlo_GetParamSparseTableS32
  Orlo_LoadDriver Orlo_LibVersion
  _ZN4Orlo10OrloObjectaSERKS0_
  _ZN4Orlo13OrloSemaphoreC1Ev _ZN4Orlo13OrloSemaphoreC2Ev
  _ZN4Orlo13OrloSemaphoreD1Ev _ZN4Orlo13OrloSemaphoreD2Ev
  _ZN4Orlo13OrloSemaphore4WaitEv _ZN4Orlo13OrloSemaphore6SignalEv
  _ZN4Orlo13OrloSemaphoreaSERKS0_"

check_headers() {
  local def=$1 include=$2
  local tmp; tmp=$(mktemp -d); trap 'rm -rf "$tmp"' RETURN
  def_names "$def" >"$tmp/def"
  declared_names "$include" >"$tmp/declared"
  [[ -s $tmp/declared ]] || { fail "no ORLO_API declarations found in $include"; return; }
  local stray
  stray=$(grep -vE '^(_Z|\?)' "$tmp/def" | comm -23 - "$tmp/declared")
  [[ -z $stray ]] || fail "names of orlo.def that no public header declares:"$'\n'"$stray"
  { grep '^HAL_' "$tmp/declared"; printf '%s\n' $FOUNDATION_NAMES; } | sort -u >"$tmp/required"
  local missing
  missing=$(comm -23 "$tmp/required" "$tmp/def")
  [[ -z $missing ]] || fail "exports missing from orlo.def:"$'\n'"$missing"
  local pending
  pending=$(comm -23 "$tmp/declared" "$tmp/def" | comm -23 - "$tmp/required" | tr '\n' ' ')
  [[ -z $pending ]] || echo "note: declared, not exported yet: $pending"
}

# The names a Microsoft-compiled object imports, as the DLL must export them:
# C functions (__cdecl) carry the i686 prefix '_', C++ names begin with '?'.
# Anything else (a __stdcall '@N' name, a runtime helper) is printed with a
# '!' in front.
msvc_imports() {
  "$MINGW_NM" -u "$1" | awk '{ print $NF }' |
    sed -E '/^\?/b; /^_[^_@][^@]*$/ { s/^_//; b }; s/^/!/' | sort -u
}

check_msvc() {
  local def=$1 include=$2 source=$3 dir=$4
  [[ -f $dir/orlo.dll ]] || { echo "skipped: no win32 build at $dir"; exit $SKIP; }
  local tmp; tmp=$(mktemp -d); trap 'rm -rf "$tmp"' RETURN
  "${CLANG:-clang}" --target=i686-pc-windows-msvc -fno-exceptions -fno-rtti -Wall -Wextra -Werror \
    -DORLO_HOST_IMAGE_CALLS=1 -I "$include" -c "$source" -o "$tmp/host.obj" || { fail "cannot compile $source"; return; }
  msvc_imports "$tmp/host.obj" >"$tmp/imports"
  local odd; odd=$(sed -n 's/^!//p' "$tmp/imports")
  [[ -z $odd ]] || fail "the host imports names that are neither __cdecl C nor C++ names:"$'\n'"$odd"
  grep -q '^?' "$tmp/imports" || fail "the host imports no class member"
  exported_names "$dir/orlo.dll" | sort -u >"$tmp/dll"
  def_names "$def" >"$tmp/def"
  declared_names "$include" >"$tmp/declared"
  local unused; unused=$(comm -23 "$tmp/declared" "$tmp/imports")
  [[ -z $unused ]] || fail "declared functions the host does not use:"$'\n'"$unused"
  local foreign; foreign=$(grep -vE '^(!|\?)' "$tmp/imports" | comm -23 - "$tmp/declared")
  [[ -z $foreign ]] || fail "the host imports C names the public headers do not declare:"$'\n'"$foreign"
  # A declared C function that orlo.def does not list yet is still to come.
  comm -12 "$tmp/imports" "$tmp/declared" | comm -23 - "$tmp/def" >"$tmp/pending"
  grep -v '^!' "$tmp/imports" | comm -23 - "$tmp/pending" >"$tmp/due"
  local missing; missing=$(comm -23 "$tmp/due" "$tmp/dll")
  [[ -z $missing ]] || fail "names the Microsoft-compiled host imports that orlo.dll does not export:"$'\n'"$missing"
  [[ ! -s $tmp/pending ]] || echo "note: declared, not exported yet: $(tr '\n' ' ' <"$tmp/pending")"
  echo "$(wc -l <"$tmp/due") imported names checked against orlo.dll"
}

case "${1:-}" in
  def) shift; check_def "$@" ;;
  msvc) shift; check_msvc "$@" ;;
  dlls) shift; check_dlls "$@" ;;
  native) shift; check_native "$@" ;;
  headers) shift; check_headers "$@" ;;
  *) echo "usage: $0 def|dlls|native|headers|msvc ..."; exit 2 ;;
esac
[[ $status == 0 ]] && echo "ok"
exit $status
