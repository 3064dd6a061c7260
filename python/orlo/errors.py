"""Result codes as exceptions: one class per code of the module's result list,
all derived from orlo.Error with the code's number (.code) and name (.name)."""
import builtins

from . import _api

CODES = {ident: number for ident, number, _ in _api.RESULTS}
NAMES = {number: ident for ident, number, _ in _api.RESULTS}


class Error(Exception):
    """A call of the module failed. code is its result number, name the
    result's name (Orlo_Err...), or for a number the module does not list (a
    vendor error number passed through) "vendor error N"."""

    code = None
    name = None

    def __init__(self, message=None, code=None, call=None):
        if code is not None:
            self.code = code
            self.name = NAMES.get(code, "vendor error %d" % code)
        self.call = call
        if message is None:
            message = "%s failed: %s (%s)" % (call or "the call", self.name, self.code)
        super().__init__(message)


def _class_name(ident):
    # Orlo_ErrBufferTooSmall -> BufferTooSmallError
    return ident[len("Orlo_Err"):] + "Error"


_BASES = {
    # Timeouts are also Python's own, so `except TimeoutError` catches them.
    "Orlo_ErrTimeout": (Error, builtins.TimeoutError),
}

BY_CODE = {}
__all__ = ["Error", "OverflowError", "CameraLostError", "error_for", "check"]
for _ident, _number, _meaning in _api.RESULTS:
    if _number == 0:
        continue
    _cls = type(
        _class_name(_ident),
        _BASES.get(_ident, (Error,)),
        {"code": _number, "name": _ident,
         "__doc__": "The module's result %s (%d): %s." % (_ident, _number, _meaning or "see orlo.h")},
    )
    globals()[_cls.__name__] = _cls
    BY_CODE[_number] = _cls
    __all__.append(_cls.__name__)


class OverflowError(Error, builtins.OverflowError):  # noqa: A001 - the package's own, by design
    """A stream that wants every frame lost frames: the consumer fell behind
    by more than the stream's buffers. .lost is the number of frames lost."""

    def __init__(self, message, lost=0):
        self.lost = lost
        super().__init__(message)


class CameraLostError(Error):
    """The camera went away (unplugged); Camera.reconnect() finds it again."""


def error_for(code, call=None, message=None):
    cls = BY_CODE.get(code, Error)
    if cls is Error:
        return Error(message, code=code, call=call)
    return cls(message, code=code, call=call)


def check(code, call=None):
    if code != 0:
        raise error_for(code, call)
