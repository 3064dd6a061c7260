"""Cameras: listing, opening, parameters with units, grabs, one-shot
adjustments, hot plug."""
import contextlib
import ctypes
import threading

import numpy as np

from . import _api, _formats, _lib, errors
from .errors import check

PARAM = {short: number for _, number, short, _ in _api.PARAMS}
PARAM_DOC = {short: comment for _, _, short, comment in _api.PARAMS}
INFO = {ident: key for ident, key, _ in _api.INFO_KEYS}
RESULT = errors.CODES

# Units of the plain family's values as the module gives them.
_UNITS = {
    "exposure": "µs",
    "roi-x": "binned px",
    "roi-y": "binned px",
    "roi-width": "binned px",
    "roi-height": "binned px",
    "property40": "millionths",
    "wb-gain41": "thousandths",
    "wb-gain4344": "thousandths",
    "wb-gain42": "thousandths",
}
# Parameters that change the size or layout of a frame: a stream's buffers
# were made for the layout it started with.
_GEOMETRY = {"binning", "binning-x", "binning-y", "camera-format", "roi-x", "roi-y", "roi-width", "roi-height",
             "capture-mode", "convert", "output-format", "scale-factor"}
TRIGGER_MODES = {"free": 0, "software": 5}

# Results after which a camera that is no longer attached counts as lost.
_LOSS_HINTS = {RESULT["Orlo_ErrInvalidHandle"], RESULT["Orlo_ErrTimeout"], RESULT["Orlo_ErrStreamFailed"],
               RESULT["Orlo_ErrFrameFailed"], RESULT["Orlo_ErrNotStreaming"], RESULT["Orlo_ErrBadSettings"]}

# Cameras opened through the package, by serial number.
_open_cameras = {}
_MAX_CAMERAS = 64


_last_listing = []


def _list_entries(m):
    global _last_listing
    entries = (_lib.CameraListEntry * _MAX_CAMERAS)()
    count = _lib.u32(_MAX_CAMERAS)
    check(m.ListCameras(entries, ctypes.byref(count)), "Orlo_ListCameras")
    _last_listing = list(entries[: min(count.value, _MAX_CAMERAS)])
    return _last_listing


def _streams_running():
    from . import _stream

    return bool(_stream.live_streams)


def _refuse_listing_beside_streams(keep=None):
    from . import _stream

    busy = [s for s in list(_stream.live_streams) if s.camera is not keep]
    if busy:
        raise errors.BusyError("cameras cannot be listed while a stream runs (stop it first)",
                               code=RESULT["Orlo_ErrBusy"], call="Orlo_ListCameras")


class CameraInfo:
    """An attached camera as orlo.cameras() lists it. index is its place in
    the list (orlo.open(index)); width, height are the sensor's."""

    __slots__ = ("index", "number", "serial", "model", "width", "height", "colour", "bits", "camera_type", "is_open")

    def __init__(self, **fields):
        for name in self.__slots__:
            setattr(self, name, fields.get(name))

    def __repr__(self):
        kind = "colour" if self.colour else "mono"
        return "CameraInfo(index=%d, serial=%d, model=%s, %sx%s %s)" % (
            self.index, self.serial, self.model, self.width, self.height, kind)


def _read_info(m, handle, key):
    value = _lib.u32()
    check(m.GetInfo(handle, INFO[key], ctypes.byref(value)), "Orlo_GetInfo")
    return value.value


def _describe(m, handle, index, entry):
    blob = _lib.Settings()
    check(m.ReadDefaultSettings(handle, ctypes.byref(blob)), "Orlo_ReadDefaultSettings")
    return CameraInfo(index=index, number=entry.cameraNumber, serial=entry.serialNumber,
                      model=_lib.record_word(blob, _lib.RECORD_WORD_MODEL),
                      width=_read_info(m, handle, "InfoMaxWidth"), height=_read_info(m, handle, "InfoMaxHeight"),
                      colour=bool(_read_info(m, handle, "InfoIsColour")), bits=_read_info(m, handle, "InfoBitDepth"),
                      camera_type=entry.cameraType, is_open=bool(entry.isOpen))


def cameras():
    """The attached cameras. A camera not open yet is opened for a moment to
    read its model and sensor; one open through this package is asked
    directly."""
    m = _lib.load()
    with _lib.table_lock:
        _refuse_listing_beside_streams()
        found = []
        for index, entry in enumerate(_list_entries(m)):
            cam = _open_cameras.get(entry.serialNumber)
            if cam is not None and not cam.closed:
                found.append(_describe(m, cam.handle, index, entry))
                continue
            handle = _lib.u32(0)
            if entry.isOpen or m.OpenCamera(entry.cameraNumber, ctypes.byref(handle)) != 0 or handle.value == 0:
                found.append(CameraInfo(index=index, number=entry.cameraNumber, serial=entry.serialNumber,
                                        camera_type=entry.cameraType, is_open=bool(entry.isOpen)))
                continue
            try:
                found.append(_describe(m, handle.value, index, entry))
            finally:
                m.CloseCamera(handle.value)
        return found


def open(index=None, serial=None):  # noqa: A001 - orlo.open is the package's verb
    """Opens a camera by its place in orlo.cameras() (0 for the first) or by
    serial number; returns a Camera (a context manager that closes it)."""
    if (index is None) == (serial is None):
        raise TypeError("orlo.open takes an index or serial=, one of them")
    m = _lib.load()
    with _lib.table_lock:
        # A listing must not run beside a stream; the last one's numbers
        # still name the cameras then (only a listing changes them).
        if _streams_running() and _last_listing:
            entries = _last_listing
        else:
            _refuse_listing_beside_streams()
            entries = _list_entries(m)
        if serial is not None:
            match = [e for e in entries if e.serialNumber == serial]
            if not match:
                attached = ", ".join(str(e.serialNumber) for e in entries) or "none"
                raise errors.CameraLostError("no camera has serial %d (attached: %s)" % (serial, attached))
            entry = match[0]
        else:
            if not 0 <= index < len(entries):
                raise IndexError("there is no camera %d (%d attached)" % (index, len(entries)))
            entry = entries[index]
        cam = _open_cameras.get(entry.serialNumber)
        if cam is not None and not cam.closed:
            raise errors.BusyError("camera %d is open already" % entry.serialNumber, code=RESULT["Orlo_ErrBusy"],
                                   call="Orlo_OpenCamera")
        handle = _lib.u32(0)
        check(m.OpenCamera(entry.cameraNumber, ctypes.byref(handle)), "Orlo_OpenCamera")
        if handle.value == 0:
            raise errors.BusyError("camera %d is open elsewhere" % entry.serialNumber, code=RESULT["Orlo_ErrBusy"],
                                   call="Orlo_OpenCamera")
        cam = Camera(m, handle.value, entry.serialNumber)
        _open_cameras[entry.serialNumber] = cam
        return cam


def shutdown():
    """Closes every camera opened through the package and frees the module's
    camera table (Orlo_ReleaseDriver)."""
    m = _lib.load()
    with _lib.table_lock:
        for cam in list(_open_cameras.values()):
            cam.close()
        _open_cameras.clear()
        m.ReleaseDriver()


class Param:
    """One parameter of an open camera: its value, limits and listed values
    in the module's units (unit names them)."""

    def __init__(self, camera, name):
        self._camera = camera
        self.name = name
        self.number = PARAM[name]
        self.unit = _UNITS.get(name, "")
        self.doc = PARAM_DOC[name]

    @property
    def supported(self):
        return self._camera._m.IsParamSupported(self._camera.handle, self.number) == 0

    @property
    def value(self):
        return self._camera._get(self.number)

    @value.setter
    def value(self, v):
        self._camera._set(self.number, v)

    @property
    def limits(self):
        """(minimum, maximum) the camera reported at open."""
        cam = self._camera
        low, high = _lib.u32(), _lib.u32()
        cam._check(cam._m.GetParamMin(ctypes.byref(cam._blob), self.number, ctypes.byref(low)), "Orlo_GetParamMin")
        cam._check(cam._m.GetParamMax(ctypes.byref(cam._blob), self.number, ctypes.byref(high)), "Orlo_GetParamMax")
        return low.value, high.value

    @property
    def values(self):
        """The listed legal values, or None when the values are a range."""
        cam = self._camera
        if cam._m.IsSparseTable(ctypes.byref(cam._blob), self.number) != 0:
            return None
        room = (_lib.u32 * 64)()
        count = _lib.i32(64)
        cam._check(cam._m.GetParamSparseTable(ctypes.byref(cam._blob), self.number, room, ctypes.byref(count)),
                   "Orlo_GetParamSparseTable")
        return list(room[: count.value])

    def __repr__(self):
        try:
            value = self.value
        except errors.Error as e:
            value = e.name
        return "Param(%s=%s %s)" % (self.name, value, self.unit)


class Params:
    """The camera's parameters by name ("exposure", "roi-width", ...;
    underscores may stand for the dashes)."""

    def __init__(self, camera):
        self._camera = camera

    def __getitem__(self, name):
        key = name.replace("_", "-")
        if key not in PARAM:
            raise KeyError(name)
        return Param(self._camera, key)

    def __iter__(self):
        return iter(PARAM)

    def __len__(self):
        return len(PARAM)

    def keys(self):
        return list(PARAM)

    def __repr__(self):
        return "Params(%s)" % ", ".join(PARAM)


class _Layout:
    __slots__ = ("format", "width", "height", "shape", "dtype", "image_bytes", "buffer_bytes")


class Camera:
    """An open camera. Parameters are properties in units (exposure in
    seconds, exposure_us in microseconds, roi in binned pixels); each change
    is sent to the camera at once, or at the end of a `with cam.settings():`
    block. Close it with close() or a `with` block."""

    def __init__(self, module, handle, serial):
        self._m = module
        self._handle = handle
        self._serial = serial
        self._blob = _lib.Settings()
        self._changes = []  # (number, value) the user set, in order, for reconnect()
        self._batch = 0
        self._stream = None
        self._lost = False
        self._closed = False
        self._lock = threading.RLock()
        self._load_identity()

    def _load_identity(self):
        check(self._m.ReadSettingsFromCam(self._handle, ctypes.byref(self._blob)), "Orlo_ReadSettingsFromCam")
        self._model = _lib.record_word(self._blob, _lib.RECORD_WORD_MODEL)
        self._colour = bool(_read_info(self._m, self._handle, "InfoIsColour"))
        self._bits = _read_info(self._m, self._handle, "InfoBitDepth")
        self._sensor = (_read_info(self._m, self._handle, "InfoMaxWidth"),
                        _read_info(self._m, self._handle, "InfoMaxHeight"))

    # -- identity ---------------------------------------------------------
    handle = property(lambda self: self._handle, doc="The module's handle of the camera (0 once closed).")
    serial = property(lambda self: self._serial)
    model = property(lambda self: self._model)
    colour = property(lambda self: self._colour)
    bits = property(lambda self: self._bits, doc="Significant bits per sample of the sensor.")
    sensor = property(lambda self: self._sensor, doc="(width, height) of the sensor.")
    closed = property(lambda self: self._closed)
    lost = property(lambda self: self._lost, doc="True once the camera went away; reconnect() finds it again.")

    @property
    def width(self):
        """Width of a delivered image (the region divided by the binning)."""
        return self._info("InfoImageWidth")

    @property
    def height(self):
        return self._info("InfoImageHeight")

    def __repr__(self):
        state = "closed" if self._closed else ("lost" if self._lost else "open")
        return "Camera(serial=%d, model=%d, %s)" % (self._serial, self._model, state)

    # -- calls with the camera's failure handling ---------------------------
    def _alive(self):
        if self._closed:
            raise errors.InvalidHandleError("the camera is closed", code=RESULT["Orlo_ErrInvalidHandle"])
        if self._lost:
            raise errors.CameraLostError("camera %d was lost; reconnect() finds it again" % self._serial)

    def _attached(self):
        """Whether the camera's serial is still attached (a new listing)."""
        with _lib.table_lock:
            try:
                _refuse_listing_beside_streams(keep=self)
            except errors.BusyError:
                return True  # cannot tell without disturbing other streams
            return any(e.serialNumber == self._serial for e in _list_entries(self._m))

    def _check(self, result, call):
        if result == 0:
            return
        if result in _LOSS_HINTS and not self._closed and not self._attached():
            self._lost = True
            raise errors.CameraLostError("camera %d is no longer attached (%s: %s)"
                                         % (self._serial, call, errors.NAMES.get(result, result)),
                                         code=result, call=call)
        raise errors.error_for(result, call)

    def _info(self, key):
        self._alive()
        value = _lib.u32()
        self._check(self._m.GetInfo(self._handle, INFO[key], ctypes.byref(value)), "Orlo_GetInfo")
        return value.value

    def _get(self, number):
        self._alive()
        value = _lib.u32()
        self._check(self._m.GetParam(ctypes.byref(self._blob), number, ctypes.byref(value)), "Orlo_GetParam")
        return value.value

    def _stored(self, number):
        """The blob's value even where the parameter does not apply to the
        camera (the module answers Orlo_ErrNotSupported with the value)."""
        self._alive()
        value = _lib.u32()
        result = self._m.GetParam(ctypes.byref(self._blob), number, ctypes.byref(value))
        if result not in (0, RESULT["Orlo_ErrNotSupported"]):
            self._check(result, "Orlo_GetParam")
        return value.value

    def _set(self, number, value):
        self._alive()
        value = int(value)
        if not 0 <= value <= 0xFFFFFFFF:
            raise ValueError("%d does not fit a parameter (0 .. 4294967295)" % value)
        name = next(short for short, n in PARAM.items() if n == number)
        if self._stream is not None and name in _GEOMETRY:
            raise errors.BusyError("%s cannot change while a stream runs (stop it first)" % name,
                                   code=RESULT["Orlo_ErrBusy"], call="Orlo_SetParam")
        self._check(self._m.SetParam(ctypes.byref(self._blob), number, value), "Orlo_SetParam")
        self._changes = [(n, v) for n, v in self._changes if n != number] + [(number, value)]
        if self._batch == 0:
            self._send()

    def _send(self):
        if self._stream is not None:
            self._stream._queue_settings(self._blob)
            return
        self._check(self._m.SendSettingsToCam(self._handle, ctypes.byref(self._blob)), "Orlo_SendSettingsToCam")

    @contextlib.contextmanager
    def settings(self):
        """Changes made in the block are sent once, when it ends without an
        exception (an exception discards them: the camera's settings are read
        back)."""
        self._alive()
        self._batch += 1
        try:
            yield self
        except BaseException:
            self._batch -= 1
            if self._batch == 0:
                self._m.ReadSettingsFromCam(self._handle, ctypes.byref(self._blob))
            raise
        self._batch -= 1
        if self._batch == 0:
            self._send()

    # -- parameters in units ------------------------------------------------
    @property
    def params(self):
        return Params(self)

    @property
    def exposure_us(self):
        return self._get(PARAM["exposure"])

    @exposure_us.setter
    def exposure_us(self, value):
        self._set(PARAM["exposure"], round(value))

    @property
    def exposure(self):
        """Exposure in seconds."""
        return self.exposure_us * 1e-6

    @exposure.setter
    def exposure(self, seconds):
        self.exposure_us = round(float(seconds) * 1e6)

    @property
    def binning(self):
        return self._get(PARAM["binning"])

    @binning.setter
    def binning(self, value):
        self._set(PARAM["binning"], value)

    @property
    def roi(self):
        """(x, y, width, height) of the region, in binned pixels."""
        return tuple(self._get(PARAM[k]) for k in ("roi-x", "roi-y", "roi-width", "roi-height"))

    @roi.setter
    def roi(self, region):
        x, y, w, h = (int(v) for v in region)
        # The size first, then the offsets: an offset is limited by the size.
        with self.settings():
            self._set(PARAM["roi-width"], w)
            self._set(PARAM["roi-height"], h)
            self._set(PARAM["roi-x"], x)
            self._set(PARAM["roi-y"], y)

    @property
    def format(self):
        """Name of the delivered format ("rgb24", "mono16", "bayer8", ...)."""
        if self._get(PARAM["convert"]):
            return _formats.NAME.get(self._get(PARAM["output-format"]))
        return _formats.NAME.get(self._get(PARAM["camera-format"]))

    @format.setter
    def format(self, fmt):
        code = _formats.code_of(fmt)
        with self.settings():
            self._set(PARAM["camera-format"], _formats.transfer_format(code, self._colour))
            convert = code not in _formats.TRANSFER
            self._set(PARAM["convert"], 1 if convert else 0)
            if convert:
                self._set(PARAM["output-format"], code)

    @property
    def trigger_mode(self):
        """"free" (free running) or "software" (each frame waits for trigger())."""
        mode = self._get(PARAM["trigger-mode"])
        return next((k for k, v in TRIGGER_MODES.items() if v == mode), mode)

    @trigger_mode.setter
    def trigger_mode(self, mode):
        self._set(PARAM["trigger-mode"], TRIGGER_MODES[mode] if isinstance(mode, str) else mode)

    @property
    def white_balance_gains(self):
        """(red, green, blue) factors: wb-gain41, wb-gain4344, wb-gain42."""
        return tuple(self._get(PARAM[k]) / 1000.0 for k in ("wb-gain41", "wb-gain4344", "wb-gain42"))

    def frame_period(self):
        """Seconds between two frames of a free-running stream: the longer of
        the format's frame time and the exposure (None when unknown)."""
        rate = _lib.record_float(self._blob, _lib.RECORD_WORD_FORMAT_RATE)
        period = 1.0 / rate if rate > 0 else 0.0
        period = max(period, self.exposure)
        return period or None

    # -- frames -------------------------------------------------------------
    def _layout(self):
        convert = self._get(PARAM["convert"])
        camera_format = self._get(PARAM["camera-format"])
        code = self._get(PARAM["output-format"]) if convert else camera_format
        lay = _Layout()
        lay.format = code
        lay.width, lay.height = self.width, self.height
        lay.shape, lay.dtype = _formats.shape_of(code, lay.width, lay.height)
        lay.image_bytes = lay.width * lay.height * _formats.bytes_per_pixel(code)
        need = max(lay.image_bytes, self._info("InfoImageBytes"), self._info("InfoRawImageBytes"))
        if convert and camera_format in (1, 3, 5):
            need = max(need, lay.width * lay.height * 2)
        if self._stored(PARAM["capture-mode"]) == 2:
            factor = self._stored(PARAM["scale-factor"])
            need = max(need, factor * factor * lay.width * lay.height * 3)
        lay.buffer_bytes = need
        return lay

    def grab(self, out=None):
        """One frame as an ndarray (H x W, H x W x 3 or H x W x 4; uint8 or
        uint16), written by the module straight into the array's memory. out,
        when given, must be a writeable C-contiguous array of the frame's shape
        and dtype (and is returned)."""
        with self._lock:
            self._alive()
            lay = self._layout()
            if out is None:
                raw = np.empty(lay.buffer_bytes, np.uint8)
                target = raw[: lay.image_bytes].view(lay.dtype).reshape(lay.shape)
                address, room = raw.ctypes.data, raw.nbytes
            else:
                if not isinstance(out, np.ndarray):
                    raise TypeError("out must be a NumPy array")
                if out.shape != lay.shape or out.dtype != lay.dtype:
                    raise ValueError("out is %s %s; this camera's frames are %s %s"
                                     % (out.shape, out.dtype, lay.shape, lay.dtype))
                if not (out.flags.c_contiguous and out.flags.writeable):
                    raise ValueError("out must be writeable and C-contiguous")
                if out.nbytes < lay.buffer_bytes:
                    raise errors.BufferTooSmallError(
                        "a capture in this mode needs %d bytes, out has %d" % (lay.buffer_bytes, out.nbytes),
                        code=RESULT["Orlo_ErrBufferTooSmall"], call="Orlo_GrabFrame")
                target = out
                address, room = out.ctypes.data, out.nbytes
            frame = _lib.Frame()
            frame.buffer = address
            frame.bufferSize = room
            self._check(self._m.GrabFrame(self._handle, ctypes.byref(frame)), "Orlo_GrabFrame")
            if (frame.format, frame.width, frame.height) != (lay.format, lay.width, lay.height):
                raise errors.FrameFailedError(
                    "the camera delivered %dx%d %s, not the %dx%d %s planned"
                    % (frame.width, frame.height, _formats.NAME.get(frame.format), lay.width, lay.height,
                       _formats.NAME.get(lay.format)), code=RESULT["Orlo_ErrFrameFailed"], call="Orlo_GrabFrame")
            return target

    def stream(self, buffers=4, policy="every", callback=None, timeout=None, count=None):
        """A stream of frames through the module's queue (see orlo.Stream):
        use it as a context manager, then iterate it (or take(n)); with
        callback, fn(frame) runs on a thread of the package for every frame."""
        from ._stream import Stream

        self._alive()
        return Stream(self, buffers=buffers, policy=policy, callback=callback, timeout=timeout, count=count)

    def astream(self, buffers=4, policy="newest", count=None, timeout=None):
        """The stream as an asynchronous iterator: `async for frame in cam.astream():`."""
        from ._stream import astream

        self._alive()
        return astream(self, buffers=buffers, policy=policy, count=count, timeout=timeout)

    def trigger(self):
        """Releases one frame of a software-triggered stream."""
        self._alive()
        self._check(self._m.Trigger(self._handle), "Orlo_Trigger")

    # -- one-shot adjustments -----------------------------------------------
    def _one_shot(self, fn, call, region):
        with self._lock:
            self._alive()
            if self._stream is not None:
                raise errors.BusyError("%s needs the camera idle (stop the stream first)" % call,
                                       code=RESULT["Orlo_ErrBusy"], call=call)
            x, y, w, h = region if region is not None else (0, 0, 0, 0)
            result = fn(ctypes.byref(self._blob), x, y, w, h)
            if result == RESULT["Orlo_ErrFrameFailed"]:
                # The camera could not measure; what it did read back is in
                # the settings, the rest is as it was.
                raise errors.FrameFailedError(
                    "%s: the camera could not measure (Orlo_ErrFrameFailed); values it did read back are kept"
                    % call, code=result, call=call)
            self._check(result, call)
            self._send()

    def autoexpose(self, region=None):
        """One-shot auto-exposure over region (x, y, w, h in sensor pixels;
        None for the whole region of interest); the exposure found is kept."""
        self._one_shot(self._m.AutoExpose, "Orlo_AutoExpose", region)

    def white_balance(self, region=None):
        """One-shot white balance over region, as autoexpose()."""
        self._one_shot(self._m.WhiteBalance, "Orlo_WhiteBalance", region)

    def bayer_to_rgb(self, raw, format="rgb24"):  # noqa: A002
        """Converts a raw colour-filter frame this camera took (bayer8 or
        bayer16, H x W) with the vendor library's conversion."""
        from ._bayer import module_bayer_to_rgb

        self._alive()
        return module_bayer_to_rgb(self, raw, format)

    # -- hot plug -----------------------------------------------------------
    def reconnect(self):
        """Finds the camera again by serial number after it was lost (or
        closed), opens it and sends the settings it had."""
        with _lib.table_lock:
            if self._stream is not None:
                self._stream.stop()
            _refuse_listing_beside_streams(keep=self)
            if not self._closed and not self._lost:
                return self
            entries = _list_entries(self._m)
            match = [e for e in entries if e.serialNumber == self._serial]
            if not match:
                raise errors.CameraLostError("camera %d is not attached" % self._serial)
            if self._handle:
                self._m.Abort(self._handle)
                self._m.CloseCamera(self._handle)  # the old handle: gone with the camera, usually
            handle = _lib.u32(0)
            check(self._m.OpenCamera(match[0].cameraNumber, ctypes.byref(handle)), "Orlo_OpenCamera")
            self._handle = handle.value
            self._lost = self._closed = False
            self._load_identity()
            for number, value in self._changes:
                self._m.SetParam(ctypes.byref(self._blob), number, value)
            _open_cameras[self._serial] = self
            self._send()
            return self

    # -- closing ------------------------------------------------------------
    def close(self):
        """Stops the camera's stream, if any, and closes it. Safe to call twice."""
        with _lib.table_lock:
            if self._closed:
                return
            if self._stream is not None:
                with contextlib.suppress(errors.Error):
                    self._stream.stop()
            self._m.Abort(self._handle)
            self._m.CloseCamera(self._handle)
            self._closed = True
            self._handle = 0
            if _open_cameras.get(self._serial) is self:
                del _open_cameras[self._serial]

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False
