// trigger_abort.cpp: Orlo_Trigger, Orlo_Abort, StopWorker and the unload
// hook's stop of every camera's worker.
#include "acquisition/camera_call.h"
#include "acquisition/job_queue.h"
#include "core/module_clock.h"
#include "core/stream_state.h"

namespace orlo {
namespace {

constexpr int kMaxUnlistedStops = 64;

void DiscardQueue(CameraEntry &entry) {
  while (PendingHint(entry) > 0) {
    FrameJob *job = nullptr;
    PopJobFrom(entry, &job);
    if (job == nullptr) break;
    FreeJob(job);
  }
}

void ClearWorkerRunningOf(CameraEntry &entry) {
  if (!LockQueue(entry)) return;
  const QueueHold hold(entry);
  SetWorkerRunningLocked(entry, 0);
}

}  // namespace

// The caller holds queueSemaphore (Orlo_Abort, the send), or no other call
// runs (the unload hook), so no job is pushed and no worker started while the
// stop drains the queue.
Orlo_Result StopWorker(Orlo_Handle camera) {
  const HeldEntry held(camera);
  if (held.get() == nullptr) return Orlo_ErrInvalidHandle;
  return StopWorkerOf(*held.get(), camera);
}

Orlo_Result StopWorkerOf(CameraEntry &entry, Orlo_Handle camera) {
  entry.stopping.store(1);
  // workerRunning is cleared before the trigger release, so the frame that the
  // release wakes fails with Orlo_ErrFrameFailed and is freed without its callback: once the
  // stop returns, no callback of a job queued before it follows.
  ClearWorkerRunningOf(entry);
  if (entry.triggerEvent != nullptr) os::EventSet(entry.triggerEvent);
  // On the worker itself (from a callback) this returns at once: the worker
  // ends when the callback returns.
  const bool abandoned = WaitOrAbandonWorker(camera, StopBoundMs());
  DiscardQueue(entry);
  // A release that no frame consumed (the stop's own, or a host trigger given
  // while no frame waited) is cleared: it must not let a frame queued later
  // through without its trigger.
  if (entry.triggerEvent != nullptr) os::EventReset(entry.triggerEvent);
  entry.stopping.store(0);
  return abandoned ? Orlo_ErrTimeout : Orlo_Success;
}

// Every camera with queued jobs, and also every camera whose worker is still
// running its last job: no worker may run module code once the module is gone.
// A worker whose camera the table no longer lists (closes and rebuilds stop
// theirs; this is the last line) is stopped as well, before the state it
// waits on can go with the module. Each stop unregisters its worker (it ends,
// or is abandoned), so the second loop ends; it is bounded all the same.
void StopAllWorkers() {
  for (int i = 0;; ++i) {
    const HeldEntry held = HeldEntry::AtIndex(i);
    if (held.get() == nullptr) break;
    const Orlo_Handle camera = held.get()->handle;
    if (camera != 0 && (PendingCount(camera) != 0 || HasRegisteredWorker(camera))) StopWorker(camera);
  }
  Orlo_Handle camera = 0;
  for (int round = 0; round < kMaxUnlistedStops; ++round) {
    CameraEntry *unlisted = RetainUnlistedWorkerEntry(&camera);
    if (unlisted == nullptr) break;
    StopWorkerOf(*unlisted, camera);
    ReleaseEntry(unlisted);
  }
}

Orlo_Result AbortWork(CameraEntry &entry, Orlo_Handle camera) {
  entry.abortRequested.store(1);
  return StopWorker(camera);
}

}  // namespace orlo

extern "C" {

ORLO_API Orlo_Result ORLO_CALL Orlo_Trigger(Orlo_Handle camera) {
  const orlo::HeldEntry held(camera);
  orlo::CameraEntry *entry = held.get();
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
// be started, nor a job pushed, while it drains the queue. A callback aborting
// its own camera while another thread stops that worker: the stop under way
// does the work.
ORLO_API Orlo_Result ORLO_CALL Orlo_Abort(Orlo_Handle camera) {
  const orlo::CameraCall call(camera, {.stopped = Orlo_Success});
  if (!call.entered()) return call.refusal();
  return orlo::AbortWork(call.entry(), camera);
}

}  // extern "C"
