// param_limits.cpp: the six Min and Max operations. The limits are the
// camera's minimum and maximum records read in the parameter's unit; the
// caller's blob only names the camera and is never written back.
#include "core/camera_table.h"
#include "orlo.h"
#include "settings/param_access.h"
#include "settings/param_catalogue.h"

namespace orlo {
namespace {

// The reference points into the camera's entry, so it may be used only while the caller's
// ParamAccess holds that entry.
const SettingsRecord &LimitRecord(const CameraEntry &camera, bool isMax) {
  return isMax ? camera.maximum : camera.minimum;
}

// The blob and camera checks come first, then the output pointer, then the number: an unknown
// number with a null pointer answers Orlo_ErrInvalidValue. The reference held by access is
// released on every return path.
Orlo_Result PlainLimit(Orlo_Settings *blob, uint32_t number, bool isMax, uint32_t *value) {
  ParamAccess access;
  const Orlo_Result checked = OpenParamAccess(blob, BlobCheck::SizeThenCamera, access);
  if (checked != Orlo_Success) return checked;
  if (value == nullptr) return Orlo_ErrInvalidValue;
  const ParamRow *row = FindParamRow(number);
  // An unknown number still writes an output, 0, along with the error.
  if (row == nullptr) {
    *value = 0;
    return Orlo_ErrNotSupported;
  }
  // Cannot be null here: SizeThenCamera answers Orlo_Success only after the camera was found.
  const CameraEntry &camera = *access.camera;
  const SettingsRecord &limit = LimitRecord(camera, isMax);
  *value = row->limit != nullptr ? row->limit(limit, camera, isMax) : row->read(limit);
  // The model comes from the limit record, the colour from the current record.
  const ParamSubject subject{limit.model, IsColourRecord(ReadCurrent(camera))};
  // The condition is tested after the value is stored, so it changes only the result. A
  // white-balance gain on a monochrome camera delivers its limit together with
  // Orlo_ErrNotSupported.
  return ConditionHolds(row->applies, subject) ? Orlo_Success : Orlo_ErrNotSupported;
}

// Shared by both wide families. The output types differ, so the caller passes only whether it has
// an output, and the number travels through value. The early returns leave value untouched.
Orlo_Result WideLimit(Orlo_Settings *blob, ParamFamily family, uint32_t number, bool isMax, bool hasOutput,
                      uint64_t &value) {
  ParamAccess access;
  const Orlo_Result checked = OpenParamAccess(blob, BlobCheck::SizeThenCamera, access);
  if (checked != Orlo_Success) return checked;
  if (!hasOutput) return Orlo_ErrInvalidValue;
  const WideParamRow *row = FindWideParamRow(family, number);
  // Unlike PlainLimit, no condition is tested: a row that exists always answers Orlo_Success.
  value = row != nullptr ? ReadWideParam(*row, LimitRecord(*access.camera, isMax)) : 0;
  return row != nullptr ? Orlo_Success : Orlo_ErrNotSupported;
}

Orlo_Result S32Limit(Orlo_Settings *blob, uint32_t number, bool isMax, int32_t *value) {
  uint64_t wide = 0;
  const Orlo_Result result = WideLimit(blob, ParamFamily::Signed, number, isMax, value != nullptr, wide);
  // A null output makes WideLimit answer Orlo_ErrInvalidValue, a result for which StoreWideValue
  // writes nothing, so the null pointer is never written through.
  StoreWideValue(result, wide, value);
  return result;
}

Orlo_Result Wide64Limit(Orlo_Settings *blob, uint32_t number, bool isMax, uint64_t *value) {
  uint64_t wide = 0;
  const Orlo_Result result = WideLimit(blob, ParamFamily::Wide64, number, isMax, value != nullptr, wide);
  // The pointer type picks the overload that stores all 64 bits.
  StoreWideValue(result, wide, value);
  return result;
}

}  // namespace
}  // namespace orlo

using namespace orlo;

extern "C" {

// The flag passed on by each of these entry points picks the record: false reads the camera's
// minimum, true its maximum.
ORLO_API Orlo_Result ORLO_CALL Orlo_GetParamMin(Orlo_Settings *settings, OrloParam param, uint32_t *value) {
  return PlainLimit(settings, param, false, value);
}
ORLO_API Orlo_Result ORLO_CALL Orlo_GetParamMax(Orlo_Settings *settings, OrloParam param, uint32_t *value) {
  return PlainLimit(settings, param, true, value);
}
ORLO_API Orlo_Result ORLO_CALL Orlo_GetParamS32Min(Orlo_Settings *settings, OrloParamS32 param, int32_t *value) {
  return S32Limit(settings, param, false, value);
}
ORLO_API Orlo_Result ORLO_CALL Orlo_GetParamS32Max(Orlo_Settings *settings, OrloParamS32 param, int32_t *value) {
  return S32Limit(settings, param, true, value);
}
ORLO_API Orlo_Result ORLO_CALL Orlo_GetParam64Min(Orlo_Settings *settings, OrloParam64 param, uint64_t *value) {
  return Wide64Limit(settings, param, false, value);
}
ORLO_API Orlo_Result ORLO_CALL Orlo_GetParam64Max(Orlo_Settings *settings, OrloParam64 param, uint64_t *value) {
  return Wide64Limit(settings, param, true, value);
}

}  // extern "C"
