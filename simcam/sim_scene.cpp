// sim_scene.cpp: scene parameters from an open camera's state, and the
// per-camera work memory of the pixel calls.
#include "sim_scene.h"

#include <algorithm>
#include <new>

namespace simcam {
namespace {

float ValueOr(const CameraDesc &camera, uint32_t number, float fallback) {
  return camera.prop[number].present ? camera.prop[number].value : fallback;
}

}  // namespace

SceneParams SceneOf(const OpenCamera &open, const WireFormat &format) {
  const CameraDesc &camera = open.camera;
  SceneParams p;
  p.sensorWidth = SensorWidth(camera);
  p.sensorHeight = SensorHeight(camera);
  p.offsetX = format.offsetX;
  p.offsetY = format.offsetY;
  p.width = format.width;
  p.height = format.height;
  p.binX = format.binX;
  p.binY = format.binY;
  p.sixteenBit = format.pixelDepth == 1;
  p.bitsPerSample = std::clamp<uint32_t>(camera.bits, 8, 16);
  float pattern = camera.prop[kPropColourPattern].value;
  p.pattern = pattern >= 0.0f && pattern < 256.0f ? static_cast<uint32_t>(pattern) : 0;
  p.littleEndian16 = (camera.prop[kPropColourPattern].flags & kLittleEndianSamples) != 0;
  p.exposureMs = ValueOr(camera, kPropExposure, 15.0f);
  p.gain = ValueOr(camera, kPropProperty40, 1.0f);
  p.wbRed = ValueOr(camera, kPropWbGain41, 1.0f);
  p.wbGreen1 = ValueOr(camera, kPropWbGain43, 1.0f);
  p.wbGreen2 = ValueOr(camera, kPropWbGain44, 1.0f);
  p.wbBlue = ValueOr(camera, kPropWbGain42, 1.0f);
  p.frameIndex = open.frames;
  return p;
}

namespace {

// One scratch per open-camera slot, created on first use. They are never
// destroyed, so a capture still rendering while the process exits does not
// touch freed memory. gLent marks the ones lent to a call; state lock held.
PixelScratch *gScratch[kMaxOpen];
bool gLent[kMaxOpen];

uint32_t SlotOf(State &state, const OpenCamera &open) { return static_cast<uint32_t>(&open - state.open); }

}  // namespace

ScratchLease::ScratchLease(Call &call, const OpenCamera &open) : call_(call), slot_(SlotOf(call.state(), open)) {
  if (slot_ >= kMaxOpen || gLent[slot_]) return;
  if (gScratch[slot_] == nullptr) gScratch[slot_] = new (std::nothrow) PixelScratch;
  if (gScratch[slot_] == nullptr) return;
  gLent[slot_] = true;
  lent_ = gScratch[slot_];
}

ScratchLease::~ScratchLease() {
  if (lent_ == nullptr) return;
  call_.lock().Lock();
  gLent[slot_] = false;
}

void ReleaseScratch(State &state, const OpenCamera &open) {
  const uint32_t slot = SlotOf(state, open);
  if (slot < kMaxOpen && !gLent[slot] && gScratch[slot] != nullptr) gScratch[slot]->Release();
}

}  // namespace simcam
