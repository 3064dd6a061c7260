// trigger_abort.cpp: Orlo_Trigger, Orlo_Abort, StopWorker and the unload
// hook's stop of every camera's worker.
#include "acquisition/job_queue.h"
#include "acquisition/stream_state.h"

namespace orlo {
namespace {

void DiscardQueue(Orlo_Handle camera) {
  while (PendingCount(camera) > 0) {
    FrameJob *job = nullptr;
    PopJob(camera, &job);
    if (job == nullptr) break;
    FreeJob(job);
  }
}

}  // namespace

// The caller holds queueSemaphore (Orlo_Abort, the send), or no other call
// runs (the unload hook), so no job is pushed and no worker started while the
// stop drains the queue.
Orlo_Result StopWorker(Orlo_Handle camera) {
  CameraEntry *entry = FindEntry(camera);
  if (entry == nullptr) return Orlo_ErrInvalidHandle;
  entry->stopping.store(1);
  // workerRunning is cleared before the trigger release, so the frame that the
  // release wakes fails with 26 and is freed without its callback: once the
  // stop returns, no callback of a job queued before it follows.
  ClearWorkerRunning(camera);
  if (entry->triggerEvent != nullptr) os::EventSet(entry->triggerEvent);
  // On the worker itself (from a callback) this returns at once: the worker
  // ends when the callback returns.
  WaitOrAbandonWorker(camera, kStopWaitMs);
  DiscardQueue(camera);
  // A release that no frame consumed (the stop's own, or a host trigger given
  // while no frame waited) is cleared: it must not let a frame queued later
  // through without its trigger.
  entry = FindEntry(camera);
  if (entry != nullptr) {
    if (entry->triggerEvent != nullptr) os::EventReset(entry->triggerEvent);
    entry->stopping.store(0);
  }
  return Orlo_Success;
}

// Every camera with queued jobs, and also every camera whose worker is still
// running its last job: no worker may run module code once the module is gone.
void StopAllWorkers() {
  for (int i = 0;; ++i) {
    CameraEntry *entry = EntryAt(i);
    if (entry == nullptr) break;
    const Orlo_Handle camera = entry->handle;
    if (camera != 0 && (PendingCount(camera) != 0 || HasRegisteredWorker(camera))) StopWorker(camera);
  }
}

}  // namespace orlo

extern "C" {

ORLO_API Orlo_Result ORLO_CALL Orlo_Trigger(Orlo_Handle camera) {
  orlo::CameraEntry *entry = orlo::FindEntry(camera);
  if (entry == nullptr) return Orlo_ErrInvalidHandle;
  // The worker's apply may be rewriting the trigger words: they are read as
  // one copy.
  const orlo::SettingsRecord current = orlo::ReadCurrent(*entry);
  if (current.freeRun != 0 || current.softTrigger == 0 || current.streamingCopy == orlo::kStreamIdle)
    return Orlo_ErrInvalidState;
  if (entry->triggerEvent != nullptr) orlo::os::EventSet(entry->triggerEvent);
  return Orlo_Success;
}

// The semaphore is held across the whole stop (not only while the request is
// set), which makes the stop exclusive with the queueing calls: no worker can
// be started, nor a job pushed, while it drains the queue.
ORLO_API Orlo_Result ORLO_CALL Orlo_Abort(Orlo_Handle camera) {
  const orlo::HeldEntry held(camera);
  orlo::CameraEntry *entry = held.get();
  if (entry == nullptr) return Orlo_ErrInvalidHandle;
  // A callback aborting its own camera while another thread stops that worker:
  // the stop under way does the work.
  if (!orlo::AcquireQueueSemaphore(*entry, camera)) return Orlo_Success;
  entry->abortRequested.store(1);
  const Orlo_Result r = orlo::StopWorker(camera);
  orlo::ReleaseQueueSemaphore(*entry);
  return r;
}

}  // extern "C"
