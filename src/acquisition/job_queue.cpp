// job_queue.cpp: the queue operations under queueMutex, the worker start
// test, and QueueJob's validation of one job.
#include "acquisition/job_queue.h"

#include <cstring>

#include "acquisition/stream_state.h"
#include "core/vendor.h"
#include "settings/image_formats.h"

namespace orlo {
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
  if (std::memcmp(&format, &seen.format, sizeof format) == 0 || BusyCount(camera) != 0) return;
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
  if (entry.workerRunning.load() != 0 || entry.pendingCount < 1 || entry.workerCount != 0) return nullptr;
  return ReserveWorkerLocked(entry, camera);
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
    {
      QueueLock lock(entry);
      if (!lock.held()) {
        r = Orlo_ErrTimeout;
      } else {
        r = entry.pendingCount >= kMaxPendingJobs ? Orlo_Result{Orlo_ErrQueueFull} : Orlo_Result{Orlo_Success};
        if (r == Orlo_Success) PushLocked(entry, job);
        start = StartTestLocked(entry, camera);
        tested = true;
      }
    }
    if (start != nullptr) StartReservedWorker(entry, start);
  }
  if (r != Orlo_Success) FreeJob(job);
  return r;
}

}  // namespace

int32_t PendingCount(Orlo_Handle camera) {
  CameraEntry *entry = FindEntry(camera);
  if (entry == nullptr) return -1;
  QueueLock lock(*entry);
  return lock.held() ? entry->pendingCount : -1;
}

Orlo_Result PushJobTo(CameraEntry &entry, FrameJob *job) {
  QueueLock lock(entry);
  if (!lock.held()) return Orlo_ErrTimeout;
  PushLocked(entry, job);
  return Orlo_Success;
}

Orlo_Result PushJob(Orlo_Handle camera, FrameJob *job) {
  CameraEntry *entry = FindEntry(camera);
  return entry != nullptr ? PushJobTo(*entry, job) : Orlo_Result{Orlo_ErrInvalidHandle};
}

int32_t BusyCount(Orlo_Handle camera) {
  CameraEntry *entry = FindEntry(camera);
  if (entry == nullptr) return -1;
  QueueLock lock(*entry);
  return lock.held() ? entry->pendingCount + entry->inFlight.load() : -1;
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
  QueueLock lock(entry);
  return lock.held() ? PopLocked(entry, job) : Orlo_Result{Orlo_ErrTimeout};
}

Orlo_Result TakeJobFrom(CameraEntry &entry, FrameJob **job, std::atomic<int32_t> &mark) {
  *job = nullptr;
  QueueLock lock(entry);
  if (!lock.held()) return Orlo_ErrTimeout;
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
  if (entry == nullptr) return;
  QueueLock lock(*entry);
  if (lock.held()) entry->workerRunning.store(value != 0 ? 1 : 0);
}

uint32_t IsWorkerRunning(Orlo_Handle camera) {
  CameraEntry *entry = FindEntry(camera);
  if (entry == nullptr) return 0;
  QueueLock lock(*entry);
  return lock.held() && entry->workerRunning.load() != 0 ? 1u : 0u;
}

Orlo_Result ClearWorkerRunning(Orlo_Handle camera) {
  CameraEntry *entry = FindEntry(camera);
  if (entry == nullptr) return Orlo_ErrInvalidHandle;
  QueueLock lock(*entry);
  if (!lock.held()) return Orlo_ErrTimeout;
  entry->workerRunning.store(0);
  return Orlo_Success;
}

// The start test runs under queueMutex together with the worker's end
// decision (worker.cpp), so a job pushed after the worker's last look at the
// queue finds workerCount 0 here and gets a new worker.
void StartWorkerIfNeeded(Orlo_Handle camera) {
  CameraEntry *entry = FindEntry(camera);
  if (entry == nullptr) return;
  WorkerTicket *start = nullptr;
  {
    QueueLock lock(*entry);
    if (lock.held()) start = StartTestLocked(*entry, camera);
  }
  if (start != nullptr) StartReservedWorker(*entry, start);
}

Orlo_Result QueueJob(Orlo_Handle camera, FrameJob *job) {
  CameraEntry *entry = FindEntry(camera);
  if (entry == nullptr) {
    FreeJob(job);
    return Orlo_ErrInvalidHandle;
  }
  if (ReadStreamState(*entry) == kStreamIdle) {
    FreeJob(job);
    return Orlo_ErrNotStreaming;
  }
  // A hint here keeps the order of the refusals (a full queue before a bad
  // frame) without a second hold of queueMutex per job; the push takes the
  // exact test under the mutex.
  if (PendingHint(*entry) >= kMaxPendingJobs) {
    FreeJob(job);
    return Orlo_ErrQueueFull;
  }
  bool tested = false;
  const Orlo_Result r = ScreenAndPush(*entry, camera, job, tested);
  if (!tested) StartWorkerIfNeeded(camera);
  return r;
}

}  // namespace orlo
