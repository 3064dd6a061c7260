// one_shot.cpp: Orlo_AutoExpose and Orlo_WhiteBalance. Both run the same
// steps (the checks, the measurement region, the stream bracket around the
// camera's one-shot run, the read-back of what the camera settled on); they
// differ only in the vendor call and the properties read back.
#include <span>

#include "acquisition/camera_call.h"
#include "core/camera_table.h"
#include "core/stream_state.h"
#include "core/vendor.h"
#include "imaging/measure_region.h"
#include "orlo.h"
#include "settings/param_access.h"

namespace orlo {
namespace {

constexpr uint32_t kExposureTarget = 175;  // the mean level asked for, on the 8-bit scale

// A property the camera settled on and where it is kept: the field of the
// caller's record (and of the camera's current record) and its copy in the
// caller's capture request.
struct ReadBackRow {
  uint32_t property;
  float SettingsRecord::*field;
  float CaptureRequest::*requestCopy;
};

template <uint32_t P>
constexpr ReadBackRow ReadBack(float CaptureRequest::*requestCopy) {
  return {P, PropertyField<P>::member, requestCopy};
}

constexpr ReadBackRow kExposureRows[] = {
    ReadBack<kPropExposure>(&CaptureRequest::reqExposure),
};
// Read in this order; a gain that cannot be read keeps its value everywhere.
constexpr ReadBackRow kGainRows[] = {
    ReadBack<kPropWbGain41>(&CaptureRequest::reqGain41),
    ReadBack<kPropWbGain43>(&CaptureRequest::reqGain43),
    ReadBack<kPropWbGain44>(&CaptureRequest::reqGain44),
    ReadBack<kPropWbGain42>(&CaptureRequest::reqGain42),
};

using OneShotRun = uint32_t (*)(VendorApi &vendor, Orlo_Handle camera, const MeasureRect &region);

struct OneShot {
  OneShotRun run;
  std::span<const ReadBackRow> readBack;
};

uint32_t RunExposure(VendorApi &vendor, Orlo_Handle camera, const MeasureRect &r) {
  return vendor.oneShotExposure(camera, kExposureTarget, r.x, r.y, r.width, r.height);
}

uint32_t RunWhiteBalance(VendorApi &vendor, Orlo_Handle camera, const MeasureRect &r) {
  return vendor.oneShotWhiteBalance(camera, r.x, r.y, r.width, r.height);
}

constexpr OneShot kAutoExpose{RunExposure, kExposureRows};
constexpr OneShot kWhiteBalance{RunWhiteBalance, kGainRows};

// A failed read asks for no last error and keeps its value; the others are
// still read. Returns whether every read succeeded.
bool ReadBack(std::span<const ReadBackRow> rows, Orlo_Handle camera, SettingsRecord &record, CameraEntry &entry) {
  VendorApi &vendor = Vendor();
  bool whole = true;
  for (const ReadBackRow &row : rows) {
    float value = 0.0f;
    uint32_t flags = 0;
    if (vendor.readProperty(camera, row.property, &value, &flags) == 0) {
      whole = false;
      continue;
    }
    UpdateCurrent(entry, [&](SettingsRecord &current) { current.*row.field = value; });
    record.*row.field = value;
    record.request.*row.requestCopy = value;
  }
  return whole;
}

// The checks that need the camera, then the measurement. The caller holds the
// camera's queueSemaphore and found it idle (the job the worker may still run
// counts, as for a grab), so no job can be queued meanwhile: the busy test
// stays true for the whole run, and no queued capture meets the stream being
// started and stopped under it.
Orlo_Result Measure(const OneShot &oneShot, ResolvedSettings &resolved, CameraEntry &entry, const MeasureRect &asked) {
  SettingsRecord &record = *resolved.record;
  const Orlo_Handle camera = record.camera;
  // A record read before the host started the stream still says idle: the
  // camera's own state is tested too, so the measurement never stops a
  // stream that the host is using.
  if (record.streamingCopy >= kStreamVideo || ReadStreamState(entry) != kStreamIdle) return Orlo_ErrInvalidState;
  const MeasureRect region = MeasureRegion(record, asked);
  // The caller's freeRun and softTrigger are left as they are: the stream
  // start reads the camera's current record, not this one.
  const Orlo_Result started = SetStreamState(camera, 1);
  if (started != Orlo_Success) return started;
  const uint32_t ran = oneShot.run(Vendor(), camera, region);
  SetStreamState(camera, 0);  // result ignored
  // The camera could not measure: nothing changes, not even the tagged body.
  if (ran == 0) return Orlo_ErrFrameFailed;
  // The camera settled on what could be read: those values are kept, and the
  // host still learns that the result is not whole.
  const bool whole = ReadBack(oneShot.readBack, camera, record, entry);
  WriteBackSettings(resolved);
  return whole ? Orlo_Success : Orlo_ErrFrameFailed;
}

Orlo_Result RunOneShot(const OneShot &oneShot, Orlo_Settings *blob, const MeasureRect &asked) {
  ParamAccess access;
  if (const Orlo_Result r = OpenParamAccess(blob, BlobCheck::SizeOnly, access); r != Orlo_Success) return r;
  // A callback measuring for its own camera while another thread stops that
  // worker gets Orlo_ErrBusy: the stop under way owns the camera.
  const CameraCall call(access.record().camera, {.unknown = Orlo_ErrInvalidState, .refuseWhenBusy = true});
  if (call.refusal() != Orlo_Success) return call.refusal();
  return Measure(oneShot, access.resolved, call.entry(), asked);
}

}  // namespace
}  // namespace orlo

extern "C" {

ORLO_API Orlo_Result ORLO_CALL Orlo_AutoExpose(Orlo_Settings *settings, uint32_t x, uint32_t y, uint32_t width,
                                               uint32_t height) {
  return orlo::RunOneShot(orlo::kAutoExpose, settings, {x, y, width, height});
}

ORLO_API Orlo_Result ORLO_CALL Orlo_WhiteBalance(Orlo_Settings *settings, uint32_t x, uint32_t y, uint32_t width,
                                                 uint32_t height) {
  return orlo::RunOneShot(orlo::kWhiteBalance, settings, {x, y, width, height});
}

}  // extern "C"
