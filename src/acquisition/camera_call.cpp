// camera_call.cpp: CameraCall and the camera's outer lock (queueSemaphore) as
// the exports take it.
#include "acquisition/camera_call.h"

#include "acquisition/job_queue.h"
#include "hal/hal_cells.h"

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

CameraCall::CameraCall(Orlo_Handle camera, const CallRules &rules, Orlo_Result screened) : held_(camera) {
  if (held_.get() == nullptr) {
    refusal_ = rules.unknown;
  } else if (screened != Orlo_Success) {
    refusal_ = screened;
  } else if (entered_ = AcquireQueueSemaphore(entry(), camera); !entered_) {
    refusal_ = rules.stopped;
  } else if (rules.refuseWhenBusy && BusyCountOf(entry()) != 0) {
    refusal_ = Orlo_ErrBusy;
  }
}

CameraCall::~CameraCall() {
  if (entered_) ReleaseQueueSemaphore(entry());
}

}  // namespace orlo
