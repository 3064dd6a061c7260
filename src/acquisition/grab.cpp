// grab.cpp: Orlo_GrabFrame, the synchronous capture of one frame on the
// caller's thread, starting and stopping the stream around it when the camera
// was idle.
#include <cstring>

#include "acquisition/camera_call.h"
#include "acquisition/capture.h"
#include "core/camera_table.h"
#include "core/stream_state.h"
#include "orlo.h"

namespace orlo {
namespace {

// The plan of a grab: geometry and sizes, the buffer test, the capture mode.
Orlo_Result PlanGrab(const CameraEntry &entry, const Orlo_Frame &frame, FramePlan &plan) {
  Orlo_Result result = PlanFrame(entry, frame, plan);
  if (result == Orlo_Success) result = TestFrameBuffer(frame, plan);
  if (result == Orlo_Success) result = CheckCaptureMode(entry.current);
  return result;
}

// The stream start reads the camera's format back into the current record.
// Should the camera report a format other than the one the plan was made
// from, the plan is made again, so that the capture never writes more than
// the buffer test allowed.
Orlo_Result ReplanIfFormatChanged(const CameraEntry &entry, const Orlo_Frame &frame, const FrameFormat &planned,
                                  FramePlan &plan) {
  if (std::memcmp(&planned, &entry.current.format, sizeof planned) == 0) return Orlo_Success;
  plan = FramePlan{};
  return PlanGrab(entry, frame, plan);
}

// A grab on an idle camera starts the stream for its one frame.
// A start that reports a failure may still have left the stream running (when
// property 20 could not be set back): that stream counts as started by the
// grab too, so the grab's failure path stops it and the camera stays idle.
Orlo_Result StartForGrab(CameraEntry &entry, Orlo_Handle camera, const Orlo_Frame &frame, FramePlan &plan,
                         bool &started) {
  if (ReadStreamState(entry) != kStreamIdle) return Orlo_Success;
  const FrameFormat planned = entry.current.format;
  const Orlo_Result result = Orlo_SetStreaming(camera, 1);
  started = ReadStreamState(entry) != kStreamIdle;
  if (result != Orlo_Success) return result;
  return ReplanIfFormatChanged(entry, frame, planned, plan);
}

Orlo_Result Grab(CameraEntry &entry, Orlo_Handle camera, Orlo_Frame &frame) {
  FramePlan plan;
  Orlo_Result result = PlanGrab(entry, frame, plan);
  if (result != Orlo_Success) return result;
  bool started = false;
  result = StartForGrab(entry, camera, frame, plan, started);
  // CaptureRaw has asked for the last error after the failed call, released
  // the scratch buffer and left the descriptor's fields alone.
  if (result == Orlo_Success) result = CaptureRaw(entry, frame, plan);
  if (result != Orlo_Success) {
    if (started) SetStreamState(camera, 0);  // result ignored
    return result;
  }
  // A stream that the grab started and cannot stop is reported, not hidden
  // behind a success: the camera is left streaming. The frame is not
  // finished then; its scratch buffer goes with the plan.
  if (started && SetStreamState(camera, 0) != Orlo_Success) return Orlo_ErrStreamFailed;
  return FinishFrame(entry, frame, plan, false);
}

}  // namespace
}  // namespace orlo

extern "C" {

// The grab holds the camera's queueSemaphore from its busy test to its end,
// as a send does: no job can be queued, nor settings sent, while it plans its
// frame and captures, so the region its buffer test saw is the one captured.
// The busy test counts the job the worker may still be running (the busy
// rules in job_queue.h). A callback grabbing for its own camera while
// another thread stops that worker gets Orlo_ErrBusy: the stop owns the camera.
ORLO_API Orlo_Result ORLO_CALL Orlo_GrabFrame(Orlo_Handle camera, Orlo_Frame *frame) {
  using namespace orlo;
  const CameraCall call(camera, {.refuseWhenBusy = true}, frame == nullptr ? Orlo_ErrInvalidHandle : Orlo_Success);
  if (call.refusal() != Orlo_Success) return call.refusal();
  return Grab(call.entry(), camera, *frame);
}

}  // extern "C"
