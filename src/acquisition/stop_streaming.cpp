// stop_streaming.cpp: OrloExt_StopStreaming, the one export that stops a
// camera's stream while the camera stays open.
#include "acquisition/job_queue.h"
#include "acquisition/stream_state.h"
#include "core/camera_table.h"
#include "orlo_ext.h"

extern "C" {

// Under the camera's queueSemaphore, as a grab or a send: no job can be
// queued between the busy test and the stop, so no queued frame ever meets a
// stream that went away under it.
ORLO_API Orlo_Result ORLO_CALL OrloExt_StopStreaming(Orlo_Handle camera) {
  using namespace orlo;
  const HeldEntry held(camera);
  CameraEntry *entry = held.get();
  if (entry == nullptr) return Orlo_ErrInvalidHandle;
  if (!AcquireQueueSemaphore(*entry, camera)) return Orlo_ErrBusy;
  const Orlo_Result result = BusyCount(camera) != 0 ? Orlo_Result{Orlo_ErrBusy} : SetStreamStateOf(*entry, 0);
  ReleaseQueueSemaphore(*entry);
  return result;
}

}  // extern "C"
