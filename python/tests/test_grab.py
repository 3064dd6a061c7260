"""grab(): the shape and dtype of every output format, the bytes orlocam
writes for the same frame, and the module writing into the caller's array."""
import os
import subprocess

import numpy as np
import pytest

import orlo
from orlo import sim

from conftest import SMALL_COLOUR, SMALL_MONO, orlocam_path

# format: (camera, shape, dtype) at 320 x 240.
FORMATS = {
    "raw8": (SMALL_COLOUR, (240, 320), np.uint8),
    "raw16": (SMALL_COLOUR, (240, 320), np.uint16),
    "mono8": (SMALL_MONO, (240, 320), np.uint8),
    "mono16": (SMALL_MONO, (240, 320), np.uint16),
    "bayer8": (SMALL_COLOUR, (240, 320), np.uint8),
    "bayer16": (SMALL_COLOUR, (240, 320), np.uint16),
    "rgb24": (SMALL_COLOUR, (240, 320, 3), np.uint8),
    "rgb48": (SMALL_COLOUR, (240, 320, 3), np.uint16),
    "rgba32": (SMALL_COLOUR, (240, 320, 4), np.uint8),
    "rgb24-finished": (SMALL_COLOUR, (240, 320, 3), np.uint8),
}


def test_the_table_covers_every_format():
    assert set(FORMATS) == {short for _, _, short, _ in orlo._api.FORMATS}


def orlocam_bytes(tmp_path, description, fmt):
    out = tmp_path / ("frame-%s.raw" % fmt)
    env = dict(os.environ, VENDORCAM_SIM=description.replace("pattern", "timing=fast,pattern"))
    run = subprocess.run([orlocam_path(), "grab", "1", "--format", fmt, "-o", str(out)], env=env,
                         capture_output=True, text=True, timeout=60)
    assert run.returncode == 0, run.stderr
    return out.read_bytes()


@pytest.mark.parametrize("fmt", sorted(FORMATS))
def test_every_format_against_orlocam(tmp_path, fmt):
    description, shape, dtype = FORMATS[fmt]
    expected = orlocam_bytes(tmp_path, description, fmt)
    sim.set_cameras(description)
    with orlo.open(0) as cam:
        cam.format = fmt
        assert cam.format == fmt
        img = cam.grab()
    assert img.shape == shape
    assert img.dtype == dtype
    assert img.flags.c_contiguous
    assert img.tobytes() == expected
    assert img.any(), "the frame is empty"


@pytest.mark.parametrize("fmt", ["bayer8", "mono16", "rgb24", "rgba32"])
def test_grab_writes_into_out(colour, mono, fmt):
    cam = mono if fmt.startswith("mono") else colour
    cam.format = fmt
    shape, dtype = FORMATS[fmt][1:]
    out = np.full(shape, 0xAB, dtype)
    got = cam.grab(out=out)
    assert got is out
    assert (out != 0xAB).any()
    again = cam.grab(out=out)
    assert again is out


@pytest.mark.parametrize("fmt", ["bayer8", "raw16"])
def test_the_vendor_capture_writes_straight_into_the_array(colour, fmt):
    # Formats that need no conversion are captured into the host's buffer
    # itself: the capture call's buffer argument is the array's address.
    colour.format = fmt
    out = np.zeros(FORMATS[fmt][1], FORMATS[fmt][2])
    sim.log_clear()
    colour.grab(out=out)
    captures = [c for c in sim.log() if c.ordinal == 277 and c.args[1] == 1]
    assert captures and captures[-1].args[2] == out.ctypes.data
    plain = colour.grab()
    captures = [c for c in sim.log() if c.ordinal == 277 and c.args[1] == 1]
    base = plain if plain.base is None else plain.base
    assert captures[-1].args[2] == np.asarray(base).ctypes.data


@pytest.mark.parametrize("bad,why", [
    (np.zeros((240, 320), np.uint16), "dtype"),
    (np.zeros((240, 321, 3), np.uint8), "shape"),
    (np.zeros((240, 320, 3), np.uint8)[:, ::-1], "layout"),
    ("not an array", "type"),
])
def test_unfit_out_is_refused_before_any_capture(colour, bad, why):
    colour.format = "rgb24"
    sim.log_clear()
    with pytest.raises((ValueError, TypeError)):
        colour.grab(out=bad)
    assert 277 not in sim.ordinals(), why


def test_region_and_binning_shape_the_frame(colour):
    colour.format = "rgb24"
    colour.roi = (0, 0, 160, 120)
    assert colour.roi[2:] == (160, 120)
    assert colour.grab().shape == (120, 160, 3)
    colour.binning = 2
    assert colour.grab().shape == (colour.height, colour.width, 3)
    assert colour.width == 80 and 0 < colour.height <= 60  # the module realigns the region to the binning


def test_parameters_with_units_and_limits(colour):
    colour.exposure = 20e-3
    assert colour.exposure_us == 20000
    assert colour.params["exposure"].value == 20000
    low, high = colour.params["exposure"].limits
    assert low < 20000 < high
    assert colour.params["exposure"].unit == "µs"
    assert colour.params["binning"].values == [1, 2, 4]
    assert colour.params["exposure"].values is None
    assert colour.params["roi_width"].name == "roi-width"
    with pytest.raises(KeyError):
        colour.params["no-such"]


def test_each_change_is_sent_and_a_block_sends_once(colour):
    sim.log_clear()
    colour.exposure_us = 10000
    colour.exposure_us = 11000
    singles = sim.ordinals().count(256)
    assert singles >= 2 and sim.get_property(colour, 20) == pytest.approx(11.0)
    sim.log_clear()
    with colour.settings():
        colour.exposure_us = 12000
        colour.exposure_us = 13000
        assert sim.ordinals() == []  # nothing sent inside the block
    assert sim.ordinals().count(256) == singles // 2
    assert sim.get_property(colour, 20) == pytest.approx(13.0)


def test_a_failing_block_sends_nothing(colour):
    before = colour.exposure_us
    sim.log_clear()
    with pytest.raises(RuntimeError):
        with colour.settings():
            colour.exposure_us = before + 1000
            raise RuntimeError("changed my mind")
    assert sim.ordinals() == []
    assert colour.exposure_us == before


def test_cameras_lists_the_attached_ones(small):
    found = orlo.cameras()
    assert [(c.serial, c.model, c.width, c.height, c.colour) for c in found] == [
        (48501, 485, 320, 240, True), (13901, 139, 320, 240, False)]
    with orlo.open(serial=13901) as cam:
        assert cam.serial == 13901 and not cam.colour
        assert [c.serial for c in orlo.cameras()] == [48501, 13901]
    with pytest.raises(orlo.CameraLostError):
        orlo.open(serial=7)
    with pytest.raises(IndexError):
        orlo.open(5)


def test_one_shot_adjustments(colour):
    colour.format = "rgb24"
    colour.autoexpose()
    colour.white_balance(region=(0, 0, 160, 120))
    red, green, blue = colour.white_balance_gains
    assert green == pytest.approx(1.0) and (red, blue) != (1.0, 1.0)
    assert colour.grab().shape == (240, 320, 3)


def test_bayer_to_rgb(colour):
    colour.format = "bayer8"
    raw = colour.grab()
    by_module = colour.bayer_to_rgb(raw)
    assert by_module.shape == (240, 320, 3) and by_module.dtype == np.uint8
    ours = orlo.bayer_to_rgb(raw, pattern="rggb")
    assert ours.shape == (240, 320, 3) and ours.dtype == np.uint8
    # Flat grey in, the same grey out; each colour site keeps its own sample.
    flat = np.full((4, 6), 100, np.uint16)
    assert (orlo.bayer_to_rgb(flat) == 100).all()
    tile = np.array([[10, 20], [30, 40]], np.uint8)
    rgb = orlo.bayer_to_rgb(np.tile(tile, (2, 2)), pattern="rggb")
    assert tuple(rgb[0, 0]) == (10, 25, 40)
    assert rgb[1, 1, 2] == 40 and rgb[0, 0, 0] == 10
    for bad in (np.zeros((3, 4), np.uint8), np.zeros((4, 4, 3), np.uint8), np.zeros((4, 4), np.float32)):
        with pytest.raises(ValueError):
            orlo.bayer_to_rgb(bad)
    with pytest.raises(ValueError):
        orlo.bayer_to_rgb(flat, pattern="rgbg")
