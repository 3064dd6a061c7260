"""Bayer-to-RGB: a bilinear demosaic in NumPy for any raw colour-filter
frame, and the vendor library's conversion through the module for a frame a
camera took."""
import ctypes

import numpy as np

from . import _formats, _lib, errors

# Where red and blue sit in the 2 x 2 tile: (row, column) of each.
_PATTERNS = {
    "rggb": ((0, 0), (1, 1)),
    "bggr": ((1, 1), (0, 0)),
    "grbg": ((0, 1), (1, 0)),
    "gbrg": ((1, 0), (0, 1)),
}


def _spread(plane, mask):
    """Fills the pixels outside mask by the mean of the known neighbours in
    the 3 x 3 window (bilinear interpolation on a Bayer grid)."""
    values = np.where(mask, plane, 0.0)
    weights = mask.astype(np.float64)
    pv = np.pad(values, 1, mode="reflect")
    pw = np.pad(weights, 1, mode="reflect")
    h, w = plane.shape
    total = np.zeros((h, w))
    count = np.zeros((h, w))
    for dy in (0, 1, 2):
        for dx in (0, 1, 2):
            total += pv[dy:dy + h, dx:dx + w]
            count += pw[dy:dy + h, dx:dx + w]
    return np.where(mask, plane, total / np.maximum(count, 1))


def bayer_to_rgb(raw, pattern="rggb"):
    """An H x W x 3 image of the raw colour-filter frame (uint8 or uint16,
    even width and height) in the frame's dtype; pattern is the arrangement
    of the frame's top-left 2 x 2 tile ("rggb", "bggr", "grbg", "gbrg")."""
    raw = np.asarray(raw)
    if raw.ndim != 2:
        raise ValueError("raw must be one plane (H x W), not %s" % (raw.shape,))
    if raw.dtype not in (np.uint8, np.uint16):
        raise ValueError("raw must be uint8 or uint16, not %s" % raw.dtype)
    key = pattern.lower()
    if key not in _PATTERNS:
        raise ValueError("unknown pattern %r (one of %s)" % (pattern, ", ".join(_PATTERNS)))
    h, w = raw.shape
    if h < 2 or w < 2 or h % 2 or w % 2:
        raise ValueError("a Bayer frame has an even width and height of at least 2, not %dx%d" % (w, h))
    (ry, rx), (by, bx) = _PATTERNS[key]
    rows, cols = np.indices((h, w))
    red = (rows % 2 == ry) & (cols % 2 == rx)
    blue = (rows % 2 == by) & (cols % 2 == bx)
    green = ~(red | blue)
    plane = raw.astype(np.float64)
    out = np.stack([_spread(plane, red), _spread(plane, green), _spread(plane, blue)], axis=-1)
    return np.clip(np.rint(out), 0, np.iinfo(raw.dtype).max).astype(raw.dtype)


def module_bayer_to_rgb(camera, raw, fmt):
    raw = np.ascontiguousarray(raw)
    if raw.ndim != 2 or raw.dtype not in (np.uint8, np.dtype("<u2")):
        raise ValueError("raw must be a bayer8 (uint8) or bayer16 (uint16) frame, H x W")
    code = _formats.code_of(fmt)
    h, w = raw.shape
    source = _lib.Frame()
    source.buffer = raw.ctypes.data
    source.bufferSize = source.size = raw.nbytes
    source.format = _formats.IDENT["Orlo_FormatBayer8" if raw.dtype == np.uint8 else "Orlo_FormatBayer16"]
    source.width, source.height = w, h
    source.bits = 8 if raw.dtype == np.uint8 else camera.bits
    source.camera = camera.handle
    shape, dtype = _formats.shape_of(code, w, h)
    out = np.zeros(shape, dtype)
    dest = _lib.Frame()
    dest.buffer = out.ctypes.data
    dest.bufferSize = out.nbytes
    dest.format = code
    dest.width, dest.height = w, h
    result = camera._m.BayerToRgb(0, ctypes.byref(source), ctypes.byref(dest))
    if result != 0:
        raise errors.error_for(result, "Orlo_BayerToRgb")
    return out
