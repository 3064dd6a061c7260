"""Streams: order and counts under both policies, slow consumers, overflow,
buffers given back, frame lifetime, callbacks, threads and the async form."""
import asyncio
import datetime
import gc
import os
import threading
import time

import numpy as np
import pytest

import orlo
from orlo import sim

REAL = sim.camera(485, 48501, width=64, height=48, pattern=8, timing="real", rates=25)
REAL_20FPS = sim.camera(485, 48501, width=64, height=48, pattern=8, timing="real", rates=20)
# A period long enough that a loaded machine's delays stay well inside half of it.
REAL_SLOW = sim.camera(485, 48501, width=64, height=48, pattern=8, timing="real", rates=10)


def rss_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def gaps_match_meta(frames):
    """Each delivered frame's sequence follows the previous by its dropped count + 1."""
    return all(b.sequence - a.sequence == b.dropped + 1 for a, b in zip(frames, frames[1:]))


def test_every_delivers_every_frame_in_order(colour):
    colour.format = "rgb24"
    metas = []
    with colour.stream(buffers=4, policy="every") as s:
        for frame in s.take(200):
            assert frame.array.shape == (240, 320, 3)
            metas.append(frame.meta)
    assert [m.sequence for m in metas] == list(range(200))
    assert (s.stats.delivered, s.stats.late, s.stats.dropped, s.stats.overflow) == (200, 0, 0, 0)
    m = metas[-1]
    assert (m.format, m.width, m.height, m.bits, m.dropped) == ("rgb24", 320, 240, 8, 0)
    assert m.exposure == pytest.approx(colour.exposure)
    assert len(m.gain) == 3
    assert isinstance(m.utc, datetime.datetime) and m.utc.tzinfo is not None
    assert abs((datetime.datetime.now(datetime.timezone.utc) - m.utc).total_seconds()) < 60
    stamps = [x.timestamp for x in metas]
    assert stamps == sorted(stamps) and stamps[-1] <= time.monotonic_ns()
    assert sim.stream_state(colour) == 0  # the stream stopped with the block


def test_newest_hands_out_the_newest_to_a_slow_consumer(colour):
    metas = []
    with colour.stream(buffers=4, policy="newest") as s:
        for frame in s.take(20):
            metas.append(frame.meta)
            time.sleep(0.005)
    seqs = [m.sequence for m in metas]
    assert seqs == sorted(set(seqs))
    assert s.stats.delivered == 20 and s.stats.late > 0
    assert gaps_match_meta(metas)
    assert s.stats.late == sum(m.dropped for m in metas)


def test_every_raises_overflow_when_the_consumer_falls_behind(small):
    sim.set_cameras(REAL_20FPS)
    with orlo.open(0) as cam:
        s = cam.stream(buffers=2, policy="every")
        with pytest.raises(orlo.OverflowError) as raised:
            with s:
                for _ in s.take(30):
                    time.sleep(0.3)
        assert raised.value.lost > 0
        assert s.stats.overflow == raised.value.lost == s.stats.dropped
        assert s.stats.delivered < 30
        assert sim.stream_state(cam) == 0
        assert cam.grab().shape == (48, 64)  # the camera is usable again


def test_every_keeps_up_with_a_real_time_camera(small):
    sim.set_cameras(REAL_SLOW)
    with orlo.open(0) as cam:
        with cam.stream(buffers=4, policy="every") as s:
            seqs = [f.meta.sequence for f in s.take(8)]
        assert seqs == list(range(8))
        assert s.stats.dropped == 0


def test_newest_counts_what_a_real_time_camera_dropped(small):
    sim.set_cameras(REAL)
    with orlo.open(0) as cam:
        metas = []
        with cam.stream(buffers=2, policy="newest") as s:
            for frame in s.take(6):
                metas.append(frame.meta)
                time.sleep(0.2)
        assert gaps_match_meta(metas)
        assert s.stats.dropped > 0
        assert sum(m.dropped for m in metas) == s.stats.dropped + s.stats.late
        span = (metas[-1].timestamp - metas[0].timestamp) / 1e9
        assert metas[-1].sequence - metas[0].sequence == pytest.approx(span * 25, abs=2)


def test_buffers_go_back_and_memory_stays_flat(colour):
    colour.format = "bayer8"
    addresses = set()
    with colour.stream(buffers=4, policy="every") as s:
        it = s.take(10_000)
        for i, frame in enumerate(it):
            addresses.add(frame.array.ctypes.data)
            if i == 1000:
                baseline = rss_bytes()
        grown = rss_bytes() - baseline
    assert s.stats.delivered == 10_000 and s.stats.failed == 0
    assert len(addresses) == 4
    assert grown < 4 * 1024 * 1024, "memory grew by %d bytes over 9,000 frames" % grown


def test_a_frame_is_valid_until_the_iteration_moves_on(colour):
    with colour.stream(buffers=1) as s:
        it = iter(s)
        first = next(it)
        kept = first.copy()
        view = first.array
        second = next(it)
        assert first.released and not second.released
        with pytest.raises(orlo.Error):
            first.array
        assert kept.shape == view.shape and kept.base is None
        with second:
            pass
        assert second.released
        third = next(it)  # the one buffer came back twice
        assert third.meta.sequence == 2


def test_callbacks_stay_referenced_through_gc(colour):
    seen = []
    done = threading.Event()

    def on_frame(frame):
        seen.append(frame.meta.sequence)
        gc.collect()
        if len(seen) == 20:
            done.set()

    s = colour.stream(buffers=3, callback=on_frame, count=20)
    s.start()
    del s
    gc.collect()
    assert done.wait(30)
    colour.close()
    assert seen == list(range(20))


def test_gc_in_the_iteration(colour):
    colour.format = "rgb24"
    with colour.stream(buffers=2) as s:
        for frame in s.take(30):
            gc.collect()
            assert frame.array.shape == (240, 320, 3)
    assert s.stats.delivered == 30


def test_two_cameras_stream_from_two_threads(small):
    orlo.cameras()  # a listing first: a camera opened beside a stream uses its numbers
    results, errors = {}, []

    def run(serial):
        try:
            with orlo.open(serial=serial) as cam:
                with cam.stream(buffers=4) as s:
                    results[serial] = [f.meta.sequence for f in s.take(300)]
        except BaseException as e:  # reported by the test's own thread
            errors.append(e)

    threads = [threading.Thread(target=run, args=(serial,)) for serial in (48501, 13901)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(60)
    assert not errors, errors
    assert results == {48501: list(range(300)), 13901: list(range(300))}


def test_listing_waits_for_no_stream_but_is_refused_beside_one(small):
    with orlo.open(serial=48501) as cam:
        with cam.stream() as s:
            next(iter(s))
            with pytest.raises(orlo.BusyError):
                orlo.cameras()
            with orlo.open(serial=13901) as other:  # by the last listing's numbers
                assert other.grab().shape == (240, 320)
        assert [c.serial for c in orlo.cameras()] == [48501, 13901]


def test_two_cameras_open_then_stream_in_parallel(small):
    cams = [orlo.open(serial=48501), orlo.open(serial=13901)]
    results = {}

    def run(cam):
        with cam.stream(buffers=4) as s:
            results[cam.serial] = [f.meta.sequence for f in s.take(300)]

    threads = [threading.Thread(target=run, args=(cam,)) for cam in cams]
    for t in threads:
        t.start()
    for t in threads:
        t.join(60)
    assert results == {48501: list(range(300)), 13901: list(range(300))}
    for cam in cams:
        cam.close()


def test_an_exception_in_a_callback_is_raised_in_the_callers_thread(colour):
    calls = []

    def on_frame(frame):
        calls.append(threading.current_thread())
        if len(calls) == 5:
            raise ValueError("bad frame")

    s = colour.stream(buffers=2, callback=on_frame)
    s.start()
    with pytest.raises(ValueError, match="bad frame"):
        s.wait(30)
    assert len(calls) == 5
    assert all(t is not threading.main_thread() and t.name.startswith("orlo-stream") for t in calls)
    assert sim.stream_state(colour) == 0
    assert colour.grab().shape == (240, 320)


def test_the_callback_form_with_a_count(colour):
    got = []
    with colour.stream(buffers=2, callback=lambda f: got.append(f.copy()), count=20) as s:
        assert s.wait(30)
    assert len(got) == 20 and s.stats.delivered == 20


def test_the_async_form(colour):
    async def collect():
        return [f.meta.sequence async for f in colour.astream(buffers=3, policy="every", count=10)]

    assert asyncio.run(collect()) == list(range(10))
    assert sim.stream_state(colour) == 0


def test_settings_change_during_a_stream(colour):
    with colour.stream(buffers=2) as s:
        it = iter(s)
        next(it)
        colour.exposure_us = 12345
        metas = [f.meta for f in s.take(10)]
    assert metas[-1].exposure == pytest.approx(0.012345)
    assert sim.get_property(colour, 20) == pytest.approx(12.345)


def test_software_trigger_and_timeouts(colour):
    colour.trigger_mode = "software"
    assert colour.trigger_mode == "software"
    with colour.stream(buffers=1, timeout=0.5) as s:
        it = iter(s)
        colour.trigger()
        assert next(it).meta.sequence == 0
        with pytest.raises(orlo.TimeoutError):
            next(it)  # no trigger: a timeout, never a None
    assert sim.stream_state(colour) == 0


def test_stream_arguments_are_checked(colour):
    for kwargs in ({"buffers": 0}, {"buffers": 65}, {"policy": "oldest"}):
        with pytest.raises(ValueError):
            colour.stream(**kwargs)
    with colour.stream() as s:
        with pytest.raises(orlo.BusyError):
            colour.stream().start()
        next(iter(s))
