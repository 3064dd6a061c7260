// sim_scene.cpp: scene parameters from an open camera's state.
#include "sim_scene.h"

#include <algorithm>
#include <type_traits>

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
  float pattern = camera.prop[kPropPattern].value;
  p.pattern = pattern >= 0.0f && pattern < 256.0f ? static_cast<uint32_t>(pattern) : 0;
  p.littleEndian16 = (camera.prop[kPropPattern].flags & kLittleEndianSamples) != 0;
  p.exposureMs = ValueOr(camera, kPropExposure, 15.0f);
  p.gain = ValueOr(camera, kPropGain, 1.0f);
  p.wbRed = ValueOr(camera, kPropRed, 1.0f);
  p.wbGreen1 = ValueOr(camera, kPropGreen1, 1.0f);
  p.wbGreen2 = ValueOr(camera, kPropGreen2, 1.0f);
  p.wbBlue = ValueOr(camera, kPropBlue, 1.0f);
  p.frameIndex = open.frames;
  return p;
}

namespace {

// The engine's render may report a failed allocation (bool) or not (void).
template <typename Scene>
bool RenderWith(const Scene &scene, void *out) {
  if constexpr (std::is_same_v<decltype(RenderRawFrame(scene, out)), bool>) {
    return RenderRawFrame(scene, out);
  } else {
    RenderRawFrame(scene, out);
    return true;
  }
}

}  // namespace

bool RenderRaw(const SceneParams &scene, void *out) { return RenderWith(scene, out); }

}  // namespace simcam
