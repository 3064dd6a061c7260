"""ser_file.py: a SER file read as the format's definition lays it out (the
178-byte header, the frames, the trailer of 8-byte UTC times), for the tests
that hold orlocam's recordings and other programs' readings to it."""
import struct

import numpy


def read_ser(path):
    with open(path, "rb") as f:
        data = f.read()
    header = struct.unpack("<14s7i40s40s40sqq", data[:178])
    file_id, _, colour, little, width, height, depth, count = header[:8]
    planes = 3 if colour >= 100 else 1
    size = 2 if depth > 8 else 1
    frame = width * height * planes * size
    samples = numpy.frombuffer(data[178:178 + count * frame], dtype="<u2" if size == 2 else "u1")
    times = struct.unpack("<%dq" % count, data[178 + count * frame:178 + count * frame + 8 * count])
    shape = (count, height, width) if planes == 1 else (count, height, width, planes)
    return dict(file_id=file_id, colour=colour, little=little, width=width, height=height, depth=depth,
                count=count, size=len(data), frame=frame, frames=samples.reshape(shape), times=list(times),
                instrument=header[9].rstrip(b"\0").decode(), utc=header[12])
