// stop_streaming.cpp: OrloExt_StopStreaming, the one export that stops a
// camera's stream while the camera stays open.
#include "acquisition/camera_call.h"
#include "core/stream_state.h"
#include "orlo_ext.h"

extern "C" {

// Under the camera's queueSemaphore, as a grab or a send: no job can be
// queued between the busy test and the stop, so no queued frame ever meets a
// stream that went away under it.
ORLO_API Orlo_Result ORLO_CALL OrloExt_StopStreaming(Orlo_Handle camera) {
  using namespace orlo;
  const CameraCall call(camera, {.refuseWhenBusy = true});
  if (call.refusal() != Orlo_Success) return call.refusal();
  return SetStreamStateOf(call.entry(), 0);
}

}  // extern "C"
