// param_read.cpp: Orlo_GetParam and its signed and 64-bit twins. Reading works
// on the caller's blob only and never writes it back.
#include "orlo.h"
#include "settings/param_access.h"
#include "settings/param_catalogue.h"

namespace orlo {
namespace {

Orlo_Result ReadPlain(const SettingsRecord &record, uint32_t number, uint32_t *value) {
  const ParamRow *row = FindParamRow(number);
  if (row == nullptr) {
    *value = 0;
    return Orlo_ErrNotSupported;
  }
  if (row->dividesByBinning && HasZeroBinning(record)) return Orlo_ErrBadSettings;
  *value = row->read(record);
  return ConditionHolds(row->applies, SubjectOf(record)) ? Orlo_Success : Orlo_ErrNotSupported;
}

// The signed and 64-bit getters: the size check only, then the family's row.
// A number outside the family reads 0 with Orlo_ErrNotSupported.
Orlo_Result ReadWide(Orlo_Settings *blob, ParamFamily family, uint32_t number, bool hasOutput, uint64_t &value) {
  ParamAccess access;
  const Orlo_Result checked = OpenParamAccess(blob, BlobCheck::SizeOnly, access);
  if (checked != Orlo_Success) return checked;
  if (!hasOutput) return Orlo_ErrInvalidValue;
  const WideParamRow *row = FindWideParamRow(family, number);
  value = row != nullptr ? ReadWideParam(*row, access.record()) : 0;
  return row != nullptr ? Orlo_Success : Orlo_ErrNotSupported;
}

}  // namespace
}  // namespace orlo

using namespace orlo;

extern "C" {

ORLO_API Orlo_Result ORLO_CALL Orlo_GetParam(Orlo_Settings *settings, OrloParam param, uint32_t *value) {
  ParamAccess access;
  const Orlo_Result checked = OpenParamAccess(settings, BlobCheck::SizeThenCamera, access);
  if (checked != Orlo_Success) return checked;
  if (value == nullptr) return Orlo_ErrInvalidValue;
  return ReadPlain(access.record(), param, value);
}

ORLO_API Orlo_Result ORLO_CALL Orlo_GetParamS32(Orlo_Settings *settings, OrloParamS32 param, int32_t *value) {
  uint64_t wide = 0;
  const Orlo_Result result = ReadWide(settings, ParamFamily::Signed, param, value != nullptr, wide);
  StoreWideValue(result, wide, value);
  return result;
}

ORLO_API Orlo_Result ORLO_CALL Orlo_GetParam64(Orlo_Settings *settings, OrloParam64 param, uint64_t *value) {
  uint64_t wide = 0;
  const Orlo_Result result = ReadWide(settings, ParamFamily::Wide64, param, value != nullptr, wide);
  StoreWideValue(result, wide, value);
  return result;
}

}  // extern "C"
