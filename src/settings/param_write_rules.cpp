// param_write_rules.cpp: how each parameter is written into a settings
// record: per-model limits, alignment and the dependent fields.
//
// All integer arithmetic is 32-bit unsigned and wraps, as the record's fields
// are; a caller's blob may hold any values, so no rule relies on the record
// being one the module built. Rules that divide by a binning factor are only
// called with non-zero factors (the setter refuses a factor of 0 first).
#include "settings/param_write_rules.h"

#include <cmath>
#include <iterator>
#include <span>

#include "core/camera_table.h"
#include "core/model_table.h"
#include "settings/param_model_rules.h"
#include "settings/param_units.h"

namespace orlo {
namespace {

template <typename T>
T Clamped(T v, T lo, T hi) {
  if (v < lo) v = lo;
  if (v > hi) v = hi;
  return v;
}

// v limited by rule; recordLo and recordHi are the limits for FromRecords.
template <typename T>
T ApplyBound(const BoundRule &rule, T v, T recordLo, T recordHi) {
  switch (rule.kind) {
    case BoundKind::Clamp:
      return Clamped(v, static_cast<T>(rule.lo), static_cast<T>(rule.hi));
    case BoundKind::FromRecords:
      return Clamped(v, recordLo, recordHi);
    case BoundKind::Fixed:
      return static_cast<T>(rule.lo);
    case BoundKind::Unlimited:
      return v;
  }
  return v;
}

bool InList(std::span<const uint32_t> list, uint32_t value) {
  for (uint32_t v : list) {
    if (v == value) return true;
  }
  return false;
}

void StoreProperty40(SettingsRecord &r, float value) {
  r.prop40 = value;
  r.request.reqProp40 = value;
}

// One axis of the region, so that the x and y rules are written once.
struct Axis {
  uint32_t &offset;
  uint32_t &size;
  uint32_t &reqOffset;
  uint32_t &reqSize;
  uint32_t bin;
  uint32_t maxSize;
  uint32_t minSize;
};

Axis AxisX(SettingsRecord &r, const RegionLimits &l) {
  FrameFormat &f = r.format;
  FrameFormat &q = r.request.reqFormat;
  return {f.offsetX, f.width, q.offsetX, q.width, f.binX, l.maxWidth, l.minWidth};
}

Axis AxisY(SettingsRecord &r, const RegionLimits &l) {
  FrameFormat &f = r.format;
  FrameFormat &q = r.request.reqFormat;
  return {f.offsetY, f.height, q.offsetY, q.height, f.binY, l.maxHeight, l.minHeight};
}

Axis AxisOf(SettingsRecord &r, const ParamWriteContext &c, bool horizontal) {
  const RegionLimits limits = RegionLimitsFor(c.rules, c.camera);
  return horizontal ? AxisX(r, limits) : AxisY(r, limits);
}

// The offset of an axis; aligned is the offset brought down to the axis's
// alignment (which differs between x and y).
void WriteOffset(const Axis &a, uint32_t aligned) {
  if (a.size + aligned > a.maxSize) a.size = a.maxSize - aligned;
  a.offset = aligned;
  a.reqOffset = aligned;
}

uint32_t OffsetRequest(const Axis &a, uint32_t v) {
  const uint32_t s = a.bin * v;
  return s > a.maxSize - a.minSize ? a.maxSize - a.minSize : s;
}

void WriteSize(const Axis &a, uint32_t v) {
  uint32_t s = Clamped(a.bin * v, a.minSize, a.maxSize);
  s = (s / 8) * 8;
  if (a.offset + s > a.maxSize) s = a.maxSize - a.offset;
  const uint32_t block = 8 * a.bin;
  const uint32_t w = (s / block) * block;
  a.size = w;
  a.reqSize = w;
}

// The white-balance gain fields of parameters 28 to 30.
struct GainFields {
  float SettingsRecord::*limitField;
  float SettingsRecord::*fields[2];
  float CaptureRequest::*copies[2];
  int count;
};

constexpr GainFields kGain41{
    &SettingsRecord::wbGain41, {&SettingsRecord::wbGain41, nullptr}, {&CaptureRequest::reqGain41, nullptr}, 1};
constexpr GainFields kGain4344{&SettingsRecord::wbGain43,
                               {&SettingsRecord::wbGain43, &SettingsRecord::wbGain44},
                               {&CaptureRequest::reqGain43, &CaptureRequest::reqGain44},
                               2};
constexpr GainFields kGain42{
    &SettingsRecord::wbGain42, {&SettingsRecord::wbGain42, nullptr}, {&CaptureRequest::reqGain42, nullptr}, 1};

Orlo_Result WriteGain(SettingsRecord &r, const ParamWriteContext &c, uint32_t v, const GainFields &g) {
  Orlo_Result result = Orlo_Success;
  if (c.rules.whiteBalance.kind == BoundKind::FromRecords) {
    const double lo = static_cast<double>(c.camera.minimum.*g.limitField) * kThousandths;
    const double hi = static_cast<double>(c.camera.maximum.*g.limitField) * kThousandths;
    const double asked = static_cast<double>(static_cast<float>(v));
    if (asked < lo) {
      v = SaturatedU32(lo);
    } else if (asked > hi) {
      v = SaturatedU32(hi);
    }
    if (!IsColourRecord(ReadCurrent(c.camera))) result = Orlo_ErrNotSupported;
  } else {
    v = static_cast<uint32_t>(c.rules.whiteBalance.lo);
    if (c.rules.whiteBalanceRefused) result = Orlo_ErrNotSupported;
  }
  const float gain = QuotientFloat(uint64_t{v}, kThousandths);
  for (int i = 0; i < g.count; ++i) {
    r.*g.fields[i] = gain;
    r.request.*g.copies[i] = gain;
  }
  return result;
}

// Output formats stored as asked; 4 and 5 follow the sensor, the rest become 0.
constexpr uint32_t kOutputFormatsAsAsked[] = {0, 1, 2, 3, 8, 10, 11, 12};

}  // namespace

Orlo_Result WriteExposure(SettingsRecord &r, const ParamWriteContext &c, uint32_t v) {
  const uint32_t lo = SaturatedU32(std::ceil(static_cast<double>(c.camera.minimum.exposure) * kThousandths));
  const uint32_t hi = SaturatedU32(std::floor(static_cast<double>(c.camera.maximum.exposure) * kThousandths));
  v = ApplyBound<uint32_t>(c.rules.exposure, v, lo, hi);
  r.exposure = QuotientFloat(uint64_t{v}, kThousandths);
  r.request.reqExposure = r.exposure;
  r.request.reqTimeout = r.exposure + kRequestTimeoutMarginMs;
  return Orlo_Success;
}

Orlo_Result WriteBinning(SettingsRecord &r, const ParamWriteContext &c, uint32_t v) {
  const uint16_t b = AcceptsBinning(c.model, v) ? static_cast<uint16_t>(v) : 1;
  FrameFormat &f = r.format;
  FrameFormat &q = r.request.reqFormat;
  f.binX = f.binY = q.binX = q.binY = b;
  f.binModeX = f.binModeY = q.binModeX = q.binModeY = 0;
  f.width = (f.width / (8u * f.binX)) * 8u * f.binX;
  f.height = (f.height / (8u * f.binY)) * 8u * f.binY;
  return Orlo_Success;
}

Orlo_Result WriteModelClass(SettingsRecord &, const ParamWriteContext &, uint32_t) { return Orlo_Success; }

Orlo_Result WriteTriggerMode(SettingsRecord &r, const ParamWriteContext &c, uint32_t v) {
  if (v == 0) {
    r.freeRun = 1;
    r.softTrigger = 0;
    return Orlo_Success;
  }
  if (v != 5 || !c.model.softTrigger) return Orlo_ErrNotSupported;
  r.freeRun = 0;
  r.softTrigger = 1;
  r.request.reqOption2 = 0;
  return Orlo_Success;
}

Orlo_Result WriteCameraFormat(SettingsRecord &r, const ParamWriteContext &, uint32_t v) {
  if (v > 5) return Orlo_ErrNotSupported;
  r.format.pixelDepth = v & 1u;
  r.request.reqFormat.pixelDepth = v & 1u;
  r.cameraFormat = v;
  return Orlo_Success;
}

// x: brought down to a multiple of 8, then to a multiple of the factor.
Orlo_Result WriteRoiX(SettingsRecord &r, const ParamWriteContext &c, uint32_t v) {
  const Axis a = AxisOf(r, c, true);
  const uint32_t s = OffsetRequest(a, v);
  WriteOffset(a, ((s / 8) * 8 / a.bin) * a.bin);
  return Orlo_Success;
}

// y: brought down to a multiple of 8 times the factor.
Orlo_Result WriteRoiY(SettingsRecord &r, const ParamWriteContext &c, uint32_t v) {
  const Axis a = AxisOf(r, c, false);
  const uint32_t s = OffsetRequest(a, v);
  WriteOffset(a, (s / (8 * a.bin)) * 8 * a.bin);
  return Orlo_Success;
}

Orlo_Result WriteRoiWidth(SettingsRecord &r, const ParamWriteContext &c, uint32_t v) {
  WriteSize(AxisOf(r, c, true), v);
  return Orlo_Success;
}

Orlo_Result WriteRoiHeight(SettingsRecord &r, const ParamWriteContext &c, uint32_t v) {
  WriteSize(AxisOf(r, c, false), v);
  return Orlo_Success;
}

Orlo_Result WriteCaptureMode(SettingsRecord &r, const ParamWriteContext &c, uint32_t v) {
  if (!c.model.captureModeSet) {
    r.mode24 = 0;
    return Orlo_ErrNotSupported;
  }
  if (v == 2) {
    r.convert = 1;
    r.outputFormat = Orlo_FormatRgb24;
  }
  r.mode24 = v;
  return Orlo_Success;
}

Orlo_Result WriteProperty40(SettingsRecord &r, const ParamWriteContext &c, uint32_t v) {
  const uint32_t lo = SaturatedU32(static_cast<double>(c.camera.minimum.prop40) * kMillionths);
  const uint32_t hi = SaturatedU32(static_cast<double>(c.camera.maximum.prop40) * kMillionths);
  v = ApplyBound<uint32_t>(c.rules.prop40, v, lo, hi);
  StoreProperty40(r, QuotientFloat(uint64_t{v}, kMillionths));
  return Orlo_Success;
}

Orlo_Result WriteConvert(SettingsRecord &r, const ParamWriteContext &, uint32_t v) {
  r.convert = v != 0 ? 1 : 0;
  if (v == 0 && r.mode24 == 2) r.mode24 = 0;
  return Orlo_Success;
}

Orlo_Result WriteWbGain41(SettingsRecord &r, const ParamWriteContext &c, uint32_t v) {
  return WriteGain(r, c, v, kGain41);
}
Orlo_Result WriteWbGain4344(SettingsRecord &r, const ParamWriteContext &c, uint32_t v) {
  return WriteGain(r, c, v, kGain4344);
}
Orlo_Result WriteWbGain42(SettingsRecord &r, const ParamWriteContext &c, uint32_t v) {
  return WriteGain(r, c, v, kGain42);
}

Orlo_Result WriteProperty64(SettingsRecord &r, const ParamWriteContext &, uint32_t v) {
  // Parameter value -> vendor code; 3 and 4 share a code, which reads back as 4.
  constexpr uint32_t kCodeOfValue[] = {0, 8, 1, 3, 3};
  r.prop64 = v < std::size(kCodeOfValue) ? kCodeOfValue[v] : 0;
  return Orlo_Success;
}

Orlo_Result WriteOutputFormat(SettingsRecord &r, const ParamWriteContext &c, uint32_t v) {
  const bool mono = !IsColourRecord(r);
  if (InList(kOutputFormatsAsAsked, v)) {
    r.outputFormat = v;
  } else if (v == 4) {
    r.outputFormat = mono ? Orlo_FormatMono8 : Orlo_FormatBayer8;
  } else if (v == 5) {
    r.outputFormat = mono ? Orlo_FormatMono16 : Orlo_FormatBayer16;
  } else {
    r.outputFormat = Orlo_FormatRaw8;
  }
  if (c.model.captureModeSet && r.mode24 == 2) r.outputFormat = Orlo_FormatRgb24;
  return Orlo_Success;
}

Orlo_Result WriteScaleFactor(SettingsRecord &r, const ParamWriteContext &c, uint32_t v) {
  if (!c.model.scaleMode) {
    r.factor41 = 0;
    return Orlo_ErrNotSupported;
  }
  r.factor41 = v > 4 ? 4 : v;
  return Orlo_Success;
}

// The property-40 rule compared signed, so negative values are raised too.
Orlo_Result WriteS32Property40(SettingsRecord &r, const ParamWriteContext &c, uint64_t bits) {
  const int32_t lo = SaturatedI32(static_cast<double>(c.camera.minimum.prop40) * kMillionths);
  const int32_t hi = SaturatedI32(static_cast<double>(c.camera.maximum.prop40) * kMillionths);
  const int32_t v = ApplyBound<int32_t>(c.rules.prop40, static_cast<int32_t>(static_cast<uint32_t>(bits)), lo, hi);
  StoreProperty40(r, QuotientFloat(int64_t{v}, kMillionths));
  return Orlo_Success;
}

// The limits from the records are truncated to signed 64-bit integers and
// compared with the value unsigned. reqTimeout is left to the streaming start,
// which recomputes it from reqExposure.
Orlo_Result Write64Exposure(SettingsRecord &r, const ParamWriteContext &c, uint64_t v) {
  const auto lo = static_cast<uint64_t>(SaturatedI64(static_cast<double>(c.camera.minimum.exposure) * kMillionths));
  const auto hi = static_cast<uint64_t>(SaturatedI64(static_cast<double>(c.camera.maximum.exposure) * kMillionths));
  v = ApplyBound<uint64_t>(c.rules.exposure64, v, lo, hi);
  r.exposure = QuotientFloat(v, kMillionths);
  r.request.reqExposure = r.exposure;
  return Orlo_Success;
}

}  // namespace orlo
