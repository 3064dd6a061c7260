// sim_ordinals_stream.cpp: the stream state machine and the captures
// (ordinals 271, 178, 173, 277, 273, 147).
//
// States: idle, video (271 on), triggered (178). 271 on and 178 switch from any
// state; 271 off ends a video stream and 173 a triggered one; stopping an idle
// camera succeeds, stopping the other kind of stream fails with
// kErrStreamState. 277 and 147 need the video stream, 273 the triggered one.
// Frames always follow the format set by 255 (the reqFormat of 178 is logged
// only), so a caller's buffer sized from the format read back by 189 fits.
// On a real-time camera a capture returns when its frame is due
// (sim_timing.h); a stream stopped or a camera closed while it waits ends the
// wait and fails the capture.
#include "sim_exports.h"
#include "sim_format.h"
#include "sim_scene.h"
#include "sim_state.h"
#include "sim_timing.h"

using namespace simcam;

namespace {

constexpr uint32_t kBlockPollMs = 2;

// A blocked capture's slot in the waiter table, given back when the capture
// leaves, also when its thread is cancelled while it sleeps. A block ended
// meanwhile (reset, block off) has cleared the table already.
class WaiterSlot {
 public:
  explicit WaiterSlot(Call &call) : call_(call), epoch_(call.state().blockEpoch) {
    State &state = call.state();
    for (uint32_t i = 0; i < kMaxWaiters && slot_ == kMaxWaiters; ++i)
      if (!state.waiter[i]) slot_ = i;
    if (slot_ < kMaxWaiters) state.waiter[slot_] = true;
    NotifyState();
  }
  ~WaiterSlot() {
    call_.lock().Lock();
    State &state = call_.state();
    if (slot_ < kMaxWaiters && state.blockEpoch == epoch_) state.waiter[slot_] = false;
  }
  WaiterSlot(const WaiterSlot &) = delete;
  WaiterSlot &operator=(const WaiterSlot &) = delete;
  uint32_t epoch() const { return epoch_; }

 private:
  Call &call_;
  uint32_t epoch_;
  uint32_t slot_ = kMaxWaiters;
};

// While captures are blocked: waits for a release or for the block to end.
// The wait polls with the lock released and no condition wait, so a thread
// ended inside it (a worker terminated by its owner) leaves no lock held and
// no waiter queued behind. A release given before the capture came lets it
// pass at once. Returns the capture's camera again (null after Fail when it
// was closed or removed meanwhile); the stream state is not tested again, the
// frame was already under way.
OpenCamera *PassBlock(Call &call, uint32_t handle) {
  State &state = call.state();
  if (state.blockCaptures && state.releases > 0) {
    --state.releases;
  } else if (state.blockCaptures) {
    WaiterSlot slot(call);
    auto waiting = [&] { return state.blockCaptures && state.blockEpoch == slot.epoch() && state.releases == 0; };
    while (waiting()) {
      call.lock().Unlock();
      SleepMs(kBlockPollMs);
      call.lock().Lock();
    }
    if (state.blockCaptures && state.blockEpoch == slot.epoch()) --state.releases;
  }
  return call.Camera(handle);
}

// Checks shared by the captures: camera, buffer, stream state.
OpenCamera *CaptureCamera(Call &call, uint32_t handle, const void *buffer, uint32_t needed) {
  OpenCamera *open = call.Camera(handle);
  if (open == nullptr) return nullptr;
  if (buffer == nullptr) {
    call.Fail(kErrBadArgument);
    return nullptr;
  }
  if (open->stream != needed) {
    call.Fail(kErrStreamState);
    return nullptr;
  }
  return PassBlock(call, handle);
}

// When the capture hands its frames over, for the frame clock's report. The
// rendering may have let the lock go, and the camera may have closed since.
void NoteDelivery(Call &call, uint32_t handle) {
  call.lock().Lock();
  if (OpenCamera *open = FindOpen(call.state(), handle)) open->deliveredUs = NowUs();
}

// When the frames of a capture are due on a real-time camera (0 in fast
// timing); takes them from the camera's frame clock.
uint64_t TakeFrames(Call &call, OpenCamera &open, uint32_t count, uint32_t stream) {
  if (!KeepsRealTime(call.state(), open)) {
    open.lastIndex += count;
    return 0;
  }
  const uint64_t now = NowUs();
  return stream == kTriggered ? TakeTriggeredFrame(open, now) : TakeStreamFrames(open, count, now);
}

// Renders count raw frames back to back with the lock released (unless
// rendering is off), then, on a real-time camera, returns when the last of
// them is due.
uint32_t DeliverRaw(Call &call, uint32_t handle, OpenCamera &open, uint32_t count, void *buffer, uint32_t stream) {
  SceneParams scene = SceneOf(open, open.format);
  open.frames += count;
  const uint64_t due = TakeFrames(call, open, count, stream);
  size_t size = RawFrameSize(scene);
  if (call.state().render) {
    ScratchLease lease(call, open);
    call.lock().Unlock();
    auto *out = static_cast<unsigned char *>(buffer);
    for (uint32_t i = 0; i < count; ++i, ++scene.frameIndex)
      if (!RenderRawFrame(scene, out + i * size, lease.scratch())) return call.Fail(kErrOutOfMemory);
  }
  if (due != 0 && WaitUntilDue(call, handle, stream, due) == nullptr) return 0;
  NoteDelivery(call, handle);
  return call.Succeed();
}

}  // namespace

VC_API uint32_t VC_CALL vendorcam_271(uint32_t handle, uint32_t on, uint32_t reserved) {
  const uint64_t args[] = {handle, on, reserved};
  Call call(271, args, 3);
  if (call.Faulted()) return call.FaultResult();
  OpenCamera *open = call.Camera(handle);
  if (open == nullptr) return 0;
  if (on != 0) {
    open->stream = kVideo;
    StartFrameClock(*open, NowUs());
  } else {
    if (open->stream == kTriggered) return call.Fail(kErrStreamState);
    open->stream = kIdle;
  }
  return call.Succeed();
}

VC_API uint32_t VC_CALL vendorcam_178(uint32_t handle, WireRequest *request) {
  const uint64_t args[] = {handle, Addr(request)};
  Call call(178, args, 2);
  if (request != nullptr) call.SetFormat(&request->format);
  if (call.Faulted()) return call.FaultResult();
  OpenCamera *open = call.Camera(handle);
  if (open == nullptr) return 0;
  if (request == nullptr) return call.Fail(kErrBadArgument);
  open->request = *request;
  open->stream = kTriggered;
  StartFrameClock(*open, NowUs());
  return call.Succeed();
}

VC_API uint32_t VC_CALL vendorcam_173(uint32_t handle) {
  const uint64_t args[] = {handle};
  Call call(173, args, 1);
  if (call.Faulted()) return call.FaultResult();
  OpenCamera *open = call.Camera(handle);
  if (open == nullptr) return 0;
  if (open->stream == kVideo) return call.Fail(kErrStreamState);
  open->stream = kIdle;
  return call.Succeed();
}

VC_API uint32_t VC_CALL vendorcam_277(uint32_t handle, uint32_t count, void *buffer) {
  const uint64_t args[] = {handle, count, Addr(buffer)};
  Call call(277, args, 3);
  if (call.Faulted()) return call.FaultResult();
  if (count == 0) return call.Fail(kErrBadArgument);
  OpenCamera *open = CaptureCamera(call, handle, buffer, kVideo);
  return open ? DeliverRaw(call, handle, *open, count, buffer, kVideo) : 0;
}

VC_API uint32_t VC_CALL vendorcam_273(uint32_t handle, void *buffer) {
  const uint64_t args[] = {handle, Addr(buffer)};
  Call call(273, args, 2);
  if (call.Faulted()) return call.FaultResult();
  OpenCamera *open = CaptureCamera(call, handle, buffer, kTriggered);
  return open ? DeliverRaw(call, handle, *open, 1, buffer, kTriggered) : 0;
}

// The factor code is 1, 2, 4 or 8 (scale 1 to 4); the region and binning are
// those of fmt, checked as 255 checks them.
VC_API uint32_t VC_CALL vendorcam_147(uint32_t handle, const WireFormat *format, void *buffer, uint32_t code) {
  const uint64_t args[] = {handle, Addr(format), Addr(buffer), code};
  Call call(147, args, 4);
  call.SetFormat(format);
  if (call.Faulted()) return call.FaultResult();
  if (code != 1 && code != 2 && code != 4 && code != 8) return call.Fail(kErrBadArgument);
  OpenCamera *open = call.Camera(handle);
  if (open == nullptr) return 0;
  if (format == nullptr || !ValidFormat(open->camera, *format)) return call.Fail(kErrBadArgument);
  WireFormat shape = *format;
  open = CaptureCamera(call, handle, buffer, kVideo);
  if (open == nullptr) return 0;
  SceneParams scene = SceneOf(*open, shape);
  ++open->frames;
  const uint64_t due = TakeFrames(call, *open, 1, kVideo);
  if (call.state().render) {
    ScratchLease lease(call, *open);
    call.lock().Unlock();
    if (!RenderScaledFrame(scene, ScaleFromCode(code), buffer, lease.scratch())) return call.Fail(kErrOutOfMemory);
  }
  if (due != 0 && WaitUntilDue(call, handle, kVideo, due) == nullptr) return 0;
  NoteDelivery(call, handle);
  return call.Succeed();
}
