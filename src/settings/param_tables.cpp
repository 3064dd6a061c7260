// param_tables.cpp: value tables (Orlo_GetParamSparseTable) and the support
// queries. They answer from the catalogue alone: no vendor call, and a tagged
// blob's body is read, never written. The signed and 64-bit twins of each
// query share one body; Orlo_GetParamSparseTableS32/64 live with the fixed
// answers.
#include "core/camera_table.h"
#include "orlo.h"
#include "settings/param_access.h"
#include "settings/param_catalogue.h"

namespace orlo {
namespace {

// Writes the answer's list under the capacity rule: a capacity above the
// list's length becomes the length, a capacity of 1 or more receives that
// many leading values, and a capacity of 0 or less writes nothing.
Orlo_Result WriteSparseList(const SparseAnswer &choice, uint32_t *values, int32_t *count) {
  if (choice.values.empty()) {
    if (choice.clearsCount) *count = 0;
    return choice.result;
  }
  const auto length = static_cast<int32_t>(choice.values.size());
  const int32_t n = *count > length ? length : *count;
  // The array is the caller's; a null one with room asked for is refused
  // rather than written through.
  if (n >= 1 && values == nullptr) return Orlo_ErrInvalidValue;
  *count = n;
  for (int32_t i = 0; i < n; ++i) values[i] = choice.values[static_cast<size_t>(i)];
  return choice.result;
}

Orlo_Result SparseTable(Orlo_Settings *blob, uint32_t number, uint32_t *values, int32_t *count) {
  ParamAccess access;
  const Orlo_Result checked = OpenParamAccess(blob, BlobCheck::SizeThenCamera, access);
  if (checked != Orlo_Success) return checked;
  if (count == nullptr) return Orlo_ErrInvalidValue;
  const SparseAnswer choice = SelectSparseChoice(FindParamRow(number), SubjectOf(access.record()));
  return WriteSparseList(choice, values, count);
}

Orlo_Result Answer(bool yes) { return yes ? Orlo_Success : Orlo_ErrNotSupported; }

// The subject of the range and support queries: the camera's current record.
ParamSubject CameraSubject(const CameraEntry &camera) {
  const SettingsRecord current = ReadCurrent(camera);
  return {current.model, IsColourRecord(current)};
}

}  // namespace
}  // namespace orlo

using namespace orlo;

extern "C" {

ORLO_API Orlo_Result ORLO_CALL Orlo_GetParamSparseTable(Orlo_Settings *settings, OrloParam param, uint32_t *values,
                                                        int32_t *count) {
  return SparseTable(settings, param, values, count);
}

ORLO_API Orlo_Result ORLO_CALL Orlo_IsSparseTable(Orlo_Settings *settings, OrloParam param) {
  ParamAccess access;
  const Orlo_Result checked = OpenParamAccess(settings, BlobCheck::SizeThenCamera, access);
  if (checked != Orlo_Success) return checked;
  const ParamRow *row = FindParamRow(param);
  return Answer(row != nullptr && ConditionHolds(row->sparseTable, SubjectOf(access.record())));
}

// No parameter of the signed or 64-bit family has a value table.
ORLO_API Orlo_Result ORLO_CALL Orlo_IsSparseTableS32(Orlo_Settings *settings, OrloParamS32) {
  ParamAccess access;
  const Orlo_Result checked = OpenParamAccess(settings, BlobCheck::SizeThenCamera, access);
  if (checked != Orlo_Success) return checked;
  return Orlo_ErrNotSupported;
}
ORLO_API Orlo_Result ORLO_CALL Orlo_IsSparseTable64(Orlo_Settings *settings, OrloParam64 param) {
  return Orlo_IsSparseTableS32(settings, param);
}

ORLO_API Orlo_Result ORLO_CALL Orlo_IsRangeTable(Orlo_Settings *settings, OrloParam param) {
  ParamAccess access;
  const Orlo_Result checked = OpenParamAccess(settings, BlobCheck::SizeThenCamera, access);
  if (checked != Orlo_Success) return checked;
  const ParamRow *row = FindParamRow(param);
  return Answer(row != nullptr && ConditionHolds(row->rangeTable, CameraSubject(*access.camera)));
}

// Every parameter of the signed and 64-bit families is a range.
ORLO_API Orlo_Result ORLO_CALL Orlo_IsRangeTableS32(Orlo_Settings *settings, OrloParamS32 param) {
  ParamAccess access;
  const Orlo_Result checked = OpenParamAccess(settings, BlobCheck::SizeThenCamera, access);
  if (checked != Orlo_Success) return checked;
  return Answer(FindWideParamRow(ParamFamily::Signed, param) != nullptr);
}
ORLO_API Orlo_Result ORLO_CALL Orlo_IsRangeTable64(Orlo_Settings *settings, OrloParam64 param) {
  return Orlo_IsRangeTableS32(settings, param);
}

// Parameters whose answer depends on the camera read its entry only when the
// handle names one; for an unknown handle they answer Orlo_ErrNotSupported, as no
// camera can be said to support them.
ORLO_API Orlo_Result ORLO_CALL Orlo_IsParamSupported(Orlo_Handle camera, OrloParam param) {
  const ParamRow *row = FindParamRow(param);
  if (row == nullptr) return Orlo_ErrNotSupported;
  if (row->supported == ParamCondition::Always || row->supported == ParamCondition::Never) {
    return Answer(row->supported == ParamCondition::Always);
  }
  const orlo::HeldEntry held(camera);
  return Answer(held.get() != nullptr && ConditionHolds(row->supported, CameraSubject(*held.get())));
}

// The handle is not looked up: the answer depends on the number alone.
ORLO_API Orlo_Result ORLO_CALL Orlo_IsParamS32Supported(Orlo_Handle, OrloParamS32 param) {
  return Answer(FindWideParamRow(ParamFamily::Signed, param) != nullptr);
}
ORLO_API Orlo_Result ORLO_CALL Orlo_IsParam64Supported(Orlo_Handle camera, OrloParam64 param) {
  return Orlo_IsParamS32Supported(camera, param);
}

}  // extern "C"
