#!/usr/bin/env python3
"""python_stream.py: the orlo package's stream rate against the C host's
(orlocam stream) on the same simulated camera in fast timing, at 320 x 240
and at the full sensor, with the CPU time per frame of each (every thread
of the process: the module's worker included).

    python_stream.py BUILD_DIR [--out FILE.lines] [--repeats N]

Prints one row per figure, "measure | figure | goal | met" (the form
scripts/bench-summary.py appends to the table of make bench), and writes
them to FILE.lines too.
"""
import argparse
import json
import os
import resource
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SIZES = [
    # (label, width, height, frames, goal: python / C at least)
    ("320x240", 320, 240, 5000, 0.9),
    ("full sensor 2592x1944", 2592, 1944, 300, 0.99),
]


def description(width, height):
    return "model=485,serial=48501,pattern=8,timing=fast,width=%d,height=%d" % (width, height)


def children_cpu():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


def c_host(build, width, height, frames):
    """orlocam stream: its own frames per second; CPU per frame of the
    whole program (its start and the camera's opening included, so a
    little above the stream's own)."""
    env = dict(os.environ, VENDORCAM_SIM=description(width, height))
    before = children_cpu()
    run = subprocess.run([os.path.join(build, "orlocam"), "stream", "1", "--frames", str(frames), "--buffers", "4",
                          "--format", "rgb24", "--json"], env=env, capture_output=True, text=True, timeout=600)
    cpu = children_cpu() - before
    if run.returncode != 0:
        raise SystemExit("orlocam failed: %s" % run.stderr)
    report = json.loads(run.stdout[: run.stdout.rindex("}") + 1])
    return report["frames_per_second"], cpu / frames


def python_stream(width, height, frames):
    import orlo

    orlo.shutdown()
    orlo.sim.set_cameras(description(width, height))
    with orlo.open(0) as cam:
        cam.format = "rgb24"
        with cam.stream(buffers=4, policy="every") as s:
            it = iter(s)
            next(it)
            cpu0, t0 = time.process_time(), time.perf_counter()
            for _ in s.take(frames):
                pass
            seconds, cpu = time.perf_counter() - t0, time.process_time() - cpu0
    return frames / seconds, cpu / frames


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("--out")
    parser.add_argument("--repeats", type=int, default=3)
    args = parser.parse_args()
    build = os.path.realpath(args.build)
    os.environ.setdefault("ORLO_LIBRARY", os.path.join(build, "liborlo.so"))
    sys.path.insert(0, os.path.join(HERE, "..", "python"))
    import orlo

    orlo.sim.set_timing("fast")
    rows = []
    for label, width, height, frames, goal in SIZES:
        c_runs = sorted(c_host(build, width, height, frames) for _ in range(args.repeats))
        py_runs = sorted(python_stream(width, height, frames) for _ in range(args.repeats))
        (c_fps, c_cpu), (py_fps, py_cpu) = c_runs[len(c_runs) // 2], py_runs[len(py_runs) // 2]
        ratio = py_fps / c_fps
        rows.append("python stream %s: frames/s vs orlocam | %.3f (%.0f vs %.0f frames/s) | >= %.2f | %s"
                    % (label, ratio, py_fps, c_fps, goal, "met" if ratio >= goal else "missed"))
        rows.append("python stream %s: CPU per frame | %.1f us (orlocam %.1f us) | - | met"
                    % (label, py_cpu * 1e6, c_cpu * 1e6))
    for row in rows:
        print(row)
    if args.out:
        with open(args.out, "w") as f:
            f.write("\n".join(rows) + "\n")


if __name__ == "__main__":
    main()
