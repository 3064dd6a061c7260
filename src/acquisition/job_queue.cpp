// job_queue.cpp: the queue operations under queueMutex, the worker start
// test, and QueueJob's validation of one job.
#include "acquisition/job_queue.h"

#include <cstring>

#include "core/stream_state.h"
#include "core/vendor.h"
#include "hal/os.h"
#include "settings/image_formats.h"

namespace orlo {

constexpr int kQueueLockTries = 64;
constexpr int kPausesPerTry = 16;

bool LockQueue(CameraEntry &entry, uint32_t timeoutMs) ORLO_NO_THREAD_SAFETY_ANALYSIS {
  for (int attempt = 0; attempt < kQueueLockTries; ++attempt) {
    if (os::MutexLock(entry.queueMutex, 0) == os::WaitResult::Signalled) return true;
    // Trying again at once would pull the lock's line away from the holder
    // while it still works under the lock.
    for (int pause = 0; pause < kPausesPerTry; ++pause) os::SpinPause();
  }
  return os::MutexLock(entry.queueMutex, timeoutMs) == os::WaitResult::Signalled;
}

void UnlockQueue(CameraEntry &entry) ORLO_NO_THREAD_SAFETY_ANALYSIS { os::MutexUnlock(entry.queueMutex); }

namespace {

// First-screen size of a frame job from the camera's current record, in 64
// bits so that no product wraps round to a small size. binning is not 0.
uint64_t FirstScreenSize(const SettingsRecord &current, uint64_t binning) {
  uint64_t n = uint64_t{current.format.height} * current.format.width / binning;
  if (current.factor41 > 0 && current.mode24 == 2) n *= uint64_t{current.factor41} * current.factor41;
  if (current.convert != 0) n *= BytesPerPixel(current.outputFormat);
  return n;
}

// Reads the camera's frame format back. The current record is the worker's
// while it has work (a settings job rewrites it, a capture reads it), so the
// queueing call writes a changed block only into the record of a camera
// without work; a failed read-back leaves the format as it is.
void ReadBackFrameFormat(CameraEntry &entry, Orlo_Handle camera, const SettingsRecord &seen) {
  FrameFormat format{};
  float rate = 0.0f;
  VendorApi &vendor = Vendor();
  if (vendor.readFrameFormat(camera, &format, &rate) == 0) {
    vendor.lastError();
    return;
  }
  if (std::memcmp(&format, &seen.format, sizeof format) == 0 || BusyCountOf(entry) != 0) return;
  UpdateCurrent(entry, [&](SettingsRecord &current) { current.format = format; });
}

Orlo_Result ScreenFrameJob(CameraEntry &entry, Orlo_Handle camera, const FrameJob &job) {
  const auto *frame = static_cast<const Orlo_Frame *>(job.payload);
  if (frame == nullptr || frame->buffer == nullptr) return Orlo_ErrBadSettings;
  // The worker may be applying settings: the screen works on a copy.
  const SettingsRecord current = ReadCurrent(entry);
  // A binning factor of 0 in the current record is refused like a bad frame
  // (the capture could not plan one either) instead of dividing by zero.
  const uint64_t binning = uint64_t{current.format.binX} * current.format.binY;
  if (binning == 0) return Orlo_ErrBadSettings;
  if (FirstScreenSize(current, binning) > frame->bufferSize) return Orlo_ErrBufferTooSmall;
  ReadBackFrameFormat(entry, camera, current);
  return Orlo_Success;
}

// The one way pendingCount changes; the caller holds queueMutex. Atomic for
// PendingHint's readers outside the mutex.
void SetPendingLocked(CameraEntry &entry, int32_t count) ORLO_REQUIRES(entry.queueMutex) {
  std::atomic_ref<int32_t>(entry.pendingCount).store(count, std::memory_order_relaxed);
}

// PushJob's work; the caller holds queueMutex.
void PushLocked(CameraEntry &entry, FrameJob *job) ORLO_REQUIRES(entry.queueMutex) {
  QueueNode *node = NodeOf(job);
  *node = QueueNode{job, nullptr};
  if (entry.queueTail != nullptr) {
    entry.queueTail->next = node;
  } else {
    entry.queueHead = node;
  }
  entry.queueTail = node;
  SetPendingLocked(entry, entry.pendingCount + 1);
}

// The start test of StartWorkerIfNeeded: the worker to start once the mutex
// is released, or null.
WorkerTicket *StartTestLocked(CameraEntry &entry, Orlo_Handle camera) ORLO_REQUIRES(entry.queueMutex) {
  if (entry.workerRunning != 0 || entry.pendingCount < 1 || entry.workerCount != 0) return nullptr;
  return ReserveWorkerLocked(entry, camera);
}

// The limit test, the push and the start test in one hold of queueMutex.
Orlo_Result PushAndTest(CameraEntry &entry, Orlo_Handle camera, FrameJob *job, WorkerTicket *&start, bool &tested) {
  if (!LockQueue(entry)) return Orlo_ErrTimeout;
  const QueueHold hold(entry);
  const Orlo_Result r =
      entry.pendingCount >= kMaxPendingJobs ? Orlo_Result{Orlo_ErrQueueFull} : Orlo_Result{Orlo_Success};
  if (r == Orlo_Success) PushLocked(entry, job);
  start = StartTestLocked(entry, camera);
  tested = true;
  return r;
}

// The second half of QueueJob: the kind's own test, then the push; tested
// tells whether the start test has run already.
Orlo_Result ScreenAndPush(CameraEntry &entry, Orlo_Handle camera, FrameJob *job, bool &tested) {
  Orlo_Result r = Orlo_Success;
  if (job->kind == kSettingsJob) {
    r = job->payload == nullptr ? Orlo_ErrBadSettings : Orlo_Success;
  } else if (job->kind == kFrameJob) {
    r = ScreenFrameJob(entry, camera, *job);
  } else {
    r = Orlo_ErrNotSupported;
  }
  if (r == Orlo_Success) {
    // One hold of queueMutex for the exact limit test, the push and the start
    // test; without it here, QueueJob runs the start test by itself. QueueJob's
    // own limit test only read a hint.
    // A mutex not obtained within its bound is the push's own timeout; trying
    // it once more here would only make the caller wait as long again.
    WorkerTicket *start = nullptr;
    r = PushAndTest(entry, camera, job, start, tested);
    if (start != nullptr) StartReservedWorker(entry, start);
  }
  if (r != Orlo_Success) FreeJob(job);
  return r;
}

}  // namespace

int32_t PendingCountOf(CameraEntry &entry) {
  if (!LockQueue(entry)) return -1;
  const QueueHold hold(entry);
  return entry.pendingCount;
}

int32_t PendingCount(Orlo_Handle camera) {
  CameraEntry *entry = FindEntry(camera);
  return entry != nullptr ? PendingCountOf(*entry) : -1;
}

Orlo_Result PushJobTo(CameraEntry &entry, FrameJob *job) {
  if (!LockQueue(entry)) return Orlo_ErrTimeout;
  const QueueHold hold(entry);
  PushLocked(entry, job);
  return Orlo_Success;
}

Orlo_Result PushJob(Orlo_Handle camera, FrameJob *job) {
  CameraEntry *entry = FindEntry(camera);
  return entry != nullptr ? PushJobTo(*entry, job) : Orlo_Result{Orlo_ErrInvalidHandle};
}

int32_t BusyCountOf(CameraEntry &entry) {
  if (!LockQueue(entry)) return -1;
  const QueueHold hold(entry);
  return entry.pendingCount + entry.inFlight.load();
}

int32_t BusyCount(Orlo_Handle camera) {
  CameraEntry *entry = FindEntry(camera);
  return entry != nullptr ? BusyCountOf(*entry) : -1;
}

namespace {

// PopJob's work; the caller holds queueMutex.
Orlo_Result PopLocked(CameraEntry &entry, FrameJob **job) ORLO_REQUIRES(entry.queueMutex) {
  QueueNode *node = entry.queueHead;
  if (node == nullptr) {
    entry.queueTail = nullptr;
    SetPendingLocked(entry, 0);
    return Orlo_ErrTimeout;
  }
  entry.queueHead = node->next;
  if (entry.queueHead == nullptr) entry.queueTail = nullptr;
  SetPendingLocked(entry, entry.queueHead == nullptr ? 0 : entry.pendingCount - 1);
  *job = node->job;  // the node goes with its job (FreeJob)
  return Orlo_Success;
}

}  // namespace

Orlo_Result PopJobFrom(CameraEntry &entry, FrameJob **job) {
  *job = nullptr;
  if (!LockQueue(entry)) return Orlo_ErrTimeout;
  const QueueHold hold(entry);
  return PopLocked(entry, job);
}

Orlo_Result TakeJobFrom(CameraEntry &entry, FrameJob **job, std::atomic<int32_t> &mark) {
  *job = nullptr;
  if (!LockQueue(entry)) return Orlo_ErrTimeout;
  const QueueHold hold(entry);
  const Orlo_Result r = PopLocked(entry, job);
  if (r == Orlo_Success) {
    entry.inFlight.fetch_add(1);
    // The mark names the job's kind (never 0), which the send reads to learn
    // whether the worker may be rewriting the current record.
    mark.store((*job)->kind == kSettingsJob ? int32_t{kSettingsJob} : int32_t{kFrameJob});
  }
  return r;
}

void EndInFlight(CameraEntry &entry, std::atomic<int32_t> &mark) {
  if (mark.exchange(0) != 0) entry.inFlight.fetch_sub(1);
}

Orlo_Result PopJob(Orlo_Handle camera, FrameJob **job) {
  *job = nullptr;
  CameraEntry *entry = FindEntry(camera);
  return entry != nullptr ? PopJobFrom(*entry, job) : Orlo_Result{Orlo_ErrInvalidHandle};
}

void SetWorkerRunning(Orlo_Handle camera, uint32_t value) {
  CameraEntry *entry = FindEntry(camera);
  if (entry == nullptr || !LockQueue(*entry)) return;
  const QueueHold hold(*entry);
  SetWorkerRunningLocked(*entry, value != 0 ? 1 : 0);
}

uint32_t IsWorkerRunning(Orlo_Handle camera) {
  CameraEntry *entry = FindEntry(camera);
  if (entry == nullptr || !LockQueue(*entry)) return 0;
  const QueueHold hold(*entry);
  return entry->workerRunning != 0 ? 1u : 0u;
}

Orlo_Result ClearWorkerRunning(Orlo_Handle camera) {
  CameraEntry *entry = FindEntry(camera);
  if (entry == nullptr) return Orlo_ErrInvalidHandle;
  if (!LockQueue(*entry)) return Orlo_ErrTimeout;
  const QueueHold hold(*entry);
  SetWorkerRunningLocked(*entry, 0);
  return Orlo_Success;
}

// The start test runs under queueMutex together with the worker's end
// decision (worker.cpp), so a job pushed after the worker's last look at the
// queue finds workerCount 0 here and gets a new worker.
void StartWorkerIfNeeded(Orlo_Handle camera) {
  CameraEntry *entry = FindEntry(camera);
  if (entry != nullptr) StartWorkerIfNeededOf(*entry, camera);
}

void StartWorkerIfNeededOf(CameraEntry &entry, Orlo_Handle camera) {
  WorkerTicket *start = nullptr;
  if (LockQueue(entry)) {
    const QueueHold hold(entry);
    start = StartTestLocked(entry, camera);
  }
  if (start != nullptr) StartReservedWorker(entry, start);
}

Orlo_Result QueueJob(Orlo_Handle camera, FrameJob *job) {
  CameraEntry *entry = FindEntry(camera);
  if (entry == nullptr) {
    FreeJob(job);
    return Orlo_ErrInvalidHandle;
  }
  return QueueJobTo(*entry, camera, job);
}

Orlo_Result QueueJobTo(CameraEntry &entry, Orlo_Handle camera, FrameJob *job) {
  if (ReadStreamState(entry) == kStreamIdle) {
    FreeJob(job);
    return Orlo_ErrNotStreaming;
  }
  // A hint here keeps the order of the refusals (a full queue before a bad
  // frame) without a second hold of queueMutex per job; the push takes the
  // exact test under the mutex.
  if (PendingHint(entry) >= kMaxPendingJobs) {
    FreeJob(job);
    return Orlo_ErrQueueFull;
  }
  bool tested = false;
  const Orlo_Result r = ScreenAndPush(entry, camera, job, tested);
  if (!tested) StartWorkerIfNeededOf(entry, camera);
  return r;
}

}  // namespace orlo
