#!/usr/bin/env python3
"""Captures 100 frames, every one of them, into one .npy file (frames x H x W
[x channels]) with their sequence numbers and timestamps beside it.

    python3 examples/python/capture_npy.py OUT.npy [--serial N] [--count N] [--format rgb24]

Policy "every" with enough buffers: should the disk or the consumer fall
behind, the capture stops with orlo.OverflowError rather than skip frames.
"""
import argparse

import numpy as np

import orlo


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out", help="the .npy file to write")
    parser.add_argument("--serial", type=int, help="the camera's serial number (default: the first camera)")
    parser.add_argument("--count", type=int, default=100, help="frames to capture (default 100)")
    parser.add_argument("--format", help="output format (default rgb24 for colour, mono8 for monochrome)")
    args = parser.parse_args()

    cam = orlo.open(serial=args.serial) if args.serial is not None else orlo.open(0)
    with cam:
        cam.format = args.format or ("rgb24" if cam.colour else "mono8")
        first = cam.grab()  # the shape and dtype of every frame to come
        frames = np.lib.format.open_memmap(args.out, mode="w+", dtype=first.dtype,
                                           shape=(args.count,) + first.shape)
        meta = np.zeros(args.count, dtype=[("sequence", "u8"), ("timestamp_ns", "u8"), ("dropped", "u4")])
        with cam.stream(buffers=8, policy="every") as s:
            for i, frame in enumerate(s.take(args.count)):
                frames[i] = frame.array  # the one copy: stream buffer to file
                meta[i] = (frame.meta.sequence, frame.meta.timestamp, frame.meta.dropped)
        frames.flush()
        np.save(args.out[:-4] + "-meta.npy" if args.out.endswith(".npy") else args.out + "-meta.npy", meta)
        print("wrote %s: %d frames of %s %s; %s" % (args.out, args.count, first.shape, first.dtype, s.stats))


if __name__ == "__main__":
    main()
