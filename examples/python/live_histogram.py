#!/usr/bin/env python3
"""A live text histogram of a camera's frames: the newest frame wins, so the
display never lags behind the camera however slow the terminal is.

    python3 examples/python/live_histogram.py [--serial N] [--frames N] [--bins N]

Without a camera attached, the simulated library's cameras serve
(ORLO_LIBRARY names the module when it is not found by itself).
"""
import argparse
import shutil
import sys

import numpy as np

import orlo


def bars(counts, width):
    top = max(int(counts.max()), 1)
    return ["%5.1f%% %s" % (100.0 * c / counts.sum(), "#" * int(width * c / top)) for c in counts]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--serial", type=int, help="the camera's serial number (default: the first camera)")
    parser.add_argument("--frames", type=int, default=100, help="frames to show (default 100)")
    parser.add_argument("--bins", type=int, default=16, help="histogram bins (default 16)")
    args = parser.parse_args()

    cam = orlo.open(serial=args.serial) if args.serial is not None else orlo.open(0)
    with cam:
        cam.format = "mono8" if not cam.colour else "rgb24"
        width = shutil.get_terminal_size((80, 24)).columns - 8
        with cam.stream(buffers=4, policy="newest") as s:
            for frame in s.take(args.frames):
                grey = frame.array if frame.array.ndim == 2 else frame.array.mean(axis=2)
                counts, _ = np.histogram(grey, bins=args.bins, range=(0, 256))
                lines = bars(counts, width)
                head = "frame %d  mean %.1f  late %d  dropped %d" % (
                    frame.meta.sequence, grey.mean(), s.stats.late, s.stats.dropped)
                sys.stdout.write("\x1b[H\x1b[J" + head + "\n" + "\n".join(lines) + "\n")
                sys.stdout.flush()
        print(s.stats)


if __name__ == "__main__":
    main()
