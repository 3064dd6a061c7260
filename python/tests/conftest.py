"""Every test starts from a fresh simulator in fast timing, with no camera
open and no camera table, and leaves it so."""
import os
import sys

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))  # the package of this checkout, not an installed one

import orlo  # noqa: E402
from orlo import sim  # noqa: E402

SMALL_COLOUR = sim.camera(485, 48501, width=320, height=240, pattern=8)
SMALL_MONO = sim.camera(139, 13901, width=320, height=240, pattern=0)
SMALL = SMALL_COLOUR + ";" + SMALL_MONO


@pytest.fixture(autouse=True)
def fresh_sim():
    orlo.shutdown()
    sim.set_timing("fast")
    sim.reset()
    yield
    orlo.shutdown()
    sim.set_timing("fast")
    sim.reset()


@pytest.fixture
def small():
    """The two cameras at 320 x 240: camera 0 colour, camera 1 monochrome."""
    sim.set_cameras(SMALL)
    return SMALL


@pytest.fixture
def colour(small):
    with orlo.open(serial=48501) as cam:
        yield cam


@pytest.fixture
def mono(small):
    with orlo.open(serial=13901) as cam:
        yield cam


def orlocam_path():
    path = os.environ.get("ORLOCAM")
    if path:
        return path
    return os.path.join(os.path.dirname(orlo.library_path()), "orlocam")
