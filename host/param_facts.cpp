// param_facts.cpp: one parameter's answers from the module, and the checks
// of those answers against each other and against a value to be set.
#include "param_facts.h"

#include <algorithm>

namespace orlo::host {

namespace {

bool IsRegion(const ParamName &p) { return p.family == ParamFamily::Plain && p.unit == ParamUnit::BinnedPixels; }

// The binning that divides a region parameter's limits (x for 13 and 15, y for
// 14 and 16).
uint32_t RegionBinning(const ModuleApi &api, Orlo_Settings *blob, const ParamName &p) {
  uint32_t binning = 1;
  const bool vertical = p.number == ParamRoiY || p.number == ParamRoiHeight;
  if (api.GetParam(blob, vertical ? ParamBinningY : ParamBinningX, &binning) != Orlo_Success || binning == 0) return 1;
  return binning;
}

// The exposure the camera will work with. The module keeps it as a float of
// milliseconds and reads it back truncated (10 µs reads 9, 20001 reads
// 20000); its nanoseconds, rounded, give the microseconds that were set. The
// camera then holds it inside its range, whatever the module's own caps let
// through.
int64_t ExposureInUse(const ModuleApi &api, Orlo_Settings *blob, const ParamFacts &f) {
  int64_t value = f.value;
  uint64_t ns = 0;
  if (api.GetParam64 != nullptr && api.GetParam64(blob, Param64Exposure, &ns) == Orlo_Success)
    value = static_cast<int64_t>((ns + 500) / 1000);
  if (f.minResult == Orlo_Success && f.maxResult == Orlo_Success && f.min <= f.max)
    value = std::clamp(value, f.min, f.max);
  return value;
}

void ReadPlain(const ModuleApi &api, Orlo_Handle camera, Orlo_Settings *blob, ParamFacts &f) {
  const uint32_t n = f.param->number;
  uint32_t value = 0, lo = 0, hi = 0;
  f.valueResult = api.GetParam(blob, n, &value);
  f.minResult = api.GetParamMin(blob, n, &lo);
  f.maxResult = api.GetParamMax(blob, n, &hi);
  f.value = value;
  if (IsRegion(*f.param)) f.limitDivisor = RegionBinning(api, blob, *f.param);
  f.min = lo / f.limitDivisor;
  f.max = hi / f.limitDivisor;
  f.listedAnswer = api.IsSparseTable(blob, n) == Orlo_Success;
  if (f.listedAnswer) {
    uint32_t values[64] = {};
    int32_t count = 64;
    if (api.GetParamSparseTable(blob, n, values, &count) == Orlo_Success && count > 0)
      f.listed.assign(values, values + std::min<int32_t>(count, 64));
  }
  f.range = api.IsRangeTable(blob, n) == Orlo_Success;
  f.supported = api.IsParamSupported(camera, n);
  if (n == ParamExposure) f.value = ExposureInUse(api, blob, f);
}

void ReadS32(const ModuleApi &api, Orlo_Handle camera, Orlo_Settings *blob, ParamFacts &f) {
  const uint32_t n = f.param->number;
  int32_t value = 0, lo = 0, hi = 0;
  f.valueResult = api.GetParamS32(blob, n, &value);
  f.minResult = api.GetParamS32Min(blob, n, &lo);
  f.maxResult = api.GetParamS32Max(blob, n, &hi);
  f.value = value, f.min = lo, f.max = hi;
  f.listedAnswer = api.IsSparseTableS32(blob, n) == Orlo_Success;
  f.range = api.IsRangeTableS32(blob, n) == Orlo_Success;
  f.supported = api.IsParamS32Supported(camera, n);
}

void Read64(const ModuleApi &api, Orlo_Handle camera, Orlo_Settings *blob, ParamFacts &f) {
  const uint32_t n = f.param->number;
  uint64_t value = 0, lo = 0, hi = 0;
  f.valueResult = api.GetParam64(blob, n, &value);
  f.minResult = api.GetParam64Min(blob, n, &lo);
  f.maxResult = api.GetParam64Max(blob, n, &hi);
  f.value = static_cast<int64_t>(value), f.min = static_cast<int64_t>(lo), f.max = static_cast<int64_t>(hi);
  // The camera holds the exposure inside its range (see ExposureInUse).
  if (n == Param64Exposure && f.minResult == Orlo_Success && f.maxResult == Orlo_Success && f.min <= f.max)
    f.value = std::clamp(f.value, f.min, f.max);
  f.listedAnswer = api.IsSparseTable64(blob, n) == Orlo_Success;
  f.range = api.IsRangeTable64(blob, n) == Orlo_Success;
  f.supported = api.IsParam64Supported(camera, n);
}

bool HaveLimits(const ParamFacts &f) { return f.minResult == Orlo_Success && f.maxResult == Orlo_Success; }

std::string WithUnit(const ParamFacts &f, int64_t value);

std::string Limits(const ParamFacts &f) {
  return ShowFactValue(f, f.min) + " .. " + WithUnit(f, f.max) +
         (f.limitDivisor > 1 ? " (the module's sensor-pixel limits / binning " + std::to_string(f.limitDivisor) + ")"
                             : "");
}

std::string WithUnit(const ParamFacts &f, int64_t value) {
  const char *unit = UnitLabel(f.param->unit);
  const bool named = f.param->unit == ParamUnit::Format || f.param->unit == ParamUnit::Trigger;
  return ShowFactValue(f, value) + (unit[0] && !named ? std::string(" ") + unit : "");
}

}  // namespace

bool HasParamExports(const ModuleApi &api) {
  bool ok = true;
  ok = ok && ORLO_HAS(api, GetParam) && ORLO_HAS(api, GetParamMin) && ORLO_HAS(api, GetParamMax);
  ok = ok && ORLO_HAS(api, GetParamS32) && ORLO_HAS(api, GetParamS32Min) && ORLO_HAS(api, GetParamS32Max);
  ok = ok && ORLO_HAS(api, GetParam64) && ORLO_HAS(api, GetParam64Min) && ORLO_HAS(api, GetParam64Max);
  ok = ok && ORLO_HAS(api, GetParamSparseTable) && ORLO_HAS(api, IsSparseTable) && ORLO_HAS(api, IsRangeTable);
  ok = ok && ORLO_HAS(api, IsSparseTableS32) && ORLO_HAS(api, IsRangeTableS32);
  ok = ok && ORLO_HAS(api, IsSparseTable64) && ORLO_HAS(api, IsRangeTable64);
  ok = ok && ORLO_HAS(api, IsParamSupported) && ORLO_HAS(api, IsParamS32Supported);
  return ok && ORLO_HAS(api, IsParam64Supported);
}

ParamFacts ReadFacts(const ModuleApi &api, Orlo_Handle camera, Orlo_Settings *blob, const ParamName &p) {
  ParamFacts f;
  f.param = &p;
  switch (p.family) {
    case ParamFamily::Plain:
      ReadPlain(api, camera, blob, f);
      break;
    case ParamFamily::S32:
      ReadS32(api, camera, blob, f);
      break;
    case ParamFamily::Wide64:
      Read64(api, camera, blob, f);
      break;
  }
  return f;
}

std::string ShowFactValue(const ParamFacts &f, int64_t value) {
  if (value < 0) return std::to_string(value);
  return ShowValue(f.param->unit, static_cast<uint64_t>(value));
}

std::vector<std::string> OddAnswers(const ParamFacts &f) {
  std::vector<std::string> notes;
  const std::string name = f.param->name;
  if (HaveLimits(f) && f.min > f.max) notes.push_back(name + ": the minimum is above the maximum (" + Limits(f) + ")");
  if (HaveLimits(f) && (f.valueResult == Orlo_Success || f.valueResult == Orlo_ErrNotSupported) &&
      (f.value < f.min || f.value > f.max))
    notes.push_back(name + ": the value " + WithUnit(f, f.value) + " lies outside the reported limits " + Limits(f));
  std::string outside;
  size_t count = 0;
  for (uint32_t v : f.listed) {
    if (!HaveLimits(f) || (v >= f.min && v <= f.max)) continue;
    outside += (outside.empty() ? "" : ", ") + WithUnit(f, v);
    ++count;
  }
  if (count > 0)
    notes.push_back(name + ": the listed value" + (count == 1 ? " " : "s ") + outside +
                    (count == 1 ? " lies" : " lie") + " outside the reported limits " + Limits(f));
  if (f.listedAnswer && f.listed.empty() && f.param->family == ParamFamily::Plain)
    notes.push_back(name + ": the module says its values form a list but gives none");
  return notes;
}

std::vector<std::string> ValueWarnings(const ParamFacts &f, uint32_t value) {
  std::vector<std::string> warnings;
  const std::string shown = WithUnit(f, value);
  if (!f.listed.empty() && std::find(f.listed.begin(), f.listed.end(), value) == f.listed.end()) {
    std::string list;
    for (uint32_t v : f.listed) list += (list.empty() ? "" : ", ") + ShowFactValue(f, v);
    warnings.push_back(shown + " is not one of the camera's values (" + list + ")");
  }
  // Where the module lists the values, the list is the answer to go by: its
  // limits can contradict it (see OddAnswers).
  if (f.listed.empty() && HaveLimits(f) && f.min <= f.max && (value < f.min || value > f.max))
    warnings.push_back(shown + " lies outside the camera's limits " + Limits(f));
  return warnings;
}

}  // namespace orlo::host
