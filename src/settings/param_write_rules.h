// param_write_rules.h: the rule of each parameter for writing a value into a
// settings record; the catalogue names one rule per row.
#pragma once

#include <cstdint>

#include "settings/param_catalogue.h"

namespace orlo {

// Plain family. Each rule clamps, aligns or replaces the value and keeps the
// dependent fields consistent; results Orlo_Success, or Orlo_ErrNotSupported where the
// value is refused or the parameter does not apply to the model.
Orlo_Result WriteExposure(SettingsRecord &r, const ParamWriteContext &c, uint32_t v);
Orlo_Result WriteBinning(SettingsRecord &r, const ParamWriteContext &c, uint32_t v);
Orlo_Result WriteModelClass(SettingsRecord &r, const ParamWriteContext &c, uint32_t v);
Orlo_Result WriteTriggerMode(SettingsRecord &r, const ParamWriteContext &c, uint32_t v);
Orlo_Result WriteCameraFormat(SettingsRecord &r, const ParamWriteContext &c, uint32_t v);
Orlo_Result WriteRoiX(SettingsRecord &r, const ParamWriteContext &c, uint32_t v);
Orlo_Result WriteRoiY(SettingsRecord &r, const ParamWriteContext &c, uint32_t v);
Orlo_Result WriteRoiWidth(SettingsRecord &r, const ParamWriteContext &c, uint32_t v);
Orlo_Result WriteRoiHeight(SettingsRecord &r, const ParamWriteContext &c, uint32_t v);
Orlo_Result WriteCaptureMode(SettingsRecord &r, const ParamWriteContext &c, uint32_t v);
Orlo_Result WriteProperty40(SettingsRecord &r, const ParamWriteContext &c, uint32_t v);
Orlo_Result WriteConvert(SettingsRecord &r, const ParamWriteContext &c, uint32_t v);
Orlo_Result WriteWbGain41(SettingsRecord &r, const ParamWriteContext &c, uint32_t v);
Orlo_Result WriteWbGain4344(SettingsRecord &r, const ParamWriteContext &c, uint32_t v);
Orlo_Result WriteWbGain42(SettingsRecord &r, const ParamWriteContext &c, uint32_t v);
Orlo_Result WriteProperty64(SettingsRecord &r, const ParamWriteContext &c, uint32_t v);
Orlo_Result WriteOutputFormat(SettingsRecord &r, const ParamWriteContext &c, uint32_t v);
Orlo_Result WriteScaleFactor(SettingsRecord &r, const ParamWriteContext &c, uint32_t v);

// Signed family number 0 (the value is the low 32 bits, taken as signed) and
// 64-bit family number 0.
Orlo_Result WriteS32Property40(SettingsRecord &r, const ParamWriteContext &c, uint64_t v);
Orlo_Result Write64Exposure(SettingsRecord &r, const ParamWriteContext &c, uint64_t v);

}  // namespace orlo
