// cmd_params.cpp: the verb params: every parameter with its value in the
// camera's current settings, its limits, its value list or range, and support.
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "camera_session.h"
#include "commands.h"
#include "names.h"

namespace orlocam {

namespace {

// One printed line, all text, so that the heading can go through PrintRow as well. The row
// builders fill it by position, so the order of the fields must match their brace lists.
struct Row {
  std::string number, name, value, min, max, values, supported;
};

// A value read with result r: the value, marked when the parameter does not
// apply to this camera (result 1 with the value still written).
template <typename T>
std::string ValueText(Orlo_Result r, T value) {
  std::string text = std::to_string(value);
  if (r == Orlo_Success) return text;
  if (r == Orlo_ErrNotSupported) return text + " (n/a)";
  return ResultName(r);
}

// Unlike ValueText, this drops the number when the result is Orlo_ErrNotSupported: a 5 read that
// way shows as "5 (n/a)" in the value column but as "-" in a limit column.
template <typename T>
std::string LimitText(Orlo_Result r, T value) {
  if (r == Orlo_Success) return std::to_string(value);
  return r == Orlo_ErrNotSupported ? "-" : ResultName(r);
}

// Any result other than success and Orlo_ErrNotSupported is printed by name, so a failed query
// does not read as a plain "no".
std::string YesNo(Orlo_Result r) {
  if (r == Orlo_Success) return "yes";
  return r == Orlo_ErrNotSupported ? "no" : ResultName(r);
}

// Joins the permitted values with commas, so 1, 2 and 4 give "1,2,4". The count goes in as the
// room in the array and is read back as the number of entries; a failed call or a count of zero or
// less gives "none".
std::string SparseList(const ModuleApi &api, Orlo_Settings *blob, uint32_t param) {
  uint32_t values[32] = {};
  int32_t count = 32;
  Orlo_Result r = api.GetParamSparseTable(blob, param, values, &count);
  if (r != Orlo_Success || count <= 0) return "none";
  std::string text;
  // The second bound keeps the loop inside the array should the count come back above 32; the 32
  // here, in the array and in the count must change together.
  for (int32_t i = 0; i < count && i < 32; ++i) {
    if (i != 0) text += ',';
    text += std::to_string(values[i]);
  }
  return text;
}

// A value list wins over a range when both queries succeed. Every other result, failures included,
// ends as "-".
std::string ValuesText(Orlo_Result sparse, Orlo_Result range, const std::string &list) {
  if (sparse == Orlo_Success) return list;
  if (range == Orlo_Success) return "range";
  return "-";
}

Row PlainRow(const ModuleApi &api, CameraSession &s, const ParamName &p) {
  Orlo_Settings *blob = &s.settings;
  uint32_t value = 0, lo = 0, hi = 0;
  Orlo_Result rv = api.GetParam(blob, p.number, &value);
  Orlo_Result rlo = api.GetParamMin(blob, p.number, &lo);
  Orlo_Result rhi = api.GetParamMax(blob, p.number, &hi);
  Orlo_Result sparse = api.IsSparseTable(blob, p.number);
  // The table is fetched only when the parameter has one; otherwise ValuesText ignores the empty
  // list.
  std::string list = sparse == Orlo_Success ? SparseList(api, blob, p.number) : "";
  // Value, limits and tables are asked of the settings blob, but support is asked of the open
  // camera through its handle.
  return {std::to_string(p.number), p.name, ValueText(rv, value), LimitText(rlo, lo), LimitText(rhi, hi),
          ValuesText(sparse, api.IsRangeTable(blob, p.number), list), YesNo(api.IsParamSupported(s.handle, p.number))};
}

// The signed counterpart of PlainRow. The prefix keeps number 5 of this family apart from a plain
// 5. No value list is fetched here, so a sparse table shows as "none".
Row S32Row(const ModuleApi &api, CameraSession &s, const ParamName &p) {
  Orlo_Settings *blob = &s.settings;
  int32_t value = 0, lo = 0, hi = 0;
  Orlo_Result rv = api.GetParamS32(blob, p.number, &value);
  Orlo_Result rlo = api.GetParamS32Min(blob, p.number, &lo);
  Orlo_Result rhi = api.GetParamS32Max(blob, p.number, &hi);
  return {"s32:" + std::to_string(p.number), p.name, ValueText(rv, value), LimitText(rlo, lo), LimitText(rhi, hi),
          ValuesText(api.IsSparseTableS32(blob, p.number), api.IsRangeTableS32(blob, p.number), "none"),
          YesNo(api.IsParamS32Supported(s.handle, p.number))};
}

// Same layout as S32Row with 64-bit values, which LimitText and ValueText take at full width
// because they are templates.
Row Wide64Row(const ModuleApi &api, CameraSession &s, const ParamName &p) {
  Orlo_Settings *blob = &s.settings;
  uint64_t value = 0, lo = 0, hi = 0;
  Orlo_Result rv = api.GetParam64(blob, p.number, &value);
  Orlo_Result rlo = api.GetParam64Min(blob, p.number, &lo);
  Orlo_Result rhi = api.GetParam64Max(blob, p.number, &hi);
  return {"64:" + std::to_string(p.number), p.name, ValueText(rv, value), LimitText(rlo, lo), LimitText(rhi, hi),
          ValuesText(api.IsSparseTable64(blob, p.number), api.IsRangeTable64(blob, p.number), "none"),
          YesNo(api.IsParam64Supported(s.handle, p.number))};
}

// The checks are joined with & rather than &&, so each one is evaluated even after an earlier one
// has failed. The row builders call these exports without testing them again, so an export newly
// used there belongs here too.
bool HasParamExports(const ModuleApi &api) {
  bool ok = true;
  ok &= ORLOCAM_HAS(api, GetParam) & ORLOCAM_HAS(api, GetParamMin) & ORLOCAM_HAS(api, GetParamMax);
  ok &= ORLOCAM_HAS(api, GetParamS32) & ORLOCAM_HAS(api, GetParamS32Min) & ORLOCAM_HAS(api, GetParamS32Max);
  ok &= ORLOCAM_HAS(api, GetParam64) & ORLOCAM_HAS(api, GetParam64Min) & ORLOCAM_HAS(api, GetParam64Max);
  ok &= ORLOCAM_HAS(api, GetParamSparseTable) & ORLOCAM_HAS(api, IsSparseTable) & ORLOCAM_HAS(api, IsRangeTable);
  ok &= ORLOCAM_HAS(api, IsSparseTableS32) & ORLOCAM_HAS(api, IsRangeTableS32) & ORLOCAM_HAS(api, IsSparseTable64);
  ok &= ORLOCAM_HAS(api, IsRangeTable64) & ORLOCAM_HAS(api, IsParamSupported);
  ok &= ORLOCAM_HAS(api, IsParamS32Supported) & ORLOCAM_HAS(api, IsParam64Supported);
  return ok;
}

void PrintRow(const Row &r) {
  // The widths are minimums: a value list longer than 30 characters is printed whole and pushes
  // the last column to the right.
  std::printf("  %-6s %-15s %-14s %-12s %-12s %-30s %s\n", r.number.c_str(), r.name.c_str(), r.value.c_str(),
              r.min.c_str(), r.max.c_str(), r.values.c_str(), r.supported.c_str());
}

}  // namespace

int RunParams(const Context &ctx) {
  const ModuleApi &api = ctx.api;
  if (!HasParamExports(api)) return kExitMissing;
  CameraSession session;
  if (int rc = OpenSession(api, ctx.options.positional[0], session); rc != kExitOk) return rc;
  if (int rc = ReadSettings(session); rc != kExitOk) return rc;
  // Applied before any row is read, so values and limits both come from the edited blob.
  if (int rc = ApplySets(session, ctx.options.sets); rc != kExitOk) return rc;
  std::printf("camera %u: parameters of its current settings%s\n", static_cast<unsigned>(session.number),
              ctx.options.sets.empty() ? "" : ", with --set applied (not sent)");
  PrintRow({"number", "name", "value", "min", "max", "values", "supported"});
  for (size_t i = 0; i < kParamNameCount; ++i) {
    const ParamName &p = kParamNames[i];
    // Each family has its own set of exports and value type. There is no default, so a new family
    // prints no rows until it gets a case.
    switch (p.family) {
      case ParamFamily::Plain: PrintRow(PlainRow(api, session, p)); break;
      case ParamFamily::S32: PrintRow(S32Row(api, session, p)); break;
      case ParamFamily::Wide64: PrintRow(Wide64Row(api, session, p)); break;
    }
  }
  std::printf("  (n/a: the value is stored but does not apply to this camera)\n");
  // Failed reads show up as result names in their cells and do not change the exit code, unlike in
  // RunInfo.
  return kExitOk;
}

}  // namespace orlocam
