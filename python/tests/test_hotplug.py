"""Hot plug: a camera that goes away raises CameraLostError, and
reconnect() opens it again by serial with the settings it had."""
import pytest

import orlo
from orlo import sim

from conftest import SMALL, SMALL_MONO


def test_a_lost_camera_and_reconnect(colour):
    colour.format = "rgb24"
    colour.exposure_us = 20000
    colour.roi = (0, 0, 160, 120)
    sim.set_cameras(SMALL_MONO)  # the colour camera is unplugged
    with pytest.raises(orlo.CameraLostError):
        colour.grab()
    assert colour.lost
    with pytest.raises(orlo.CameraLostError):
        colour.grab()  # stays lost, without asking the module
    with pytest.raises(orlo.CameraLostError):
        colour.reconnect()  # not back yet
    sim.set_cameras(SMALL)
    assert colour.reconnect() is colour
    assert not colour.lost
    assert (colour.exposure_us, colour.format, colour.roi[2:]) == (20000, "rgb24", (160, 120))
    assert sim.get_property(colour, 20) == pytest.approx(20.0)
    assert colour.grab().shape == (120, 160, 3)


def test_a_camera_lost_during_a_stream(colour):
    with colour.stream(buffers=2) as s:
        it = iter(s)
        next(it)
        sim.set_cameras(SMALL_MONO)
        with pytest.raises(orlo.CameraLostError):
            for _ in range(100):
                next(it)
    assert colour.lost
    sim.set_cameras(SMALL)
    colour.reconnect()
    with colour.stream(buffers=2) as s:
        assert [f.meta.sequence for f in s.take(5)] == list(range(5))


def test_other_cameras_keep_working(small):
    with orlo.open(serial=48501) as colour, orlo.open(serial=13901) as mono:
        sim.set_cameras(SMALL_MONO)
        with pytest.raises(orlo.CameraLostError):
            colour.grab()
        assert mono.grab().shape == (240, 320)
        assert not mono.lost


def test_a_timeout_of_an_attached_camera_is_no_loss(colour):
    sim.fail(277, "from", 2)
    with pytest.raises(orlo.TimeoutError):
        colour.grab()
    assert not colour.lost
