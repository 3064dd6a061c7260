// param_write.cpp: Orlo_SetParam and its signed and 64-bit twins. The rule of
// each parameter is the catalogue's; this file holds the common frame: the
// camera and size checks, then the rule, then the tagged form's write-back.
#include "core/model_table.h"
#include "orlo.h"
#include "settings/param_access.h"
#include "settings/param_catalogue.h"
#include "settings/param_model_rules.h"

namespace orlo {
namespace {

ParamWriteContext ContextOf(const ParamAccess &access) {
  const ModelRow &model = ModelRowOf(access.record().model);
  return {*access.camera, model, RulesOfGroup(model.group)};
}

Orlo_Result SetPlain(Orlo_Settings *blob, uint32_t number, uint32_t value) {
  ParamAccess access;
  const Orlo_Result checked = OpenParamAccess(blob, BlobCheck::CameraThenSize, access);
  if (checked != Orlo_Success) return checked;
  const ParamRow *row = FindParamRow(number);
  // A zero binning factor is refused like the early checks: nothing changes
  // and nothing is written back.
  if (row != nullptr && row->dividesByBinning && HasZeroBinning(access.record())) return Orlo_ErrBadSettings;
  Orlo_Result result = Orlo_ErrNotSupported;
  if (row != nullptr) result = row->write(access.record(), ContextOf(access), value);
  WriteBackSettings(access.resolved);
  return result;
}

Orlo_Result SetWide(Orlo_Settings *blob, ParamFamily family, uint32_t number, uint64_t value) {
  ParamAccess access;
  const Orlo_Result checked = OpenParamAccess(blob, BlobCheck::CameraThenSize, access);
  if (checked != Orlo_Success) return checked;
  const WideParamRow *row = FindWideParamRow(family, number);
  Orlo_Result result = Orlo_ErrNotSupported;
  if (row != nullptr) result = row->write(access.record(), ContextOf(access), value);
  WriteBackSettings(access.resolved);
  return result;
}

}  // namespace
}  // namespace orlo

using namespace orlo;

extern "C" {

ORLO_API Orlo_Result ORLO_CALL Orlo_SetParam(Orlo_Settings *settings, OrloParam param, uint32_t value) {
  return SetPlain(settings, param, value);
}

ORLO_API Orlo_Result ORLO_CALL Orlo_SetParamS32(Orlo_Settings *settings, OrloParamS32 param, int32_t value) {
  return SetWide(settings, ParamFamily::Signed, param, static_cast<uint32_t>(value));
}

ORLO_API Orlo_Result ORLO_CALL Orlo_SetParam64(Orlo_Settings *settings, OrloParam64 param, uint64_t value) {
  return SetWide(settings, ParamFamily::Wide64, param, value);
}

}  // extern "C"
