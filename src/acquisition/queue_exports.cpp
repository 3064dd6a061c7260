// queue_exports.cpp: Orlo_QueueFrame, Orlo_QueueSettings and the camera's
// outer lock (queueSemaphore) as the queueing calls, the abort and the send
// take it.
#include "acquisition/job_queue.h"
#include "hal/hal_cells.h"
#include "settings/settings_blob.h"

namespace orlo {
namespace {

// How long the camera's own worker waits for the semaphore at a time before
// it looks again whether a stop is waiting for it.
constexpr uint32_t kWorkerSemaphoreSliceMs = 10;

os::Semaphore *OsSemaphoreOf(const CameraEntry &entry) {
  const HAL_Semaphore cell = entry.queueSemaphore->semaphore;
  return cell != nullptr ? cell->semaphore : nullptr;
}

// A callback queueing (or aborting, or sending) for its own camera while
// another thread stops that worker would wait for the semaphore that the
// stopping thread holds until the stop's bound ran out: it gives up instead.
bool AcquireOnOwnWorker(CameraEntry &entry, Orlo_Handle camera) {
  os::Semaphore *semaphore = OsSemaphoreOf(entry);
  if (semaphore == nullptr) {
    entry.queueSemaphore->Wait();  // writes its message and returns
    return true;
  }
  for (;;) {
    const os::WaitResult r = os::SemaphoreWait(semaphore, kWorkerSemaphoreSliceMs);
    if (r == os::WaitResult::Signalled) return true;
    if (r == os::WaitResult::Failed) {
      entry.queueSemaphore->Wait();  // reports the failure as every wait does
      return true;
    }
    if (CallingWorkerIsBeingStopped(camera)) return false;
  }
}

Orlo_Result QueueCall(Orlo_Handle camera, uint32_t kind, void *payload, Orlo_JobCallback callback,
                      uint32_t callbackFlags, void *userPtr, uint32_t userData) {
  const HeldEntry held(camera);
  CameraEntry *entry = held.get();
  if (entry == nullptr) return Orlo_ErrInvalidHandle;
  if (!AcquireQueueSemaphore(*entry, camera)) return Orlo_ErrTimeout;
  // Cleared before QueueJob can start a worker, so that worker never sees the
  // request of an earlier abort. (Written only when set: the worker reads the
  // flag for every job, and an unchanged value keeps its cache line shared.)
  if (entry->abortRequested.load() != 0) entry->abortRequested.store(0);
  Orlo_Result r = Orlo_Success;
  FrameJob *job = NewFrameJob(kind, payload, callback, callbackFlags, userPtr, userData);
  if (job == nullptr) {
    r = Orlo_ErrOutOfMemory;
  } else if (kind == kSettingsJob && (!HasReadableRecord(static_cast<Orlo_Settings *>(payload)) ||
                                      BlobSizeWord(static_cast<Orlo_Settings *>(payload)) < kSettingsRecordSize)) {
    FreeJob(job);
    r = Orlo_ErrBadSettings;
  } else {
    r = QueueJob(camera, job);
  }
  ReleaseQueueSemaphore(*entry);
  return r;
}

}  // namespace

bool AcquireQueueSemaphore(CameraEntry &entry, Orlo_Handle camera) {
  if (entry.queueSemaphore == nullptr) return true;
  if (IsCallingWorkerOf(camera)) return AcquireOnOwnWorker(entry, camera);
  entry.queueSemaphore->Wait();
  return true;
}

void ReleaseQueueSemaphore(CameraEntry &entry) {
  if (entry.queueSemaphore != nullptr) entry.queueSemaphore->Signal();
}

}  // namespace orlo

extern "C" {

ORLO_API Orlo_Result ORLO_CALL Orlo_QueueFrame(Orlo_Handle camera, Orlo_Frame *frame, Orlo_JobCallback callback,
                                               uint32_t callbackFlags, void *userPtr, uint32_t userData) {
  return orlo::QueueCall(camera, orlo::kFrameJob, frame, callback, callbackFlags, userPtr, userData);
}

ORLO_API Orlo_Result ORLO_CALL Orlo_QueueSettings(Orlo_Handle camera, Orlo_Settings *settings,
                                                  Orlo_JobCallback callback, uint32_t callbackFlags, void *userPtr,
                                                  uint32_t userData) {
  return orlo::QueueCall(camera, orlo::kSettingsJob, settings, callback, callbackFlags, userPtr, userData);
}

}  // extern "C"
