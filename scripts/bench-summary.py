#!/usr/bin/env python3
"""bench-summary.py: the one table that ends `make bench`.

    bench-summary.py [--json FILE]... [--passtime TARGET=FILE]...
                     [--lines FILE]... [--load-start FILE]

Reads what run-bench.sh collected and prints one row per goal: measure,
figure, goal, and "met", "missed" or "not run" (a row whose benchmark did not
run, or did not report the counter), then the machine's anchors (in-place,
streaming-copy and memcpy GB/s of the native and the win32 timings), the
CPU, and the load average when the runs began and when they ended.

Inputs:
  --json FILE          Google Benchmark output (--benchmark_out, JSON). With
                       repetitions the median aggregate is used, else the
                       mean over the entries of the same run.
  --passtime T=FILE    the key=value lines of the passtime program, for the
                       build target T (native, win32).
  --load-start FILE    /proc/loadavg as it was when the runs began.
  --lines FILE         result lines from any other program, one row each:
                           measure | figure | goal | met
                       (the fourth field "met", "missed" or "not run"); they
                       are appended to the table as they stand. Lines of
                       other forms are skipped.

Adding a goal, three ways:
  1. A row in ROWS below: (measure, source, benchmark, counter, comparison,
     bound, unit). source is "bench" (the JSON), or a passtime target;
     benchmark is the run's name without the /manual_time, /real_time,
     /iterations:N and /repeats:N parts Google Benchmark adds.
  2. From the benchmark itself, with no change here: a counter named
     goal_ge_<counter> (or goal_le_<counter>) whose value is the bound makes
     the row "<benchmark>: <counter>" with the goal "<counter> >= bound"
     (or <=). For example the counters overhead_vs_stream=0.01 and
     goal_le_overhead_vs_stream=0.05 on DriverCostGrab/raw8.
  3. A program that is no Google benchmark prints --lines rows into
     BUILD_DIR/bench-results/NAME.lines (run-bench.sh passes every such file).

Exit status 0 whatever was met; 2 on unreadable input arguments.
"""

import argparse
import json
import os
import re
import sys

GE, LE = ">=", "<="

# measure, source, benchmark, counter, comparison, bound, unit of the figure.
# A passtime source's benchmark is "NAME@steady", "NAME@dirty" (the pass's two
# timings) or "sse_after_frame"; its figures come with their minimum and
# maximum over the repetitions (fields COUNTER_min, COUNTER_max).
PASSES = [
    ("ShiftSamples, exchange and shift", "ShiftSamples/shiftOnly:0"),
    ("ShiftSamples, shift only", "ShiftSamples/shiftOnly:1"),
    ("SwapOuterSamples", "SwapOuterSamples"),
    ("ShiftThenSwapOuterSamples", "ShiftThenSwapOuterSamples"),
    ("FlipRows, 3 B", "FlipRows/bpp:3"),
    ("FlipRows, 4 B", "FlipRows/bpp:4"),
]
COPIES = [("raw copy, 8-bit", "RawCopy/bpp:1"), ("raw copy, 16-bit", "RawCopy/bpp:2")]
TIMINGS = [("steady", "steady"), ("dirty", "after a dirtied cache")]


def pass_rows(target, bound):
    rows = []
    for timing, label in TIMINGS:
        for measure, name in PASSES:
            rows.append((f"{target}: {measure}, {label}", target, f"{name}@{timing}", "vs_inplace", GE, bound,
                         "of in-place"))
        for measure, name in COPIES:
            rows.append((f"{target}: {measure}, {label}", target, f"{name}@{timing}", "vs_stream", GE, 0.95,
                         "of streaming copy"))
    rows.append((f"{target}: host SSE loop after a frame", target, "sse_after_frame", "ratio", GE, 0.95,
                 "of its rate before"))
    return rows


ROWS = pass_rows("native", 0.9) + pass_rows("win32", 0.85) + [
    ("job queue, bursts of 100", "bench", "QueueBurst100", "ratio_vs_bare", GE, 0.5, "of bare handoff"),
    ("latency while the worker runs", "bench", "QueueWhileRunning", "median_ratio_vs_bare", LE, 2.0, "of bare handoff"),
    ("simulator demosaic to 3-byte", "bench", "BM_Convert/ordinal:162/sixteenBit:0/rows:1944", "fps", GE, 100.0, "frames/s"),
    ("four cameras against one, 5 MP 16-bit, rendering and shift on, fast timing", "bench",
     "ManyCamerasWork/5mp16", "scaling_vs_one", GE, 3.6, ""),
    ("lock detector: four cameras against one, 4 ms frame clock, no pixel work, small frames", "bench",
     "ManyCameras/small", "scaling_vs_one", GE, 3.6, ""),
    ("lock detector: the same, 5 MP frames", "bench", "ManyCameras/5mp", "scaling_vs_one", GE, 3.6, ""),
]
# Benchmarks whose own goals (goal_ge_/goal_le_ counters) make one row per
# group: the worst figure of the group, with the benchmark it came from, met
# when every member met its goal.
GROUPS = [
    (re.compile(r"^DriverCostGrab/"), "driver cost per frame beyond the passes, grab, every format"),
    (re.compile(r"^DriverCostQueue/"), "driver cost per frame beyond the passes, queued, every format"),
]
# Rows that hold only on a machine with this many cores (counter "cores").
MIN_CORES = {"ManyCamerasWork/5mp16": 4}

# The pixel-pass rows whose anchors describe the machine.
PASS_BENCH = re.compile(r"^BM_(ShiftSamples|SwapOuterSamples|FlipRows|RawCopy)/")
GOAL_COUNTER = re.compile(r"^goal_(ge|le)_(.+)$")
NAME_EXTRAS = re.compile(r"/(manual_time|real_time|process_time|iterations:\d+|repeats:\d+|min_time:[^/]+)")
GIB_PER_GB = 1024.0**3 / 1e9


def base_name(run_name):
    return NAME_EXTRAS.sub("", run_name)


def read_bench_json(paths):
    """{benchmark: {counter: value}}: the median aggregate where there is one,
    else the mean of the run's entries."""
    medians, entries = {}, {}
    for path in paths:
        try:
            with open(path, encoding="utf-8") as f:
                data = json.load(f)
        except (OSError, ValueError) as e:
            print(f"bench-summary: {path}: {e}", file=sys.stderr)
            continue
        for b in data.get("benchmarks", []):
            if b.get("error_occurred"):
                continue
            name = base_name(b.get("run_name", b.get("name", "")))
            values = {k: v for k, v in b.items() if isinstance(v, (int, float)) and not isinstance(v, bool)}
            if b.get("run_type") == "aggregate":
                if b.get("aggregate_name") == "median":
                    medians[name] = values
            else:
                entries.setdefault(name, []).append(values)
    result = {}
    for name, runs in entries.items():
        keys = set().union(*runs)
        result[name] = {k: sum(r.get(k, 0) for r in runs) / len(runs) for k in keys}
    result.update(medians)
    return result


def read_passtime(path):
    """{pass: {field: value}} from pass= lines; the build line under 'build'."""
    result = {}
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            lines = f.read().replace("\r", "").splitlines()
    except OSError:
        return result
    for line in lines:
        fields = dict(part.split("=", 1) for part in line.split() if "=" in part)
        if line.startswith("build "):
            result["build"] = fields
        elif "pass" in fields or line.startswith("sse_after_frame "):
            values = {}
            for k, v in fields.items():
                try:
                    values[k] = float(v)
                except ValueError:
                    pass
            if "pass" in fields:
                key = fields["pass"] + ("@" + fields["timing"] if "timing" in fields else "")
            else:
                key = "sse_after_frame"
            result[key] = values
    return result


def judge(value, comparison, bound):
    return value >= bound if comparison == GE else value <= bound


def figure_text(value, unit):
    text = f"{value:.0f}" if abs(value) >= 100 else f"{value:.2f}" if abs(value) >= 0.1 else f"{value:.3f}"
    return f"{text} {unit}".strip()


def table_rows(bench, passtimes):
    rows, covered = [], set()
    for measure, source, name, counter, comparison, bound, unit in ROWS:
        values = bench.get(name) if source == "bench" else passtimes.get(source, {}).get(name)
        covered.add((source, name, counter))
        goal = f"{comparison} {bound:g}"
        if values is None or counter not in values:
            rows.append((measure, "not run", goal, "not run"))
            continue
        value = values[counter]
        text = figure_text(value, unit)
        if "cores" in values:
            text += f" ({values['cores']:.0f} cores)"
            if values["cores"] < MIN_CORES.get(name, 0):
                rows.append((measure, text, goal, "not run"))
                continue
        if f"{counter}_min" in values and f"{counter}_max" in values:
            text += f" (min {values[counter + '_min']:.2f}, max {values[counter + '_max']:.2f})"
        rows.append((measure, text, goal, "met" if judge(value, comparison, bound) else "missed"))
    grouped = {}  # label -> [(name, counter, comparison, bound, value or None)]
    for name in sorted(bench):
        for key, bound in sorted(bench[name].items()):
            m = GOAL_COUNTER.match(key)
            if not m or ("bench", name, m.group(2)) in covered:
                continue
            comparison, counter = (GE if m.group(1) == "ge" else LE), m.group(2)
            value = bench[name].get(counter)
            label = next((text for pattern, text in GROUPS if pattern.match(name)), None)
            if label is not None:
                grouped.setdefault(label, []).append((name, counter, comparison, bound, value))
                continue
            goal = f"{counter} {comparison} {bound:g}"
            if value is None:
                rows.append((f"{name}: {counter}", "not run", goal, "not run"))
                continue
            rows.append((f"{name}: {counter}", figure_text(value, ""), goal,
                         "met" if judge(value, comparison, bound) else "missed"))
    for _, label in GROUPS:
        members = grouped.get(label)
        if not members:
            continue
        name, counter, comparison, bound, _ = members[0]
        goal = f"{counter} {comparison} {bound:g}"
        ran = [m for m in members if m[4] is not None]
        if not ran:
            rows.append((label, "not run", goal, "not run"))
            continue
        worst = (max if comparison == LE else min)(ran, key=lambda m: m[4])
        missed = [m for m in ran if not judge(m[4], m[2], m[3])]
        text = f"worst {figure_text(worst[4], '')} ({worst[0]}), {len(ran)} paths"
        if missed:
            text += f", {len(missed)} missed"
        result = "missed" if missed else ("met" if len(ran) == len(members) else "not run")
        rows.append((label, text, goal, result))
    return rows


def external_rows(paths):
    rows = []
    for path in paths:
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                lines = f.read().replace("\r", "").splitlines()
        except OSError:
            continue
        for line in lines:
            parts = [p.strip() for p in line.strip().strip("|").split("|")]
            if len(parts) == 4 and parts[3] in ("met", "missed", "not run"):
                rows.append(tuple(parts))
    return rows


def span(values, scale=1.0):
    values = [v * scale for v in values if v > 0]
    if not values:
        return "not run"
    lo, hi = min(values), max(values)
    return f"{lo:.1f}" if round(lo, 1) == round(hi, 1) else f"{lo:.1f} to {hi:.1f}"


def anchor_lines(bench, passtimes):
    lines = []
    rows = [v for k, v in bench.items() if PASS_BENCH.match(k)]
    lines.append("anchors, native (orlo_bench pass rows): in-place "
                 f"{span([r.get('inplace_GiBps', 0) for r in rows], GIB_PER_GB)} GB/s, streaming copy "
                 f"{span([r.get('stream_GiBps', 0) for r in rows], GIB_PER_GB)} GB/s, memcpy "
                 f"{span([r.get('memcpy_GiBps', 0) for r in rows], GIB_PER_GB)} GB/s")
    for target, table in sorted(passtimes.items()):
        rows = [v for k, v in table.items() if "@" in k]
        build = table.get("build", {})
        kernels = ", ".join(f"{k} {build[k]}" for k in ("copy", "swap", "flip") if k in build)
        lines.append(f"anchors, {target} (passtime{', kernels: ' + kernels if kernels else ''}): in-place "
                     f"{span([r.get('inplace_GBps', 0) for r in rows])} GB/s "
                     f"(16-byte {span([r.get('inplace16_GBps', 0) for r in rows])}, "
                     f"32-byte {span([r.get('inplace32_GBps', 0) for r in rows])}), streaming copy "
                     f"{span([r.get('stream_GBps', 0) for r in rows])} GB/s "
                     f"(16-byte {span([r.get('stream16_GBps', 0) for r in rows])}, "
                     f"32-byte {span([r.get('stream32_GBps', 0) for r in rows])}), memcpy "
                     f"{span([r.get('memcpy_GBps', 0) for r in rows])} GB/s")
        sse = table.get("sse_after_frame")
        if sse:
            lines.append(f"host SSE loop, {target}: {sse.get('before_GBps', 0):.1f} GB/s before a frame, "
                         f"{sse.get('after_GBps', 0):.1f} after")
    return lines


def load_text(path):
    try:
        with open(path, encoding="utf-8") as f:
            return " ".join(f.read().split()[:3])
    except OSError:
        return "unknown"


def machine_line():
    model, cpus, memory = "unknown CPU", os.cpu_count() or 0, ""
    try:
        fields = {}
        with open("/proc/cpuinfo", encoding="utf-8") as f:
            for line in f:
                key, sep, value = line.partition(":")
                if not sep or not key.strip():
                    break  # the first processor's block is enough
                fields.setdefault(key.strip(), value.strip())
        if "model name" in fields:
            model = fields["model name"]
            if "cpu family" in fields and "model" in fields:
                model += f" (family {fields['cpu family']}, model {fields['model']})"
        with open("/proc/meminfo", encoding="utf-8") as f:
            for line in f:
                if line.startswith("MemTotal:"):
                    memory = f", {int(line.split()[1]) / 1024**2:.0f} GiB RAM"
                    break
    except OSError:
        pass
    return f"machine: {model}, {cpus} CPUs{memory}"


def print_table(rows):
    header = ("measure", "figure", "goal", "result")
    widths = [max(len(r[i]) for r in [header, *rows]) for i in range(4)]
    def line(r):
        return "| " + " | ".join(c.ljust(w) for c, w in zip(r, widths)) + " |"
    print(line(header))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print(line(r))


def main():
    parser = argparse.ArgumentParser(description="The summary table of make bench.")
    parser.add_argument("--json", action="append", default=[])
    parser.add_argument("--passtime", action="append", default=[], metavar="TARGET=FILE")
    parser.add_argument("--lines", action="append", default=[])
    parser.add_argument("--load-start", help="a copy of /proc/loadavg taken when the runs began")
    args = parser.parse_args()
    passtimes = {}
    for item in args.passtime:
        target, sep, path = item.partition("=")
        if not sep:
            parser.error(f"--passtime wants TARGET=FILE, not {item!r}")
        table = read_passtime(path)
        if table:
            passtimes[target] = table
    bench = read_bench_json(args.json)
    rows = table_rows(bench, passtimes) + external_rows(args.lines)
    print()
    print("== make bench: goals ==")
    print_table(rows)
    for text in anchor_lines(bench, passtimes):
        print(text)
    print(machine_line())
    end = load_text("/proc/loadavg")
    start = load_text(args.load_start) if args.load_start else "unknown"
    print(f"load average (1, 5, 15 min): {start} at start, {end} at end")
    return 0


if __name__ == "__main__":
    sys.exit(main())
