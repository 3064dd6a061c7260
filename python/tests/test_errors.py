"""Result codes as exceptions: the class of each code, and the codes the
module really answers reaching the caller as their exceptions."""
import numpy as np
import pytest

import orlo
from orlo import _api, errors, sim


@pytest.mark.parametrize("ident,code", [(i, c) for i, c, _ in _api.RESULTS if c != 0])
def test_every_result_code_has_its_exception(ident, code):
    cls = getattr(orlo, ident[len("Orlo_Err"):] + "Error")
    e = errors.error_for(code, "Orlo_Something")
    assert type(e) is cls
    assert isinstance(e, orlo.Error)
    assert (e.code, e.name) == (code, ident)
    assert ident in str(e) and "Orlo_Something" in str(e)
    with pytest.raises(cls):
        errors.check(code)


def test_success_raises_nothing_and_unknown_numbers_stay_errors():
    errors.check(0)
    e = errors.error_for(4711)
    assert type(e) is orlo.Error and e.code == 4711 and e.name == "vendor error 4711"


def test_timeouts_are_pythons_too():
    assert issubclass(orlo.TimeoutError, TimeoutError)
    assert issubclass(orlo.TimeoutError, orlo.Error)
    assert issubclass(orlo.OverflowError, orlo.Error)
    assert issubclass(orlo.CameraLostError, orlo.Error)


@pytest.mark.parametrize("vendor_error,cls", [
    (16, orlo.BadSettingsError),
    (17, orlo.OpenVendor17Error),
    (18, orlo.OpenVendor18Error),
    (5, orlo.OpenFailedError),
])
def test_failed_opens(small, vendor_error, cls):
    sim.fail(150, "once", 1, vendor_error)
    with pytest.raises(cls):
        orlo.open(0)
    with orlo.open(0) as cam:  # the fault was once
        assert cam.serial == 48501


# Vendor faults under a grab of an idle camera, and what the caller gets:
# (format, ordinal failing from its k-th call on, exception). The grab's calls: 256 (exposure
# down), 255, 189, 271 (start), 256 (exposure back), 277 (two frames
# flushed), 277 (the frame), conversion, 271 (stop).
GRAB_FAULTS = [
    ("bayer8", 271, 1, orlo.StreamFailedError),  # the stream does not start
    ("bayer8", 277, 2, orlo.TimeoutError),       # the capture fails
    ("rgb24", 162, 1, orlo.FrameFailedError),    # the conversion fails
    ("mono8", 256, 2, orlo.BadSettingsError),    # the exposure is not set back
]


@pytest.mark.parametrize("fmt,ordinal,k,cls", GRAB_FAULTS)
def test_grab_failures(colour, fmt, ordinal, k, cls):
    colour.format = fmt
    sim.fail(ordinal, "from", k)
    with pytest.raises(cls) as raised:
        colour.grab()
    assert raised.value.call == "Orlo_GrabFrame"
    assert not colour.lost
    sim.clear_faults()
    assert colour.grab().shape[:2] == (240, 320)


def test_refusals_of_an_open_camera(colour):
    with pytest.raises(orlo.InvalidStateError):
        colour.trigger()  # free running
    with pytest.raises(orlo.NotSupportedError):
        colour.params["trigger-mode"].value = 3
    with pytest.raises(ValueError):
        colour.grab(out=np.zeros((10, 10), np.uint8))
    sim.block_captures(True)
    sim.release_captures(1)  # the stream start's flush passes; the first frame waits
    with colour.stream(buffers=2) as s:
        try:
            assert sim.wait_blocked(1)
            with pytest.raises(orlo.BusyError) as raised:
                colour.grab()  # the module's refusal: frames are queued
            assert raised.value.call == "Orlo_GrabFrame"
        finally:
            sim.block_captures(False)
    with colour.stream(buffers=2) as s:
        next(iter(s))
        with pytest.raises(orlo.BusyError):
            colour.binning = 2
        with pytest.raises(orlo.BusyError):
            colour.autoexpose()


@pytest.mark.parametrize("method,ordinal,prop", [
    ("autoexpose", 207, None),     # the one-shot run
    ("white_balance", 210, None),
    ("autoexpose", 194, 20),       # the read-back of what the camera settled on
    ("white_balance", 194, 43),
])
def test_a_measurement_the_camera_cannot_make_is_an_error(colour, method, ordinal, prop):
    sim.fail(ordinal, "always", prop=prop)
    try:
        with pytest.raises(orlo.FrameFailedError) as raised:
            getattr(colour, method)()
    finally:
        sim.clear_faults()
    assert "could not measure" in str(raised.value)
    assert raised.value.call in ("Orlo_AutoExpose", "Orlo_WhiteBalance")


def test_closed_camera_is_an_invalid_handle(small):
    cam = orlo.open(0)
    cam.close()
    cam.close()
    with pytest.raises(orlo.InvalidHandleError):
        cam.grab()
