"""Image formats: names and codes from the module's list, and the NumPy
shape and dtype of an image in each."""
import numpy as np

from . import _api

CODE = {short: code for _, code, short, _ in _api.FORMATS}
NAME = {code: short for _, code, short, _ in _api.FORMATS}
IDENT = {ident: code for ident, code, _, _ in _api.FORMATS}

# (channels, dtype) of each format by its identifier; a format added to the
# module's list must be added here too (the tests check that every one is).
_LAYOUT_BY_IDENT = {
    "Orlo_FormatRaw8": (1, np.uint8),
    "Orlo_FormatRaw16": (1, np.dtype("<u2")),
    "Orlo_FormatMono8": (1, np.uint8),
    "Orlo_FormatMono16": (1, np.dtype("<u2")),
    "Orlo_FormatBayer8": (1, np.uint8),
    "Orlo_FormatBayer16": (1, np.dtype("<u2")),
    "Orlo_FormatRgb24": (3, np.uint8),
    "Orlo_FormatRgb48": (3, np.dtype("<u2")),
    "Orlo_FormatRgba32": (4, np.uint8),
    "Orlo_FormatRgb24Finished": (3, np.uint8),
}
LAYOUT = {IDENT[ident]: layout for ident, layout in _LAYOUT_BY_IDENT.items() if ident in IDENT}

# Formats the camera transfers as they are; the others are conversions.
TRANSFER = {IDENT["Orlo_FormatRaw8"], IDENT["Orlo_FormatRaw16"], IDENT["Orlo_FormatBayer8"], IDENT["Orlo_FormatBayer16"]}
# Conversions made from 16-bit samples.
FROM_DEEP = {IDENT["Orlo_FormatMono16"], IDENT["Orlo_FormatRgb48"]}


def code_of(fmt):
    """A format's code from its name ("rgb24") or its code."""
    if isinstance(fmt, str):
        key = fmt.strip().lower().replace("_", "-")
        if key not in CODE:
            raise ValueError("unknown format %r (one of %s)" % (fmt, ", ".join(CODE)))
        return CODE[key]
    code = int(fmt)
    if code not in NAME:
        raise ValueError("unknown format code %d" % code)
    return code


def bytes_per_pixel(code):
    channels, dtype = LAYOUT.get(code, (1, np.uint8))
    return channels * np.dtype(dtype).itemsize


def shape_of(code, width, height):
    channels, dtype = LAYOUT.get(code, (1, np.uint8))
    shape = (height, width) if channels == 1 else (height, width, channels)
    return shape, np.dtype(dtype)


def transfer_format(code, colour):
    """The camera's transfer format that a capture in format code needs."""
    if code in TRANSFER:
        return code
    deep = code in FROM_DEEP
    if colour:
        return IDENT["Orlo_FormatBayer16"] if deep else IDENT["Orlo_FormatBayer8"]
    return IDENT["Orlo_FormatMono16"] if deep else IDENT["Orlo_FormatMono8"]
