#!/usr/bin/python3
"""orlocam record end to end, each file read back by a reader written
elsewhere: FITS by astropy, OME-TIFF by tifffile, SER field by field at the
offsets of the format's definition. Frame counts, sizes, header values and
times must agree with what orlocam reported.

    orlocam_record_check.py PROGRAM WORK
"""
import os
import shutil
import sys

import numpy
import tifffile
from astropy.io import fits

from recording_check import check, finish, read_ser, recorder

program, work = sys.argv[1], sys.argv[2]
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
env = dict(os.environ)
# A colour and a monochrome camera with small sensors, at 50 frames/s.
env["VENDORCAM_SIM"] = ("model=485,serial=48501,pattern=8,width=320,height=240,rates=50;"
                        "model=139,serial=13901,width=256,height=192,bits=12,rates=50")
record = recorder(program, work, env)


def ticks(iso):
    # 100 ns ticks since 0001-01-01 of an ISO UTC time with milliseconds.
    import datetime
    when = datetime.datetime.fromisoformat(iso).replace(tzinfo=datetime.timezone.utc)
    return int((when - datetime.datetime(1, 1, 1, tzinfo=datetime.timezone.utc)).total_seconds() * 1e7)


# SER of raw Bayer frames from the colour camera.
doc = record("1", "-o", "bayer.ser", "--format", "raw8", "--frames", "25")
ser = read_ser(os.path.join(work, "bayer.ser"))
check(ser["file_id"] == b"LUCAM-RECORDER", "SER file id")
check(ser["colour"] == 8, "SER colour id of RGGB: %d" % ser["colour"])
check(ser["little"] == 1, "SER little-endian flag")
check((ser["width"], ser["height"], ser["depth"]) == (320, 240, 8), "SER size and depth")
check(ser["count"] == doc.get("frames_written") == 25, "SER frame count %d" % ser["count"])
check(ser["size"] == 178 + 25 * ser["frame"] + 25 * 8 == doc.get("bytes"), "SER file size")
check(list(ser["times"]) == sorted(ser["times"]), "SER times in order")
check(abs(ser["times"][0] - ticks(doc["first_utc"])) < 10000, "SER first time is the reported first frame's")
check(abs(ser["times"][-1] - ticks(doc["last_utc"])) < 10000, "SER last time is the reported last frame's")
intervals = numpy.diff(ser["times"]) / 1e4  # ms
check(abs(numpy.median(intervals) - 20.0) < 2.0, "SER frame interval %.2f ms at 50 frames/s" % numpy.median(intervals))
check(ser["instrument"] == "model 485 serial 48501", "SER instrument %r" % ser["instrument"])

# A FITS cube of 16-bit mono frames with the keywords.
doc = record("2", "-o", "mono.fits", "--format", "mono16", "--frames", "12", "--set", "exposure=5ms")
with fits.open(os.path.join(work, "mono.fits")) as hdul:
    h, data = hdul[0].header, hdul[0].data
    check(data.shape == (12, 192, 256), "FITS cube shape %s" % (data.shape,))
    check(data.dtype == numpy.uint16 and h["BZERO"] == 32768, "FITS 16-bit with BZERO 32768")
    check(h["EXPTIME"] == 0.005, "FITS EXPTIME %s" % h["EXPTIME"])
    check(h["INSTRUME"] == "model 139 serial 13901", "FITS INSTRUME %s" % h["INSTRUME"])
    check(h["DATE-END"] == doc.get("last_utc"), "FITS DATE-END %s" % h["DATE-END"])
    check(h["ROWORDER"] == "TOP-DOWN" and "BAYERPAT" not in h, "FITS row order, no Bayer pattern on mono")
    check(int(data.max()) > 0 and len({int(frame.sum()) for frame in data}) > 1, "FITS frames hold changing scenes")
    table = hdul["FRAMES"].data
    check(len(table) == 12 and list(table["PLANE"]) == list(range(1, 13)), "FITS table of 12 frames")
    check(table["DATE-END"][-1] == doc.get("last_utc"), "FITS table's last time")

# A FITS cube of Bayer frames names its arrangement.
record("1", "-o", "bayer.fits", "--format", "bayer16", "--frames", "3")
with fits.open(os.path.join(work, "bayer.fits")) as hdul:
    h = hdul[0].header
    check(h["BAYERPAT"] == "RGGB" and h["XBAYROFF"] == 0 and h["YBAYROFF"] == 0, "FITS Bayer keywords")

# OME-TIFF of colour frames.
doc = record("1", "-o", "colour.ome.tif", "--frames", "6")
with tifffile.TiffFile(os.path.join(work, "colour.ome.tif")) as tif:
    check(tif.is_ome and len(tif.pages) == 6, "OME-TIFF of 6 pages")
    data = tif.series[0].asarray()
    check(data.shape == (6, 240, 320, 3), "OME-TIFF series shape %s" % (data.shape,))
    pixels = tifffile.xml2dict(tif.ome_metadata)["OME"]["Image"]["Pixels"]
    check(pixels["SizeT"] == 6 and pixels["SizeC"] == 3, "OME sizes")
    deltas = [p["DeltaT"] for p in pixels["Plane"]]
    check(deltas[0] == 0 and all(b > a for a, b in zip(deltas, deltas[1:])), "OME DeltaT rising")

finish("SER, FITS and OME-TIFF read back")
