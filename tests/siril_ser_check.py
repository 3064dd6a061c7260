#!/usr/bin/python3
"""orlocam record to SER, read back by Debian's siril (siril-cli scripts):
siril's report of each file (size, depth, sensor type, frame count,
instrument, start time, frame rate from the timestamps), its statistics of
every frame, its first frame saved as FITS (read by astropy) and its own copy
of the whole sequence must agree with what orlocam recorded, field by field
at the offsets of the format's definition.

    siril_ser_check.py PROGRAM WORK

Exits 77 (skipped) when siril-cli is not installed.
"""
import datetime
import os
import re
import shutil
import struct
import subprocess
import sys

import numpy
from astropy.io import fits

from recording_check import check, finish, read_ser, recorder

SIRIL = shutil.which("siril-cli", path="/usr/bin:/usr/local/bin")
if SIRIL is None:
    print("skipped: siril-cli is not installed (scripts/install-deps.sh native installs siril)")
    sys.exit(77)

program, work = sys.argv[1], sys.argv[2]
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
# siril keeps its settings and caches under the home folder: one of the test's own.
home = os.path.join(work, "home")
os.makedirs(home)
env = dict(os.environ)
env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"), XDG_CACHE_HOME=os.path.join(home, ".cache"),
           XDG_DATA_HOME=os.path.join(home, ".local", "share"))
env["VENDORCAM_SIM"] = ("model=485,serial=48501,pattern=8,width=64,height=48,rates=50;"
                        "model=139,serial=13901,width=40,height=30,bits=12,rates=50")
record_args = recorder(program, work, env)


def record(name, *args):
    return record_args(*args, "-o", name + ".ser")


def iso_us(ticks):
    # 100 ns ticks since 0001-01-01 as siril prints them, to the microsecond.
    return (datetime.datetime(1, 1, 1) + datetime.timedelta(microseconds=ticks // 10)).isoformat(timespec="microseconds")


def within_us(text, ticks):
    """siril's time text against our 100 ns ticks: siril goes through a
    floating-point second, so it may land one microsecond below the
    truncated value."""
    try:
        when = datetime.datetime.fromisoformat(text or "")
    except ValueError:
        return False
    theirs = (when - datetime.datetime(1, 1, 1)) // datetime.timedelta(microseconds=1) * 10
    return 0 <= ticks - theirs < 20


def siril(script):
    path = os.path.join(work, "check.ssf")
    with open(path, "w") as f:
        f.write("requires 1.0.0\nsetcpu 1\nsetext fits\n" + script)
    run = subprocess.run([SIRIL, "-d", work, "-s", path], cwd=work, env=env, capture_output=True, text=True,
                         timeout=60)
    check(run.returncode == 0 and "Script execution finished successfully" in run.stdout,
          "siril ran the script (exit %d):\n%s" % (run.returncode, run.stdout[-3000:] + run.stderr[-2000:]))
    return run.stdout


def info_block(log, name):
    """siril's report of a SER file it opened: 'key: value' lines."""
    match = re.search(r"SER file info =+\nlog: for file '%s\.ser'\n(.*?)log: =+" % re.escape(name), log, re.S)
    if not match:
        return {}
    lines = [line[len("log: "):] for line in match.group(1).splitlines() if line.startswith("log: ")]
    return dict(line.split(": ", 1) if ": " in line else (line, "") for line in lines)


def seqstat(path):
    with open(path) as f:
        rows = [line.split("\t") for line in f.read().splitlines() if line]
    names = rows[0]
    return [dict(zip(names, map(float, row))) for row in rows[1:]]


# name, orlocam arguments, frames, siril's sensor type, whether siril reads the
# 16-bit samples byte-swapped (below).
cases = [
    ("mono8", ["2"], 4, "MONO", False),
    ("mono12", ["2", "--format", "raw16"], 3, "MONO", True),
    ("bayer8", ["1", "--format", "raw8"], 5, "RGGB", False),
    ("bayer12", ["1", "--format", "raw16"], 3, "RGGB", True),
]
docs = {name: record(name, *args, "--frames", str(frames)) for name, args, frames, _, _ in cases}

# siril 1.0.6 reads the little-endian flag the other way round from the
# format's definition (1 means little-endian there; siril takes 1 for
# big-endian, as some capture programs write it): it reads our 16-bit
# samples byte-swapped. The same file with the flag cleared is read exactly,
# which shows the flag is the only difference.
for name, args, frames, sensor, _ in list(cases):
    if name.endswith("12"):
        with open(os.path.join(work, name + ".ser"), "rb") as f:
            data = bytearray(f.read())
        data[22:26] = struct.pack("<i", 0)
        with open(os.path.join(work, name + "_flag0.ser"), "wb") as f:
            f.write(data)
        cases.append((name + "_flag0", args, frames, sensor, False))
        docs[name + "_flag0"] = docs[name]

script = ""
for name, _, _, _, _ in cases:
    script += "seqstat %s %s.csv main\n" % (name, name)
    script += "load %s.ser\nsave %s_first\n" % (name, name)
    ser = read_ser(os.path.join(work, name + ".ser"))
    script += "seqcrop %s 0 0 %d %d -prefix=copy_\n" % (name, ser["width"], ser["height"])
log = siril(script)

for name, _, frames, sensor, swapped in cases:
    doc = docs[name]
    ser = read_ser(os.path.join(work, name + ".ser"))
    bits = doc.get("frame", {}).get("bits")
    check(ser["count"] == doc.get("frames_written") == frames, "%s: frame count %d" % (name, ser["count"]))
    check(ser["little"] == (0 if name.endswith("_flag0") else 1), "%s: little-endian flag" % name)
    # What siril should see: the samples as captured, or byte-swapped.
    expected = ser["frames"].byteswap() if swapped else ser["frames"]

    info = info_block(log, name)
    check(info.get("image size") == "%d x %d (%d bits)" % (ser["width"], ser["height"], bits),
          "%s: siril's image size %r" % (name, info.get("image size")))
    check(info.get("sensor type") == sensor, "%s: siril's sensor type %r" % (name, info.get("sensor type")))
    check(info.get("frame count") == str(frames), "%s: siril's frame count %r" % (name, info.get("frame count")))
    check(info.get("instrument") == ser["instrument"], "%s: siril's instrument %r" % (name, info.get("instrument")))
    check(within_us(info.get("UTC time"), ser["utc"]), "%s: siril's start time %r" % (name, info.get("UTC time")))
    fps = (frames - 1) * 1e7 / (ser["times"][-1] - ser["times"][0])
    check(abs(float(info.get("fps", "nan")) - fps) < 0.0015, "%s: siril's rate %s, %.3f frames/s from the times" %
          (name, info.get("fps"), fps))
    check("Timestamps in the SER file are correctly ordered." in info, "%s: siril finds the times in order" % name)

    # Per frame statistics, in siril's scale of 0..1 for 0..65535.
    stats = seqstat(os.path.join(work, name + ".csv"))
    check(len(stats) == frames, "%s: siril's statistics of %d frames" % (name, len(stats)))
    for i, (row, frame) in enumerate(zip(stats, expected)):
        for key, value in (("min", frame.min()), ("max", frame.max()), ("mean", frame.mean())):
            check(abs(row[key] * 65535 - value) <= max(0.01, 2e-6 * value),
                  "%s frame %d: siril's %s %.4f, captured %.4f" % (name, i, key, row[key] * 65535, value))

    # The first frame, saved by siril as FITS and read by astropy: rows
    # bottom-up unless the file says otherwise.
    with fits.open(os.path.join(work, name + "_first.fits")) as hdul:
        h, data = hdul[0].header, hdul[0].data
        if h.get("ROWORDER", "BOTTOM-UP") != "TOP-DOWN":
            data = data[::-1]
        check(data.shape == expected[0].shape, "%s: siril's first frame %s" % (name, data.shape))
        check(data.dtype == expected.dtype and numpy.array_equal(data, expected[0]),
              "%s: siril's first frame holds the captured pixels" % name)
        check(within_us(h.get("DATE-OBS"), ser["times"][0]), "%s: DATE-OBS %s is the first frame's time %s" %
              (name, h.get("DATE-OBS"), iso_us(ser["times"][0])))
        check(h.get("BAYERPAT", "").strip() == ("" if sensor == "MONO" else sensor),
              "%s: BAYERPAT %r" % (name, h.get("BAYERPAT")))

    # siril's own copy of the whole sequence: every frame as it read it, and
    # the times to its microsecond.
    copy = read_ser(os.path.join(work, "copy_%s.ser" % name))
    check(copy["count"] == frames, "%s: siril's copy holds %d frames" % (name, copy["count"]))
    if copy["count"] == frames:
        # Decoded the way siril reads its own files (the flag taken as above).
        values = copy["frames"].byteswap() if copy["depth"] > 8 and copy["little"] == 1 else copy["frames"]
        check(numpy.array_equal(values, expected), "%s: siril's copy holds every frame" % name)
        check(len(copy["times"]) == len(ser["times"]) and
              all(0 <= t - c < 20 for t, c in zip(ser["times"], copy["times"])),
              "%s: siril's copy keeps every frame's time" % name)

finish("siril reads %d SER files (%s)" % (len(cases), ", ".join(c[0] for c in cases)))
