"""The simulated camera library's controls, for tests of code that uses
orlo: which cameras are attached (hot plug), their timing, failure
injection, blocked captures and the log of vendor calls.

The simulated library is the one the module loads (libvendorcam.so beside
it, or VENDORCAM_LIBRARY); these calls fail with orlo.Error when the
module runs on another vendor library."""
import collections
import ctypes
import os
import sys

from . import _lib, errors

DEFAULT_CAMERAS = "model=485,serial=48501,pattern=8;model=139,serial=13901,pattern=0"
_FAIL_MODES = {"once": 0, "from": 1, "always": 2}
_TIMINGS = {"real": 0, "fast": 1}

Call = collections.namedtuple("Call", "ordinal args value format result thread began_us ended_us")


class _SimCall(ctypes.Structure):
    _fields_ = [
        ("ordinal", ctypes.c_uint32),
        ("argCount", ctypes.c_uint32),
        ("arg", ctypes.c_uint64 * 7),
        ("value", ctypes.c_float),
        ("format", ctypes.c_uint32 * 7),
        ("result", ctypes.c_uint32),
        ("threadId", ctypes.c_uint32),
        ("beganUs", ctypes.c_uint64),
        ("endedUs", ctypes.c_uint64),
    ]


_u32, _i32 = ctypes.c_uint32, ctypes.c_int32
_PROTOTYPES = {
    "reset": (None, ()),
    "set_timing": (_i32, (_i32,)),
    "set_render": (None, (_i32,)),
    "set_cameras": (_i32, (ctypes.c_char_p,)),
    "fail": (None, (_u32, _u32, _u32, _u32)),
    "fail_property": (None, (_u32, _u32, _u32, _u32, _u32)),
    "clear_faults": (None, ()),
    "set_delay": (None, (_u32, _u32)),
    "block_captures": (None, (_i32,)),
    "release_captures": (None, (_u32,)),
    "blocked_captures": (_u32, ()),
    "wait_blocked": (_i32, (_u32, _u32)),
    "log_count": (_u32, ()),
    "log_read": (_u32, (_u32, ctypes.POINTER(_SimCall), _u32)),
    "log_clear": (None, ()),
    "log_enable": (None, (_i32,)),
    "get_property": (_i32, (_u32, _u32, ctypes.POINTER(ctypes.c_float))),
    "set_property": (_i32, (_u32, _u32, ctypes.c_float)),
    "stream_state": (_u32, (_u32,)),
    "frame_counter": (_u32, (_u32,)),
}

_lib_sim = None


def _sim():
    global _lib_sim
    if _lib_sim is not None:
        return _lib_sim
    module = _lib.load()
    name = "vendorcam.dll" if sys.platform == "win32" else "libvendorcam.so"
    path = os.environ.get("VENDORCAM_LIBRARY") or os.path.join(os.path.dirname(module.path), name)
    try:
        dll = ctypes.CDLL(path if os.path.exists(path) else name)
    except OSError as e:
        raise errors.Error("cannot load the simulated camera library: %s" % e)
    if not hasattr(dll, "vendorcam_sim_reset"):
        raise errors.Error("%s is not the simulated camera library (it has no vendorcam_sim_ controls)" % path)
    for short, (restype, argtypes) in _PROTOTYPES.items():
        fn = getattr(dll, "vendorcam_sim_" + short)
        fn.restype, fn.argtypes = restype, argtypes
    _lib_sim = dll
    return dll


def _handle(camera):
    return camera.handle if hasattr(camera, "handle") else int(camera)


def camera(model=485, serial=48501, **keys):
    """One camera's description: camera(model=485, serial=1, width=320,
    height=240, pattern=8, timing="fast"). Keys as the simulator takes them
    (prop_20=... for prop.20)."""
    fields = ["model=%d" % model, "serial=%d" % serial]
    for key, value in keys.items():
        key = key.replace("_", ".", 1) if key.split("_")[0] in ("prop", "range", "flags") else key
        if isinstance(value, (list, tuple)):
            value = "/".join(str(v) for v in value)
        fields.append("%s=%s" % (key, value))
    return ",".join(fields)


def reset():
    """Back to the default cameras, no faults, no delays, an empty log (the
    default timing stays). Close the package's cameras first
    (orlo.shutdown())."""
    _sim().vendorcam_sim_reset()


def set_timing(mode):
    """"fast" (every frame at once) or "real" (frames at the camera's rate)."""
    if _sim().vendorcam_sim_set_timing(_TIMINGS[mode]) != 0:
        raise ValueError("unknown timing %r" % mode)


def set_render(on):
    _sim().vendorcam_sim_set_render(1 if on else 0)


def set_cameras(*descriptions):
    """Attaches the cameras described (text, or camera(...) pieces); none
    detaches every camera. Cameras removed here are lost to open handles."""
    text = ";".join(descriptions)
    if _sim().vendorcam_sim_set_cameras(text.encode()) != 0:
        raise ValueError("the simulator cannot parse %r" % text)


def fail(ordinal, mode="once", k=1, error=99, prop=None):
    """Makes vendor call `ordinal` fail with vendor error `error`: mode
    "once" (the k-th next call), "from" (every call from the k-th next on)
    or "always"; prop limits a fault of ordinals 194 and 229 to one property."""
    if prop is None:
        _sim().vendorcam_sim_fail(ordinal, _FAIL_MODES[mode], k, error)
    else:
        _sim().vendorcam_sim_fail_property(ordinal, prop, _FAIL_MODES[mode], k, error)


def clear_faults():
    _sim().vendorcam_sim_clear_faults()


def set_delay(ordinal, milliseconds):
    """Delays every call of ordinal (0: every ordinal)."""
    _sim().vendorcam_sim_set_delay(ordinal, milliseconds)


def block_captures(on=True):
    _sim().vendorcam_sim_block_captures(1 if on else 0)


def release_captures(count=1):
    _sim().vendorcam_sim_release_captures(count)


def blocked_captures():
    return _sim().vendorcam_sim_blocked_captures()


def wait_blocked(count=1, timeout=10.0):
    return _sim().vendorcam_sim_wait_blocked(count, int(timeout * 1000)) == 1


def log():
    """Every logged vendor call, oldest first."""
    sim = _sim()
    n = sim.vendorcam_sim_log_count()
    rows = (_SimCall * max(n, 1))()
    got = sim.vendorcam_sim_log_read(0, rows, n)
    return [Call(r.ordinal, tuple(r.arg[: r.argCount]), r.value, tuple(r.format), r.result, r.threadId, r.beganUs,
                 r.endedUs) for r in rows[:got]]


def ordinals():
    return [c.ordinal for c in log()]


def log_clear():
    _sim().vendorcam_sim_log_clear()


def log_enable(on=True):
    _sim().vendorcam_sim_log_enable(1 if on else 0)


def get_property(camera, prop):
    value = ctypes.c_float()
    if _sim().vendorcam_sim_get_property(_handle(camera), prop, ctypes.byref(value)) != 0:
        raise KeyError(prop)
    return value.value


def set_property(camera, prop, value):
    if _sim().vendorcam_sim_set_property(_handle(camera), prop, value) != 0:
        raise KeyError(prop)


def stream_state(camera):
    """0 idle, 1 video stream, 2 triggered stream."""
    return _sim().vendorcam_sim_stream_state(_handle(camera))


def frame_counter(camera):
    """Frames the camera delivered so far."""
    return _sim().vendorcam_sim_frame_counter(_handle(camera))
