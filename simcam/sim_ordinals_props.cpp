// sim_ordinals_props.cpp: properties, their ranges, the frame format and the
// rate list (ordinals 194, 229, 256, 189, 255, 180).
#include <algorithm>
#include <cmath>

#include "sim_exports.h"
#include "sim_format.h"
#include "sim_state.h"

using namespace simcam;

namespace {

// The camera's property, or null when it lacks it.
Property *PropertyOf(OpenCamera &open, uint32_t number) {
  // The range test must come first, as it guards the array index that follows.
  if (number >= kPropertyCount || !open.camera.prop[number].present) return nullptr;
  return &open.camera.prop[number];
}

}  // namespace

VC_API uint32_t VC_CALL vendorcam_194(uint32_t handle, uint32_t prop, float *value, uint32_t *flags) {
  const uint64_t args[] = {handle, prop, Addr(value), Addr(flags)};
  // The property number goes along with the call because a fault can be set for one property of an
  // ordinal.
  Call call(194, args, 4, true, prop);
  if (call.Faulted()) return call.FaultResult();
  OpenCamera *open = call.Camera(handle);
  if (open == nullptr) return 0;
  Property *property = PropertyOf(*open, prop);
  // Tested before the pointer, so a missing property reports kErrNoProperty even when value is
  // null.
  if (property == nullptr) return call.Fail(kErrNoProperty);
  if (value == nullptr) return call.Fail(kErrBadArgument);
  *value = property->value;
  if (flags != nullptr) *flags = property->flags;
  call.SetValue(property->value);
  return call.Succeed();
}

VC_API uint32_t VC_CALL vendorcam_229(uint32_t handle, uint32_t prop, float *min, float *max, float *def,
                                      uint32_t *flags) {
  const uint64_t args[] = {handle, prop, Addr(min), Addr(max), Addr(def), Addr(flags)};
  Call call(229, args, 6, true, prop);
  if (call.Faulted()) return call.FaultResult();
  OpenCamera *open = call.Camera(handle);
  if (open == nullptr) return 0;
  Property *property = PropertyOf(*open, prop);
  if (property == nullptr) return call.Fail(kErrNoProperty);
  // The three range pointers are required and tested before the first write, so a failing call
  // leaves the outputs untouched; only flags may be null.
  if (min == nullptr || max == nullptr || def == nullptr) return call.Fail(kErrBadArgument);
  *min = property->min;
  *max = property->max;
  *def = property->def;
  if (flags != nullptr) *flags = property->flags;
  return call.Succeed();
}

// Values outside the range are clamped to it.
VC_API uint32_t VC_CALL vendorcam_256(uint32_t handle, uint32_t prop, float value, uint32_t flags) {
  const uint64_t args[] = {handle, prop, flags};
  Call call(256, args, 3, true, prop);
  // The value is a float and not part of args, so it is handed over separately, ahead of the fault
  // check so that a faulted call has it too.
  call.SetValue(value);
  if (call.Faulted()) return call.FaultResult();
  OpenCamera *open = call.Camera(handle);
  if (open == nullptr) return 0;
  Property *property = PropertyOf(*open, prop);
  if (property == nullptr) return call.Fail(kErrNoProperty);
  if (property->readOnly) return call.Fail(kErrReadOnly);
  // Clamping would let NaN through, since it compares false with both bounds, and it would be
  // stored. Infinities pass this test and end at a bound.
  if (std::isnan(value)) return call.Fail(kErrBadArgument);
  // For exposure, whose range is 0.05 to 6986, a request of 10000 stores 6986 and one of 0.01
  // stores 0.05; the call succeeds either way.
  property->value = std::clamp(value, property->min, property->max);
  return call.Succeed();
}

VC_API uint32_t VC_CALL vendorcam_189(uint32_t handle, WireFormat *out, float *rate) {
  const uint64_t args[] = {handle, Addr(out), Addr(rate)};
  Call call(189, args, 3);
  if (call.Faulted()) return call.FaultResult();
  OpenCamera *open = call.Camera(handle);
  if (open == nullptr) return 0;
  if (out == nullptr) return call.Fail(kErrBadArgument);
  *out = open->format;
  // The rate is optional, unlike the format. It is the matched list entry once ordinal 255 has set
  // it, not the number that was asked for.
  if (rate != nullptr) *rate = open->rate;
  call.SetFormat(&open->format);
  call.SetValue(open->rate);
  return call.Succeed();
}

// The format can change only while no stream runs; the rate is matched to the
// nearest entry of the camera's list (the module asks for 1250000.0: the fastest).
VC_API uint32_t VC_CALL vendorcam_255(uint32_t handle, const WireFormat *format, float rate) {
  const uint64_t args[] = {handle, Addr(format)};
  Call call(255, args, 2);
  call.SetFormat(format);
  call.SetValue(rate);
  if (call.Faulted()) return call.FaultResult();
  OpenCamera *open = call.Camera(handle);
  if (open == nullptr) return 0;
  // The format is judged before the stream state, so a bad format gives kErrBadArgument even while
  // a stream runs. The null test has to precede the dereference.
  if (format == nullptr || !ValidFormat(open->camera, *format)) return call.Fail(kErrBadArgument);
  if (open->stream != kIdle) return call.Fail(kErrStreamState);
  // Format and rate are stored only after all checks have passed, so a refused call leaves both as
  // they were.
  open->format = *format;
  open->rate = NearestRate(open->camera, rate);
  return call.Succeed();
}

VC_API uint32_t VC_CALL vendorcam_180(uint32_t handle, uint32_t capacity, float *rates) {
  const uint64_t args[] = {handle, capacity, Addr(rates)};
  Call call(180, args, 3);
  if (call.Faulted()) return call.FaultResult();
  OpenCamera *open = call.Camera(handle);
  if (open == nullptr) return 0;
  const CameraDesc &camera = open->camera;
  // Capacity 0 asks for the length of the list, and rates may then be null.
  if (capacity == 0) return call.Succeed(camera.rateCount);
  if (rates == nullptr) return call.Fail(kErrBadArgument);
  // A short buffer gets the start of the list: capacity 2 on the default rates yields 3.75 and 7.5
  // and returns 2.
  uint32_t written = std::min(capacity, camera.rateCount);
  for (uint32_t i = 0; i < written; ++i) rates[i] = camera.rates[i];
  return call.Succeed(written);
}
