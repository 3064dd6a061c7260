"""recording_check.py: what the scripts that check orlocam's recordings
share: their checks (counted, each failure printed, the exit code at the
end), orlocam record run with --json, and a SER file read as the format's
definition lays it out (the 178-byte header, the frames, the trailer of
8-byte UTC times)."""
import json
import struct
import subprocess
import sys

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


failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what)


def recorder(program, work, env):
    """record(*args): orlocam record ARGS --json in work; its JSON summary
    ({} when it failed, which is a failed check)."""
    def record(*args):
        run = subprocess.run([program, "record", *args, "--json"], cwd=work, env=env, capture_output=True,
                             text=True, timeout=120)
        print("orlocam record", " ".join(args), "->", run.returncode, "\n", run.stderr)
        check(run.returncode == 0, "exit code of record %s" % " ".join(args))
        return json.loads(run.stdout) if run.returncode == 0 else {}
    return record


def finish(passed):
    if failures:
        print("%d checks failed" % len(failures))
        sys.exit(1)
    print("passed:", passed)
