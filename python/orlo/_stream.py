"""Streams: frames through the module's queue into a ring of buffers the
package owns, each handed out as a NumPy view and given back to the queue
when the consumer is done with it."""
import asyncio
import collections
import ctypes
import datetime
import queue
import threading
import time

import numpy as np

from . import _formats, _lib, errors
from .errors import check

# Every running stream, so that its callback, descriptors and buffers stay
# referenced (the module holds their addresses) whatever the caller keeps.
live_streams = set()
_live_lock = threading.Lock()

_SETTINGS_JOB = 0x80000000
_monotonic_ns = time.monotonic_ns
_STOP = object()
_POLICIES = ("every", "newest")
_MAX_BUFFERS = 64  # the module queues at most 100 jobs per camera; settings jobs need room too


class StreamStats:
    """Counts of a stream, readable during it and after it ended.

    delivered: frames handed to the consumer; late: frames captured but
    replaced by a newer one before the consumer asked (policy "newest");
    dropped: frames the camera produced that were never captured, as its
    frame period shows; overflow: frames lost while policy "every" wanted
    them all (the stream then raised orlo.OverflowError); failed: frames the
    module reported failed."""

    __slots__ = ("delivered", "late", "dropped", "overflow", "failed")

    def __init__(self):
        self.delivered = self.late = self.dropped = self.overflow = self.failed = 0

    def __repr__(self):
        return "StreamStats(%s)" % ", ".join("%s=%d" % (k, getattr(self, k)) for k in self.__slots__)


class FrameMeta:
    """What is known of one frame: sequence (the camera's frame number,
    counted from the stream's first frame; gaps are frames dropped),
    timestamp (host monotonic clock, ns, when the module delivered it), utc
    (the same moment as an aware datetime), exposure (s) and gain (the
    white-balance factors red, green, blue; None on a monochrome camera) as
    set when it was taken, format (name), width, height, bits, bayer_pattern
    (0..3, 4 none), and dropped (frames the camera produced since the
    previous delivered one that were not delivered)."""

    __slots__ = ("sequence", "timestamp", "utc_ns", "exposure", "gain", "format", "width", "height", "bits",
                 "bayer_pattern", "dropped")

    @property
    def utc(self):
        return datetime.datetime.fromtimestamp(self.utc_ns / 1e9, tz=datetime.timezone.utc)

    def __repr__(self):
        return "FrameMeta(%s, utc=%s)" % (", ".join("%s=%r" % (k, getattr(self, k)) for k in self.__slots__),
                                         self.utc.isoformat())


class Frame:
    """A delivered frame. array is a view of a stream buffer, valid until
    the iteration moves on, the frame's `with` block ends or release() is
    called; copy() keeps the pixels beyond that."""

    __slots__ = ("meta", "_stream", "_slot", "_array", "_released")

    def __init__(self, stream, slot, array, meta):
        self._stream = stream
        self._slot = slot
        self._array = array
        self.meta = meta
        self._released = False

    @property
    def array(self):
        if self._released:
            raise errors.Error("the frame was given back to the stream; use frame.copy() to keep pixels")
        return self._array

    def copy(self):
        return np.array(self.array, copy=True)

    @property
    def released(self):
        return self._released

    def release(self):
        if not self._released:
            self._released = True
            self._stream._give_back(self._slot)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.release()
        return False

    def __repr__(self):
        return "Frame(sequence=%s, %s)" % (self.meta.sequence, "released" if self._released else "held")


class _Numbering:
    """The camera's frame numbers from the delivery times. A free-running
    camera delivers on a grid of its frame period, so the slot of each
    delivery numbers it and a skipped slot is a dropped frame. A camera that
    delivers faster than its period (a simulated camera in fast timing) is
    numbered by count, with no drops. Which of the two a camera is shows at
    the start (classify), from frames captured back to back: a camera that
    keeps its period delivers them one period apart (their median interval,
    to within a sixth); one that does not, at the pace of its work. (A camera whose work takes
    longer than its period is numbered by count too: its drops go
    unreported rather than guessed.)"""

    def __init__(self, period_ns):
        self.period = period_ns
        self.t0 = None
        self.last = -1
        self.on_grid = False

    def classify(self, times):
        intervals = sorted(b - a for a, b in zip(times, times[1:]))
        if not (self.period and intervals):
            self.on_grid = False
            return
        # The median, so that one delivery held up by the machine's load
        # decides nothing; the tolerance is a sixth of the period, at least
        # the few milliseconds a loaded machine's scheduler may add.
        median = intervals[len(intervals) // 2]
        self.on_grid = abs(median - self.period) <= max(self.period / 6, 3_000_000)

    def next(self, t):
        if self.t0 is None:
            self.t0 = t
            self.last = 0
            return 0, 0
        if self.on_grid:
            # A delivery held up (by the interpreter's lock, say) may land in
            # the slot of the one before; it is the next frame all the same.
            slot = max(int(round((t - self.t0) / self.period)), self.last + 1)
            dropped = slot - self.last - 1
            self.last = slot
            return slot, dropped
        self.last += 1
        return self.last, 0


class Stream:
    """A stream of frames of one camera (Camera.stream()).

    Start it with `with` (or start()); iterate it for frames, or take(n) for
    n of them. policy "every" delivers every frame in order and raises
    orlo.OverflowError once frames are lost because the consumer fell behind
    by more than the buffers hold; "newest" hands out the newest frame
    captured and gives older waiting ones back (counted late). With a
    callback the package's own thread calls it for each frame; an exception
    there stops the stream and is raised again by wait(), stop() or the end
    of the `with` block, in the caller's thread."""

    def __init__(self, camera, buffers=4, policy="every", callback=None, timeout=None, count=None):
        if policy not in _POLICIES:
            raise ValueError("policy must be one of %s" % ", ".join(_POLICIES))
        buffers = int(buffers)
        if not 1 <= buffers <= _MAX_BUFFERS:
            raise ValueError("buffers must be 1 .. %d" % _MAX_BUFFERS)
        self.camera = camera
        self.buffers = buffers
        self.policy = policy
        self.stats = StreamStats()
        self._callback = callback
        self._timeout = timeout
        self._count = count
        self._started = self._stopped = False
        self._current = None
        self._error = None
        self._thread = None
        self._settings_jobs = {}
        self._settings_id = 0
        self._job_error = None
        self._lock = threading.Lock()

    # -- start and stop -------------------------------------------------------
    def start(self):
        if self._started:
            return self
        cam = self.camera
        cam._alive()
        if cam._stream is not None:
            raise errors.BusyError("the camera streams already", code=errors.CODES["Orlo_ErrBusy"])
        m = cam._m
        lay = cam._layout()
        self._layout = lay
        self._raw = [np.empty(lay.buffer_bytes, np.uint8) for _ in range(self.buffers)]
        self._views = [r[: lay.image_bytes].view(lay.dtype).reshape(lay.shape) for r in self._raw]
        self._frames = [_lib.Frame() for _ in range(self.buffers)]
        for f, r in zip(self._frames, self._raw):
            f.buffer = r.ctypes.data  # a capture leaves buffer and bufferSize as they are
            f.bufferSize = r.nbytes
        self._frame_refs = [ctypes.byref(f) for f in self._frames]
        self._queue_call = m.QueueFrame
        self._utc_offset = time.time_ns() - time.monotonic_ns()
        self._ready = queue.SimpleQueue()
        self._job_done = _lib.JobCallback(self._on_done)
        period = cam.frame_period()
        self._numbering = _Numbering(int(period * 1e9) if period else 0)
        self._exposure = cam.exposure
        self._gain = cam.white_balance_gains if cam.colour else None
        if self._timeout is None:
            self._timeout = 5.0 + 3.0 * (period or 0.0)
        # Under the table's lock: a listing (which must not run beside
        # queued work) either ends before the first frame is queued or sees
        # the stream and refuses.
        with _lib.table_lock:
            with _live_lock:
                live_streams.add(self)
            cam._stream = self
            self._started = True
            try:
                cam._check(m.SetStreaming(cam.handle, 1), "Orlo_SetStreaming")
                for slot in range(self.buffers):
                    self._queue_frame(slot)
            except BaseException:
                self._teardown()
                raise
        self._pending = collections.deque()
        self._classify()
        if self._callback is not None:
            self._thread = threading.Thread(target=self._dispatch, name="orlo-stream-%d" % cam.serial, daemon=True)
            self._thread.start()
        return self

    def _classify(self):
        """Waits for the first frames (up to four) before anyone consumes
        one, so that nothing holds up their delivery times, and tells from
        them whether the camera keeps its frame period."""
        wanted = min(self.buffers, 4)
        if wanted < 2 or not self._numbering.period:
            return
        deadline = time.monotonic() + self._timeout
        while len(self._pending) < wanted:
            try:
                item = self._get_queue(deadline)
            except queue.Empty:
                return  # the consumer's wait reports the missing frames
            self._pending.append(item)
            if item[0] & _SETTINGS_JOB or item[1] != 0:
                return
        self._numbering.classify([item[2] for item in self._pending])

    def _teardown(self):
        """Stops the module's work for the stream: once Orlo_Abort returned no
        callback of the stream follows and its buffers are the package's."""
        cam = self.camera
        if cam.handle:
            cam._m.Abort(cam.handle)
            cam._m.OrloExt_StopStreaming(cam.handle)
        if self._current is not None:
            self._current._released = True
            self._current = None
        if cam._stream is self:
            cam._stream = None
        with _live_lock:
            live_streams.discard(self)

    def stop(self):
        """Ends the stream; raises a callback's exception, if one ended it."""
        if self._started and not self._stopped:
            self._stopped = True
            if self._thread is not None:
                self._ready.put(_STOP)
                if self._thread is not threading.current_thread():
                    self._thread.join()
            self._teardown()
        self._raise_pending()

    close = stop

    def _raise_pending(self):
        error, self._error = self._error, None
        if error is not None:
            raise error

    def wait(self, timeout=None):
        """Callback form: waits until the stream ends (count frames, or an
        error) and raises the error; False when timeout passed first."""
        if self._thread is None:
            raise errors.Error("wait() is for streams with a callback")
        self._thread.join(timeout)
        if self._thread.is_alive():
            return False
        self.stop()
        return True

    def __enter__(self):
        return self.start()

    def __exit__(self, kind, value, tb):
        if kind is None:
            self.stop()
        else:
            # The block's own exception wins over a callback's.
            try:
                self.stop()
            except errors.Error:
                pass
        return False

    # -- the module's side ------------------------------------------------------
    def _on_done(self, user_ptr, user_data, result, flags):
        # On the camera's worker thread: record and return; nothing here may raise.
        try:
            self._ready.put((user_data, result, _monotonic_ns()))
        except BaseException:
            pass

    def _queue_frame(self, slot):
        cam = self.camera
        result = self._queue_call(cam._handle, self._frame_refs[slot], self._job_done, 0, None, slot)
        if result:
            cam._check(result, "Orlo_QueueFrame")

    def _queue_settings(self, blob):
        """Settings changed during the stream: queued, applied before the
        frames queued after them."""
        copy = _lib.Settings()
        ctypes.memmove(copy, blob, ctypes.sizeof(copy))
        with self._lock:
            self._settings_id = (self._settings_id + 1) & 0xFFFF
            job = self._settings_id
            self._settings_jobs[job] = copy
        cam = self.camera
        cam._check(cam._m.QueueSettings(cam.handle, ctypes.byref(copy), self._job_done, 0, None,
                                        _SETTINGS_JOB | job), "Orlo_QueueSettings")
        self._exposure = cam.exposure
        if cam.colour:
            self._gain = cam.white_balance_gains

    def _give_back(self, slot):
        if self._stopped or not self._started:
            return
        if self._current is not None and self._current._slot == slot:
            self._current = None
        self._queue_frame(slot)

    # -- the consumer's side ----------------------------------------------------
    def __iter__(self):
        if not self._started:
            self.start()
        return self

    def take(self, n):
        """The next n frames (each valid until the next one comes)."""
        if not self._started:
            self.start()
        for _ in range(n):
            yield self.__next__()
        self._release_current()

    def _release_current(self):
        if self._current is not None:
            self._current.release()
            self._current = None

    def _get_queue(self, deadline):
        remaining = deadline - time.monotonic()
        if remaining <= 0:
            raise queue.Empty
        return self._ready.get(timeout=remaining)

    def _get(self, deadline):
        if self._pending:
            return self._pending.popleft()
        return self._get_queue(deadline)

    def _get_nowait(self):
        if self._pending:
            return self._pending.popleft()
        return self._ready.get_nowait()

    def _settings_done(self, user_data, result):
        with self._lock:
            self._settings_jobs.pop(user_data & 0xFFFF, None)
        if result != 0:
            self._job_error = errors.error_for(result, "Orlo_QueueSettings")

    def _fail(self, error):
        self._stopped = True
        self._teardown()
        raise error

    def _frame_failed(self, slot, result):
        self.stats.failed += 1
        cam = self.camera
        cam._m.Abort(cam.handle)  # the stream's other jobs first: the listing below needs the queue empty
        try:
            cam._check(result, "Orlo_QueueFrame")
        except errors.Error as e:
            self._fail(e)

    def __next__(self):
        if self._stopped:
            self._raise_pending()
            raise StopIteration
        if not self._started:
            self.start()
        self._release_current()
        deadline = time.monotonic() + self._timeout
        item = None
        while item is None:
            try:
                got = self._get(deadline)
            except queue.Empty:
                self._fail(errors.TimeoutError("no frame came within %.1f s" % self._timeout,
                                               code=errors.CODES["Orlo_ErrTimeout"], call="stream"))
            if got is _STOP:
                raise StopIteration
            user_data, result, mono = got
            if user_data & _SETTINGS_JOB:
                self._settings_done(user_data, result)
                if self._job_error is not None:
                    self._fail(self._job_error)
                continue
            if result != 0:
                self._frame_failed(user_data, result)
            item = self._numbered(got)
        slot, sequence, camera_dropped, mono = item
        undelivered = camera_dropped
        if self.policy == "newest":
            slot, sequence, camera_dropped, undelivered, mono = self._newest(item)
        if camera_dropped:
            self.stats.dropped += camera_dropped
            if self.policy == "every":
                self.stats.overflow += camera_dropped
                self._fail(errors.OverflowError(
                    "%d frame(s) lost before frame %d: the consumer fell behind by more than the stream's %d "
                    "buffers (policy \"every\"; use more buffers or policy \"newest\")"
                    % (camera_dropped, sequence, self.buffers), lost=camera_dropped))
        return self._deliver(slot, sequence, undelivered, mono)

    def _numbered(self, got):
        user_data, result, mono = got
        sequence, dropped = self._numbering.next(mono)
        return user_data, sequence, dropped, mono

    def _newest(self, item):
        """The newest waiting frame; the older ones go back to the queue
        (late). Returns it with the camera's drops and the frames not
        delivered since the previous delivery."""
        camera_dropped = undelivered = item[2]
        while True:
            try:
                got = self._get_nowait()
            except queue.Empty:
                break
            if got is _STOP:
                self._ready.put(_STOP)
                break
            user_data, result = got[0], got[1]
            if user_data & _SETTINGS_JOB:
                self._settings_done(user_data, result)
                continue
            self._queue_frame(item[0])
            if result != 0:
                self._frame_failed(user_data, result)
            self.stats.late += 1
            item = self._numbered(got)
            camera_dropped += item[2]
            undelivered += 1 + item[2]
        slot, sequence, _, mono = item
        return slot, sequence, camera_dropped, undelivered, mono

    def _deliver(self, slot, sequence, dropped, mono):
        f = self._frames[slot]
        lay = self._layout
        fmt, width, height = f.format, f.width, f.height
        if fmt != lay.format or width != lay.width or height != lay.height:
            self._queue_frame(slot)
            self._fail(errors.FrameFailedError("the camera delivered %dx%d %s, not the stream's %dx%d %s"
                                               % (f.width, f.height, _formats.NAME.get(f.format), lay.width,
                                                  lay.height, _formats.NAME.get(lay.format)),
                                               code=errors.CODES["Orlo_ErrFrameFailed"]))
        meta = FrameMeta()
        meta.sequence = sequence
        meta.timestamp = mono
        meta.utc_ns = mono + self._utc_offset
        meta.exposure = self._exposure
        meta.gain = self._gain
        meta.format = _formats.NAME.get(fmt)
        meta.width, meta.height, meta.bits = width, height, f.bits
        meta.bayer_pattern = f.bayerPattern
        meta.dropped = dropped
        frame = Frame(self, slot, self._views[slot], meta)
        self._current = frame
        self.stats.delivered += 1
        return frame

    # -- the callback form --------------------------------------------------------
    def _dispatch(self):
        try:
            taken = 0
            for frame in self:
                self._callback(frame)
                taken += 1
                if self._count is not None and taken >= self._count:
                    break
        except StopIteration:
            pass
        except BaseException as e:  # raised again in the caller's thread
            self._error = e
        finally:
            if not self._stopped:
                self._stopped = True
                self._teardown()


async def astream(camera, buffers=4, policy="newest", count=None, timeout=None):
    """Frames of a stream as an asynchronous iterator; the blocking waits run
    in the event loop's executor."""
    loop = asyncio.get_running_loop()
    s = Stream(camera, buffers=buffers, policy=policy, timeout=timeout)
    s.start()
    try:
        taken = 0
        while count is None or taken < count:
            frame = await loop.run_in_executor(None, next, s, None)
            if frame is None:
                break
            taken += 1
            yield frame
    finally:
        s.stop()
