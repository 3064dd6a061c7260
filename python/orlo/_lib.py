"""Finding and binding the module: the records that cross its boundary and
the prototypes of the functions the package calls."""
import ctypes
import ctypes.util
import os
import sys
import threading

from . import _api

u32 = ctypes.c_uint32
i32 = ctypes.c_int32
u64 = ctypes.c_uint64
u16 = ctypes.c_uint16


class Frame(ctypes.Structure):
    """The frame descriptor (Orlo_Frame)."""

    _fields_ = [
        ("buffer", ctypes.c_void_p),
        ("bufferSize", u32),
        ("format", u32),
        ("width", u32),
        ("height", u32),
        ("size", u32),
        ("bits", u16),
        ("reservedA", u16),
        ("bayerPattern", u32),
        ("result", u32),
        ("reservedB", u32),
        ("camera", u32),
        ("reservedC", u32 * 6),
        ("captureMark", u32),
    ]


class CameraListEntry(ctypes.Structure):
    """One camera of the list (Orlo_CameraListEntry)."""

    _fields_ = [
        ("cameraNumber", u32),
        ("cameraType", u32),
        ("serialNumber", u32),
        ("isOpen", u32),
        ("reserved", u32 * 10),
    ]


Settings = u32 * 256

# The plain record's words the package reads besides the parameters: the
# camera's model number and the rate of its frame format (a float).
RECORD_WORD_MODEL = 1
RECORD_WORD_FORMAT_RATE = 34

JobCallback = ctypes.CFUNCTYPE(None, ctypes.c_void_p, u32, u32, u32)

P = ctypes.POINTER
_PROTOTYPES = {
    "Orlo_LibVersion": (P(u16), P(u16), P(u16)),
    "Orlo_ListCameras": (P(CameraListEntry), P(u32)),
    "Orlo_ReleaseDriver": (),
    "Orlo_OpenCamera": (u32, P(u32)),
    "Orlo_CloseCamera": (u32,),
    "Orlo_GetInfo": (u32, u32, P(u32)),
    "Orlo_ReadDefaultSettings": (u32, P(Settings)),
    "Orlo_ReadSettingsFromCam": (u32, P(Settings)),
    "Orlo_GetParam": (P(Settings), u32, P(u32)),
    "Orlo_SetParam": (P(Settings), u32, u32),
    "Orlo_GetParamMin": (P(Settings), u32, P(u32)),
    "Orlo_GetParamMax": (P(Settings), u32, P(u32)),
    "Orlo_GetParamSparseTable": (P(Settings), u32, P(u32), P(i32)),
    "Orlo_IsSparseTable": (P(Settings), u32),
    "Orlo_IsParamSupported": (u32, u32),
    "Orlo_GetParam64": (P(Settings), u32, P(u64)),
    "Orlo_SetParam64": (P(Settings), u32, u64),
    "Orlo_SendSettingsToCam": (u32, P(Settings)),
    "Orlo_SetStreaming": (u32, u32),
    "Orlo_GrabFrame": (u32, P(Frame)),
    "Orlo_QueueFrame": (u32, P(Frame), JobCallback, u32, ctypes.c_void_p, u32),
    "Orlo_QueueSettings": (u32, P(Settings), JobCallback, u32, ctypes.c_void_p, u32),
    "Orlo_Trigger": (u32,),
    "Orlo_Abort": (u32,),
    "Orlo_BayerToRgb": (u32, P(Frame), P(Frame)),
    "Orlo_AutoExpose": (P(Settings), u32, u32, u32, u32),
    "Orlo_WhiteBalance": (P(Settings), u32, u32, u32, u32),
    "OrloExt_StopStreaming": (u32,),
}

_NAME = "orlo.dll" if sys.platform == "win32" else "liborlo.so"


def _installed_candidates():
    """The installed library: the system's search (ldconfig), then the usual
    prefixes, this interpreter's own prefix first."""
    found = ctypes.util.find_library("orlo")
    places = [found] if found else []
    for prefix in (sys.prefix, sys.base_prefix, "/usr/local", "/usr"):
        for lib in ("lib", "lib64", "lib/x86_64-linux-gnu"):
            places.append(os.path.join(prefix, lib, _NAME))
    return places


def _build_candidates():
    """The build tree: beside a source checkout this package lives in, and
    under the current folder (a checkout's top or one of its folders)."""
    here = os.path.dirname(os.path.abspath(__file__))
    tops = [os.path.join(here, "..", ".."), os.getcwd(), os.path.join(os.getcwd(), "..")]
    places = []
    for top in tops:
        for preset in ("native", "bench", "asan"):
            places.append(os.path.normpath(os.path.join(top, "build", preset, _NAME)))
    return places


def candidates():
    """Every place searched, in order, as (where, path)."""
    rows = []
    env = os.environ.get("ORLO_LIBRARY")
    if env:
        rows.append(("ORLO_LIBRARY", env))
    rows += [("installed", p) for p in _installed_candidates()]
    rows += [("build tree", p) for p in _build_candidates()]
    seen, unique = set(), []
    for where, path in rows:
        if path not in seen:
            seen.add(path)
            unique.append((where, path))
    return unique


class LibraryNotFoundError(OSError):
    """The module could not be found or loaded; the message lists every place searched."""


class Module:
    """The loaded module with its prototypes."""

    def __init__(self, path):
        self.path = path
        self.dll = ctypes.CDLL(path)
        for name, args in _PROTOTYPES.items():
            fn = getattr(self.dll, name, None)
            if fn is None:
                raise LibraryNotFoundError("%s lacks the export %s (an older module?)" % (path, name))
            fn.argtypes = args
            fn.restype = u32
            setattr(self, name[len("Orlo_"):] if name.startswith("Orlo_") else name, fn)


_lock = threading.Lock()
_module = None

# Calls that replace the camera table (the listing) must not overlap other
# table work of the package (open, close): one lock orders them.
table_lock = threading.RLock()


def load():
    """The module, loaded on first use."""
    global _module
    with _lock:
        if _module is not None:
            return _module
        tried = []
        for where, path in candidates():
            if where != "ORLO_LIBRARY" and not os.path.isfile(path):
                tried.append("  %s: %s (not there)" % (where, path))
                continue
            try:
                _module = Module(path)
                return _module
            except OSError as e:
                tried.append("  %s: %s (%s)" % (where, path, e))
                if where == "ORLO_LIBRARY":
                    break
        raise LibraryNotFoundError(
            "cannot find the Orlo module %s; searched:\n%s\nSet ORLO_LIBRARY to its path."
            % (_NAME, "\n".join(tried))
        )


def library_path():
    """The file the module was loaded from."""
    return load().path


def record_word(settings, index):
    return settings[index]


def record_float(settings, index):
    return ctypes.c_float.from_buffer_copy(u32(settings[index])).value
