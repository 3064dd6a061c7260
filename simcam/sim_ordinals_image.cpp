// sim_ordinals_image.cpp: conversions, the format-12 post-step and the
// one-shot exposure and white balance (ordinals 158, 160, 162, 164, 166, 157,
// 207, 210). The pixel work is the pixel engine's (sim_pixels.h).
#include <algorithm>
#include <cmath>

#include "sim_exports.h"
#include "sim_scene.h"
#include "sim_state.h"

using namespace simcam;

namespace {

constexpr uint64_t kMaxConvertPixels = 1ull << 28;
constexpr int kExposureRounds = 12;
// The one-shot exposure keeps clipped samples of the region under this share,
// and the level of its brightest percent at most here (255 / 1.25).
constexpr double kMostClipped = 0.01;
constexpr double kBrightestLevel = 204.0;
constexpr int kBalanceRounds = 6;

// Shared body of the five conversion ordinals; the ordinal is passed on to the pixel engine. What
// is needed from the camera is copied under the lock, and the pixel work then runs with the lock
// released.
uint32_t Convert(uint32_t ordinal, uint32_t handle, void *dst, const void *src, uint32_t width, uint32_t height,
                 uint32_t pixelDepth, const WireConversion *conv) {
  const uint64_t args[] = {handle, Addr(dst), Addr(src), width, height, pixelDepth, Addr(conv)};
  Call call(ordinal, args, 7);
  if (call.Faulted()) return call.FaultResult();
  OpenCamera *open = call.Camera(handle);
  if (open == nullptr) return 0;
  if (dst == nullptr || src == nullptr || conv == nullptr || pixelDepth > 1 ||
      static_cast<uint64_t>(width) * height > kMaxConvertPixels)
    return call.Fail(kErrBadArgument);
  // With rendering off, dst stays untouched and the call succeeds, but bad arguments have already
  // been refused.
  if (!call.state().render) return call.Succeed();
  SceneParams camera = SceneOf(*open, open->format);
  WireConversion codes = *conv;
  // The lease is taken while the lock is still held. After Unlock, open must not be used, since
  // another thread may close the camera; the code below works on the copies and the lease.
  ScratchLease lease(call, *open);
  call.lock().Unlock();
  if (!simcam::Convert(ordinal, camera, dst, src, width, height, pixelDepth, codes.prop64, codes.prop65,
                       lease.scratch()))
    return call.Fail(kErrOutOfMemory);
  return call.Succeed();
}

struct Region {
  uint32_t x, y, width, height;
};

// The region's statistics of the next frame, measured with the lock released.
// Null camera (after Fail) when the camera went away meanwhile.
OpenCamera *Measure(Call &call, uint32_t handle, const Region &region, RegionStats &stats) {
  // The camera is looked up before and after the measurement because its slot may be cleared or
  // reused while the lock is released. Callers must continue with the returned pointer, not an
  // earlier one.
  OpenCamera *open = call.Camera(handle);
  if (open == nullptr) return nullptr;
  SceneParams scene = SceneOf(*open, open->format);
  call.lock().Unlock();
  stats = MeasureStats(scene, region.x, region.y, region.width, region.height);
  return call.Camera(handle);
}

// Checks shared by 207 and 210: camera, a running stream, the properties.
OpenCamera *OneShotCamera(Call &call, uint32_t handle, const uint32_t *props, int count) {
  OpenCamera *open = call.Camera(handle);
  if (open == nullptr) return nullptr;
  // The stream state takes precedence: an idle monochrome camera gives kErrStreamState for 210,
  // and only a streaming one gets as far as kErrNoProperty for its missing gains.
  uint32_t error = open->stream == kIdle ? kErrStreamState : kErrNone;
  for (int i = 0; i < count && error == kErrNone; ++i)
    if (!open->camera.prop[props[i]].present) error = kErrNoProperty;
  if (error != kErrNone) {
    call.Fail(error);
    return nullptr;
  }
  return open;
}

// Multiplies a property by ratio within its range; true when it changed.
bool Scale(Property &property, double ratio) {
  // One step changes the property by a factor of 8 at most. A black region with goal 120 asks for
  // 120 / 0.5 = 240 and gets 8, so an exposure of 15 ms becomes 120 ms.
  ratio = std::clamp(ratio, 0.125, 8.0);
  float next = std::clamp(static_cast<float>(property.value * ratio), property.min, property.max);
  // The tolerance is relative above 1 and absolute below it. A property already held at the limit
  // of its range does not move, which returns false and lets the caller's loop end.
  bool changed = std::fabs(next - property.value) > 1e-6f * std::max(1.0f, property.value);
  property.value = next;
  return changed;
}

}  // namespace

VC_API uint32_t VC_CALL vendorcam_158(uint32_t h, void *d, const void *s, uint32_t w, uint32_t ht, uint32_t p,
                                      const WireConversion *c) {
  return Convert(158, h, d, s, w, ht, p, c);
}
VC_API uint32_t VC_CALL vendorcam_160(uint32_t h, void *d, const void *s, uint32_t w, uint32_t ht, uint32_t p,
                                      const WireConversion *c) {
  return Convert(160, h, d, s, w, ht, p, c);
}
VC_API uint32_t VC_CALL vendorcam_162(uint32_t h, void *d, const void *s, uint32_t w, uint32_t ht, uint32_t p,
                                      const WireConversion *c) {
  return Convert(162, h, d, s, w, ht, p, c);
}
VC_API uint32_t VC_CALL vendorcam_164(uint32_t h, void *d, const void *s, uint32_t w, uint32_t ht, uint32_t p,
                                      const WireConversion *c) {
  return Convert(164, h, d, s, w, ht, p, c);
}
VC_API uint32_t VC_CALL vendorcam_166(uint32_t h, void *d, const void *s, uint32_t w, uint32_t ht, uint32_t p,
                                      const WireConversion *c) {
  return Convert(166, h, d, s, w, ht, p, c);
}

VC_API uint32_t VC_CALL vendorcam_157(void *buffer, uint32_t width, uint32_t height) {
  const uint64_t args[] = {Addr(buffer), width, height};
  Call call(157, args, 3);
  if (call.Faulted()) return call.FaultResult();
  if (static_cast<uint64_t>(width) * height > kMaxConvertPixels) return call.Fail(kErrBadArgument);
  // An empty image succeeds even with a null buffer, so this test comes before the null check.
  if (width == 0 || height == 0) return call.Succeed();
  if (buffer == nullptr) return call.Fail(kErrBadArgument);
  if (!call.state().render) return call.Succeed();
  call.lock().Unlock();
  FinishFormat12(buffer, width, height);
  return call.Succeed();
}

// Drives property 20 until the region's mean 8-bit level is within 1.5 of
// target (or the exposure stops changing at its range's edge), but never so
// far that more than 1 % of a channel's samples of the region clip: the
// brightest percent is held below full scale, with room for a white balance
// that lifts a channel by a quarter.
VC_API uint32_t VC_CALL vendorcam_207(uint32_t handle, uint32_t target, uint32_t x, uint32_t y, uint32_t width,
                                      uint32_t height) {
  const uint64_t args[] = {handle, target, x, y, width, height};
  Call call(207, args, 6);
  if (call.Faulted()) return call.FaultResult();
  const uint32_t props[] = {kPropExposure};
  if (OneShotCamera(call, handle, props, 1) == nullptr) return 0;
  double goal = std::min<uint32_t>(target, 255);
  for (int round = 0; round < kExposureRounds; ++round) {
    RegionStats stats;
    OpenCamera *open = Measure(call, handle, Region{x, y, width, height}, stats);
    if (open == nullptr) return 0;
    if (!stats.valid) return call.Fail(kErrBadArgument);
    const bool clipping = stats.clipped > kMostClipped;
    if (!clipping && std::fabs(stats.mean - goal) <= 1.5) break;
    double ratio = goal / std::max(stats.mean, 0.5);
    // The brightest percent may rise to kBrightestLevel, no further.
    const double headroom = clipping ? 0.5 : kBrightestLevel / std::max<double>(stats.p99, 1.0);
    if (ratio > headroom) ratio = headroom;
    if (!clipping && ratio > 1.0 && ratio < 1.01) break;
    if (!Scale(open->camera.prop[kPropExposure], ratio)) break;
  }
  return call.Succeed();
}

// Drives the gains 41 (red), 43, 44 (greens) and 42 (blue) until the four
// channel means over the region equal the mean of the two greens (within 1%).
VC_API uint32_t VC_CALL vendorcam_210(uint32_t handle, uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
  const uint64_t args[] = {handle, x, y, width, height};
  Call call(210, args, 5);
  if (call.Faulted()) return call.FaultResult();
  const uint32_t props[] = {kPropWbGain41, kPropWbGain43, kPropWbGain44, kPropWbGain42};
  if (OneShotCamera(call, handle, props, 4) == nullptr) return 0;
  for (int round = 0; round < kBalanceRounds; ++round) {
    RegionStats stats;
    OpenCamera *open = Measure(call, handle, Region{x, y, width, height}, stats);
    if (open == nullptr) return 0;
    if (!stats.valid) return call.Fail(kErrBadArgument);
    double goal = (stats.green1 + stats.green2) / 2.0;
    const double means[] = {stats.red, stats.green1, stats.green2, stats.blue};
    bool changed = false;
    for (int i = 0; i < 4; ++i) {
      if (std::fabs(means[i] - goal) <= 0.01 * goal) continue;
      changed |= Scale(open->camera.prop[props[i]], goal / std::max(means[i], 0.5));
    }
    if (!changed) break;
  }
  return call.Succeed();
}
