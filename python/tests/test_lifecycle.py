"""Opening and closing many times, finding the module, and orlo.sim's own
controls."""
import ctypes
import os
import subprocess
import sys
import threading
import time

import pytest

import orlo
from orlo import sim

from conftest import SMALL

HERE = os.path.dirname(os.path.abspath(__file__))


def rss_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def os_threads():
    return len(os.listdir("/proc/self/task"))


def settle(count_now, baseline, limit=10.0):
    """The module's workers end by themselves, a moment after their last job."""
    end = time.monotonic() + limit
    while count_now() > baseline and time.monotonic() < end:
        time.sleep(0.01)
    return count_now()


def test_open_close_a_thousand_times(small):
    def cycle(n):
        for _ in range(n):
            with orlo.open(0) as cam:
                assert cam.serial == 48501

    cycle(1000)  # the allocator's own growth settles first
    with orlo.open(0) as cam:  # one stream, so that workers have lived too
        with cam.stream() as s:
            list(s.take(3))
    threads = settle(os_threads, 1)
    python_threads = threading.active_count()
    memory = rss_bytes()
    cycle(1000)
    assert settle(os_threads, threads) <= threads
    assert threading.active_count() == python_threads
    grown = rss_bytes() - memory
    assert grown < 2 * 1024 * 1024, "1,000 opens grew memory by %d bytes" % grown


def test_the_module_not_found_says_where_it_looked(tmp_path):
    code = "import orlo\ntry:\n    orlo.cameras()\nexcept orlo.LibraryNotFoundError as e:\n    print(e)\n"
    env = dict(os.environ, ORLO_LIBRARY=str(tmp_path / "no_such_liborlo.so"), PYTHONPATH=os.path.dirname(HERE))
    run = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True, timeout=60,
                         cwd=str(tmp_path))
    assert run.returncode == 0, run.stderr
    assert "cannot find the Orlo module" in run.stdout
    assert "ORLO_LIBRARY: " + str(tmp_path / "no_such_liborlo.so") in run.stdout


def test_the_module_is_found_without_orlo_library(tmp_path):
    # From the build tree beside this checkout.
    env = {k: v for k, v in os.environ.items() if k != "ORLO_LIBRARY"}
    env["PYTHONPATH"] = os.path.dirname(HERE)
    run = subprocess.run([sys.executable, "-c", "import orlo; print(orlo.library_path()); print(orlo.cameras())"],
                         env=env, capture_output=True, text=True, timeout=60, cwd=str(tmp_path))
    assert run.returncode == 0, run.stderr
    assert "48501" in run.stdout and "13901" in run.stdout


def test_sim_controls(small):
    with orlo.open(0) as cam:
        sim.log_clear()
        cam.grab()
        calls = sim.log()
        assert calls and all(c.args[0] == cam.handle for c in calls if c.ordinal in (271, 277))
        assert sim.ordinals()[-1] == 271
        before = sim.frame_counter(cam)
        cam.grab()
        assert sim.frame_counter(cam) > before
        assert sim.stream_state(cam) == 0
        sim.set_property(cam, 20, 5.0)
        assert sim.get_property(cam, 20) == 5.0
        with pytest.raises(KeyError):
            sim.get_property(cam, 9999)
    with pytest.raises(ValueError):
        sim.set_cameras("model=485,bogus=1")
    with pytest.raises(KeyError):
        sim.set_timing("slow")
    sim.set_cameras(sim.camera(139, 777, width=64, height=48), sim.camera(485, 778, width=64, height=48, pattern=9))
    assert [(c.serial, c.colour) for c in orlo.cameras()] == [(777, False), (778, True)]
    sim.set_cameras()
    assert orlo.cameras() == []
    sim.reset()
    assert [c.serial for c in orlo.cameras()] == [48501, 13901]
    assert SMALL  # the fixture's cameras were replaced above


def test_the_call_log_record_matches_the_simulators_header():
    # The record is copied by the simulated library into the package's
    # array: a field added on one side only would write past it.
    header = os.path.join(HERE, "..", "..", "simcam", "vendorcam_sim.h")
    with open(header, encoding="utf-8") as f:
        text = f.read()
    body = text[text.index("typedef struct vendorcam_sim_call {"):]
    body = body[body.index("{") + 1:body.index("}")]
    import re

    fields = re.findall(r"^\s*(u?int\d+_t|float)\s+(\w+)(?:\[(\d+)\])?;", body, re.M)
    sizes = {"uint32_t": 4, "int32_t": 4, "uint64_t": 8, "float": 4}
    assert [name for _, name, _ in fields] == [name for name, _ in sim._SimCall._fields_]
    for (kind, name, count), (_, ctype) in zip(fields, sim._SimCall._fields_):
        assert ctypes.sizeof(ctype) == sizes[kind] * int(count or 1), name
