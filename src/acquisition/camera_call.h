// camera_call.h: the opening that every export working for one camera under
// its outer lock shares (the grab, the send, the queueing calls, the abort,
// the one-shot measurements and the close): the held entry, the camera's
// queueSemaphore, the busy test, and the release at the end.
#pragma once

#include "core/camera_table.h"
#include "orlo.h"

namespace orlo {

// What an export answers when it cannot go on.
struct CallRules {
  Orlo_Result unknown = Orlo_ErrInvalidHandle;  // no camera has the handle
  // The caller is the camera's own worker (a callback) and another thread is
  // stopping that worker: the stop under way owns the camera.
  Orlo_Result stopped = Orlo_ErrBusy;
  // Refuse with Orlo_ErrBusy while the camera has work: jobs pending or a job
  // still in flight (the busy test reads both under queueMutex).
  bool refuseWhenBusy = false;
};

// One export's hold on one camera, released once, at the end of its scope.
// The entry is held first; when it is found and screened (the export's own
// check of its arguments, made without the camera) is Orlo_Success, the
// queueSemaphore is taken, and then the busy test is made when the rules ask
// for it. The semaphore is held until the guard goes, so no job is queued,
// and no other of these exports runs on the camera, meanwhile.
class CameraCall {
 public:
  CameraCall(Orlo_Handle camera, const CallRules &rules, Orlo_Result screened = Orlo_Success);
  ~CameraCall();
  CameraCall(const CameraCall &) = delete;
  CameraCall &operator=(const CameraCall &) = delete;

  // Orlo_Success when the export goes on; else what it answers: rules.unknown,
  // screened, rules.stopped or Orlo_ErrBusy, tested in that order.
  Orlo_Result refusal() const { return refusal_; }
  // True while the guard holds the semaphore (or the camera has none).
  bool entered() const { return entered_; }
  // The camera's state; only when it was found.
  CameraEntry &entry() const { return *held_.get(); }

 private:
  HeldEntry held_;
  bool entered_ = false;
  Orlo_Result refusal_ = Orlo_Success;
};

// Takes the camera's queueSemaphore (a missing one is skipped). On the
// camera's own worker thread the wait gives up, returning false, when another
// thread is stopping that worker; the caller then does nothing.
bool AcquireQueueSemaphore(CameraEntry &entry, Orlo_Handle camera);
void ReleaseQueueSemaphore(CameraEntry &entry);

}  // namespace orlo
