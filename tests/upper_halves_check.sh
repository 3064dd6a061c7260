#!/usr/bin/env bash
# upper_halves_check.sh: scripts/check-upper-halves.py on a fixture of
# functions (tests/fixtures/upper_halves.S) flags exactly those that leave
# with the upper halves dirty, and passes the clean ones.
#   upper_halves_check.sh CHECKER FIXTURE WORK_DIR
set -uo pipefail
checker=$1 fixture=$2 work=$3
mkdir -p "$work"
object=$work/upper_halves.o
cc -c "$fixture" -o "$object" || { echo "FAIL: cannot assemble $fixture"; exit 1; }

output=$(python3 "$checker" --expect-ymm "$object")
status=$?
flagged=$(sed -n 's/.*: \([a-z_.]*\) at 0x.*/\1/p' <<<"$output" | sort -u | tr '\n' ' ')
expected="dirty_call dirty_end dirty_one_path dirty_return_first dirty_tail_call "
failed=0
if [[ $status != 1 ]]; then echo "FAIL: exit status $status, expected 1"; failed=1; fi
if [[ $flagged != "$expected" ]]; then
  echo "FAIL: flagged '$flagged', expected '$expected'"
  failed=1
fi
# Clean functions alone pass; a file without 256-bit code fails --expect-ymm.
printf '\t.text\nf:\n\tvpxor %%ymm0, %%ymm0, %%ymm0\n\tvzeroupper\n\tret\n' >"$work/clean.s"
printf '\t.text\ng:\n\tpxor %%xmm0, %%xmm0\n\tret\n' >"$work/narrow.s"
cc -c "$work/clean.s" -o "$work/clean.o" && cc -c "$work/narrow.s" -o "$work/narrow.o" || exit 1
python3 "$checker" --expect-ymm "$work/clean.o" >/dev/null || { echo "FAIL: clean object flagged"; failed=1; }
python3 "$checker" --expect-ymm "$work/narrow.o" >/dev/null && { echo "FAIL: --expect-ymm passed without ymm"; failed=1; }
python3 "$checker" "$work/narrow.o" >/dev/null || { echo "FAIL: narrow object flagged"; failed=1; }
[[ $failed == 0 ]] && echo "upper halves check: fixture flagged as expected"
exit $failed
