#!/usr/bin/env python3
"""check-upper-halves.py: every function of the given binaries that writes a
256-bit (or 512-bit) register clears the upper halves (vzeroupper or
vzeroall) before it leaves: before each ret, each call and each jump out of
the function. Legacy SSE code that runs next on the thread (the host's, the
C library's) otherwise runs with the dirty upper state, markedly slower.

    check-upper-halves.py [--objdump PROGRAM] [--expect-ymm] FILE...

Each FILE (shared library, DLL, object) is disassembled with objdump (AT&T
syntax) and every function is followed along its branches, so a return
placed before the vector code in the file's layout is reached too. The
upper state is taken as clean at each function's entry; jumps into another
function's start are tail calls (leaving), jumps into its split-off parts
(NAME.cold) continue the same walk. --expect-ymm fails a file in which no
function uses such registers (a disassembly the script failed to read).

Exit status 0 when every file is clean, 1 when a function leaves dirty
(each one listed), 2 when objdump fails.
"""

import argparse
import re
import subprocess
import sys

SYMBOL = re.compile(r"^([0-9a-f]+) <(.+)>:$")
INSN = re.compile(r"^\s*([0-9a-f]+):\s+(\S+)\s*(.*)$")
DIRECT = re.compile(r"^([0-9a-f]+)(?: <(.+)>)?$")
WIDE = re.compile(r"%[yz]mm\d+")
PREFIXES = {"rep", "repz", "repe", "repnz", "repne", "lock", "notrack", "bnd", "data16", "addr32", "cs", "ds"}


def disassemble(objdump, path):
    run = subprocess.run([objdump, "-d", "-w", "--no-show-raw-insn", path],
                         capture_output=True, text=True, check=False)
    if run.returncode != 0:
        raise RuntimeError(f"{objdump} -d {path}: {run.stderr.strip()}")
    return run.stdout.splitlines()


def read_functions(lines):
    """[(name, [(address, mnemonic, operands)])] in file order."""
    functions, current = [], None
    for line in lines:
        m = SYMBOL.match(line)
        if m:
            current = (m.group(2), [])
            functions.append(current)
            continue
        m = INSN.match(line)
        if m and current is not None:
            words = (m.group(2) + " " + m.group(3)).split()
            while len(words) > 1 and words[0] in PREFIXES:
                words.pop(0)
            mnemonic = words[0] if words else ""
            operands = " ".join(words[1:]).split("#")[0].strip()
            current[1].append((int(m.group(1), 16), mnemonic, operands))
    return [f for f in functions if f[1]]


def kind_of(mnemonic):
    if mnemonic.startswith("ret") or mnemonic in ("iret", "iretd", "iretq"):
        return "ret"
    if mnemonic.startswith("call"):
        return "call"
    if mnemonic.startswith("jmp"):
        return "jmp"
    if mnemonic.startswith("j") or mnemonic.startswith("loop"):
        return "jcc"
    if mnemonic in ("ud2", "hlt", "int3"):
        return "stop"
    return "plain"


def is_part(name):
    """Split-off parts of a function, reached by jumps from it."""
    return ".cold" in name or ".part." in name


def check(functions):
    """(number of functions that use wide registers, [problems])."""
    starts = {insns[0][0]: name for name, insns in functions}
    where = {}  # address -> (function index, instruction index)
    for fi, (_, insns) in enumerate(functions):
        for ii, insn in enumerate(insns):
            where[insn[0]] = (fi, ii)
    wide = set()
    problems = []
    # Walk from every function's entry with a clean state; a state that is
    # dirty anywhere wins (dirty is the only state a path can add).
    dirty_at = {}
    work = []
    for fi, (name, insns) in enumerate(functions):
        if not is_part(name):
            work.append(((fi, 0), False, fi))
    seen = set()
    while work:
        (fi, ii), dirty, owner = work.pop()
        key = (fi, ii)
        if key in seen and (dirty_at.get(key) or not dirty):
            continue
        seen.add(key)
        dirty_at[key] = dirty_at.get(key, False) or dirty
        address, mnemonic, operands = functions[fi][1][ii]
        kind = kind_of(mnemonic)
        if mnemonic in ("vzeroupper", "vzeroall"):
            after = False
        elif WIDE.search(operands):
            wide.add(owner)
            after = True
        else:
            after = dirty
        here = f"{functions[owner][0]} at {address:#x} ({mnemonic})"
        successors = []
        if kind in ("ret", "call") and dirty:
            problems.append(f"{here}: leaves with the upper halves dirty")
        if kind in ("jmp", "jcc"):
            target = DIRECT.match(operands)
            if target is None:  # indirect: leaves to an unknown place
                if dirty:
                    problems.append(f"{here}: indirect jump with the upper halves dirty")
            else:
                t = int(target.group(1), 16)
                tail = t in starts and not is_part(starts[t]) and where.get(t, (None,))[0] != fi
                if tail or t not in where:
                    if dirty:
                        problems.append(f"{here}: jumps out with the upper halves dirty")
                else:
                    successors.append(where[t])
        if kind in ("plain", "call", "jcc") and ii + 1 < len(functions[fi][1]):
            successors.append((fi, ii + 1))
        for s in successors:
            work.append((s, after, owner))
    return len(wide), sorted(set(problems))


def main():
    parser = argparse.ArgumentParser(description="Checks that 256-bit register use ends in vzeroupper.")
    parser.add_argument("--objdump", default="objdump")
    parser.add_argument("--expect-ymm", action="store_true")
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    failed = False
    for path in args.files:
        try:
            functions = read_functions(disassemble(args.objdump, path))
        except (OSError, RuntimeError) as e:
            print(f"check-upper-halves: {e}", file=sys.stderr)
            return 2
        wide, problems = check(functions)
        for p in problems:
            print(f"check-upper-halves: {path}: {p}")
        if args.expect_ymm and wide == 0:
            print(f"check-upper-halves: {path}: no function uses 256-bit registers (expected some)")
            failed = True
        failed = failed or bool(problems)
        state = "dirty" if problems else "clean"
        print(f"check-upper-halves: {path}: {len(functions)} functions, {wide} use 256-bit registers, {state}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
