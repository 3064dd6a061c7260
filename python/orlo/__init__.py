"""orlo: cameras of the Orlo module from Python.

    import orlo
    for c in orlo.cameras():
        print(c.serial, c.model, c.width, c.height, c.colour)
    with orlo.open(serial=48501) as cam:
        cam.exposure = 20e-3
        img = cam.grab()
        with cam.stream(buffers=4, policy="newest") as s:
            for frame in s.take(100):
                print(frame.meta.sequence, s.stats.dropped)

The module is found through ORLO_LIBRARY, then the installed library, then
a build tree (build/native); orlo.library_path() tells which was loaded.
"""
from . import _api, sim  # noqa: F401
from ._bayer import bayer_to_rgb
from ._camera import Camera, CameraInfo, Param, cameras, open, shutdown  # noqa: A004
from ._lib import LibraryNotFoundError, library_path
from ._stream import Frame, FrameMeta, Stream, StreamStats
from .errors import *  # noqa: F401,F403
from .errors import CameraLostError, Error, OverflowError, check  # noqa: A004

__version__ = "1.90.4"


def version():
    """The module's version as (major, minor, build)."""
    import ctypes

    from . import _lib

    m = _lib.load()
    parts = [_lib.u16(), _lib.u16(), _lib.u16()]
    check(m.LibVersion(*(ctypes.byref(p) for p in parts)), "Orlo_LibVersion")
    return tuple(p.value for p in parts)
