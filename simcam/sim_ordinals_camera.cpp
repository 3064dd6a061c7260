// sim_ordinals_camera.cpp: enumeration, open and close, model and sample
// depth, and the last error (ordinals 206, 181, 150, 149, 186, 198, 192).
#include <cstring>

#include "sim_exports.h"
#include "sim_scene.h"
#include "sim_state.h"

using namespace simcam;

namespace {

// A removed camera (gone) does not count, so one with the same serial can be opened while the old
// handle is still unclosed.
bool SerialOpen(const State &state, uint32_t serial) {
  for (const OpenCamera &open : state.open)
    if (open.handle != 0 && !open.gone && open.camera.serial == serial) return true;
  return false;
}

// A free slot, else the slot of a removed camera's handle, else null.
OpenCamera *FreeSlot(State &state) {
  for (OpenCamera &open : state.open)
    if (open.handle == 0) return &open;
  // Removed cameras give up their slots only when no unused one is left; the old handle then stops
  // being found, as InitOpen overwrites it.
  for (OpenCamera &open : state.open)
    if (open.gone) return &open;
  return nullptr;
}

// After open: the full sensor, binning 1, 8-bit samples, the fastest rate.
void InitOpen(OpenCamera &open, const CameraDesc &camera, uint32_t handle) {
  // Zeroing also sets the region's offsets and pixelDepth to 0, so only the fields that differ are
  // assigned below.
  std::memset(&open, 0, sizeof open);
  open.handle = handle;
  open.camera = camera;
  open.format.width = SensorWidth(camera);
  open.format.height = SensorHeight(camera);
  open.format.binX = 1;
  open.format.binY = 1;
  open.rate = camera.rateCount ? camera.rates[camera.rateCount - 1] : 0.0f;
}

}  // namespace

VC_API uint32_t VC_CALL vendorcam_206() {
  Call call(206, nullptr, 0);
  if (call.Faulted()) return call.FaultResult();
  return call.Succeed(call.state().cameraCount);
}

VC_API uint32_t VC_CALL vendorcam_181(WireEnumRecord *out, uint32_t count) {
  const uint64_t args[] = {Addr(out), count};
  Call call(181, args, 2);
  if (call.Faulted()) return call.FaultResult();
  // A null out is accepted with count 0, which writes nothing and succeeds with 0 records.
  if (out == nullptr && count != 0) return call.Fail(kErrBadArgument);
  State &state = call.state();
  uint32_t written = count < state.cameraCount ? count : state.cameraCount;
  for (uint32_t i = 0; i < written; ++i) {
    const CameraDesc &camera = state.cameras[i];
    // The second word, i + 1, is the camera number that 150 expects, so the first record carries
    // 1.
    out[i] = WireEnumRecord{{camera.word0, i + 1, 0, 0, camera.serial, camera.model}};
  }
  return call.Succeed(written);
}

VC_API uint32_t VC_CALL vendorcam_150(uint32_t cameraNumber) {
  const uint64_t args[] = {cameraNumber};
  Call call(150, args, 1);
  if (call.Faulted()) return call.FaultResult();
  State &state = call.state();
  // Camera numbers start at 1; 0 must be refused before cameraNumber - 1 wraps around as an index.
  if (cameraNumber == 0 || cameraNumber > state.cameraCount) return call.Fail(kErrNoSuchCamera);
  const CameraDesc &camera = state.cameras[cameraNumber - 1];
  if (SerialOpen(state, camera.serial)) return call.Fail(kErrAlreadyOpen);
  OpenCamera *slot = FreeSlot(state);
  if (slot == nullptr) return call.Fail(kErrOutOfMemory);
  // The handle is drawn after all checks, so a failed open uses up no number.
  uint32_t handle = state.nextHandle++;
  // Handle 0 marks a free slot and must not be given out: after 0xFFFFFFFF the counter wraps to 0
  // and restarts at kFirstHandle.
  if (state.nextHandle == 0) state.nextHandle = kFirstHandle;
  // InitOpen copies the description, so 256 changes only the open copy and a later open starts
  // again from the values in state.cameras.
  InitOpen(*slot, camera, handle);
  return call.Succeed(handle);
}

VC_API uint32_t VC_CALL vendorcam_149(uint32_t handle) {
  const uint64_t args[] = {handle};
  Call call(149, args, 1);
  if (call.Faulted()) return call.FaultResult();
  OpenCamera *open = call.Camera(handle);
  // Camera has already recorded the failure when it returns null, so no Fail is needed here.
  if (open == nullptr) return 0;
  // The scratch release takes the slot as it stands and so must come before the memset, which
  // zeroes the handle and thereby frees the slot.
  ReleaseScratch(call.state(), *open);
  std::memset(open, 0, sizeof *open);
  // Notifying after the slot is cleared lets a capture waiting on this camera find the handle
  // gone.
  NotifyState();
  return call.Succeed();
}

VC_API uint32_t VC_CALL vendorcam_186(uint32_t handle, uint32_t *model) {
  const uint64_t args[] = {handle, Addr(model)};
  Call call(186, args, 2);
  if (call.Faulted()) return call.FaultResult();
  OpenCamera *open = call.Camera(handle);
  if (open == nullptr) return 0;
  if (model == nullptr) return call.Fail(kErrBadArgument);
  *model = open->camera.model;
  return call.Succeed();
}

VC_API uint32_t VC_CALL vendorcam_198(uint32_t handle, uint32_t *bits) {
  const uint64_t args[] = {handle, Addr(bits)};
  Call call(198, args, 2);
  if (call.Faulted()) return call.FaultResult();
  OpenCamera *open = call.Camera(handle);
  if (open == nullptr) return 0;
  if (bits == nullptr) return call.Fail(kErrBadArgument);
  *bits = open->camera.bits;
  return call.Succeed();
}

VC_API uint32_t VC_CALL vendorcam_192() {
  Call call(192, nullptr, 0);
  if (call.Faulted()) return call.FaultResult();
  return call.Succeed(GetLastError());
}
