// cmd_params.cpp: the verb params: every parameter with its value in the
// camera's current settings and its unit, its limits, its listed values by
// name or range, and support; notes where the module's answers contradict
// each other; --save writes the settings as a file, --load applies one.
#include <cstdio>
#include <string>
#include <vector>

#include "camera_session.h"
#include "capture_setup.h"
#include "commands.h"
#include "names.h"
#include "param_facts.h"
#include "report.h"
#include "settings_file.h"

namespace orlocam {
using namespace orlo::host;

namespace {

struct Row {
  std::string number, name, value, unit, min, max, values, supported;
};

std::string NumberText(const ParamName &p) {
  switch (p.family) {
    case ParamFamily::S32:
      return "s32:" + std::to_string(p.number);
    case ParamFamily::Wide64:
      return "64:" + std::to_string(p.number);
    case ParamFamily::Plain:
      break;
  }
  return std::to_string(p.number);
}

// A value read with result r: the value, marked when the parameter does not
// apply to this camera (result 1 with the value still written).
std::string ValueText(const ParamFacts &f) {
  if (f.valueResult == Orlo_Success) return ShowFactValue(f, f.value);
  if (f.valueResult == Orlo_ErrNotSupported) return ShowFactValue(f, f.value) + " (n/a)";
  return ResultName(f.valueResult);
}

std::string LimitText(const ParamFacts &f, Orlo_Result r, int64_t value) {
  if (r == Orlo_Success) return ShowFactValue(f, value);
  return r == Orlo_ErrNotSupported ? "-" : ResultName(r);
}

std::string ValuesText(const ParamFacts &f) {
  if (!f.listed.empty()) {
    std::string text;
    for (uint32_t v : f.listed) text += (text.empty() ? "" : ",") + ShowFactValue(f, v);
    return text;
  }
  if (f.listedAnswer) return "none";
  return f.range ? "range" : "-";
}

std::string YesNo(Orlo_Result r) {
  if (r == Orlo_Success) return "yes";
  return r == Orlo_ErrNotSupported ? "no" : ResultName(r);
}

Row TextRow(const ParamFacts &f) {
  return {NumberText(*f.param),
          f.param->name,
          ValueText(f),
          UnitLabel(f.param->unit),
          LimitText(f, f.minResult, f.min),
          LimitText(f, f.maxResult, f.max),
          ValuesText(f),
          YesNo(f.supported)};
}

Json LimitJson(Orlo_Result r, int64_t value) { return r == Orlo_Success ? Json(value) : Json(); }

Json FactJson(const ParamFacts &f) {
  Json values = Json();
  if (!f.listed.empty()) {
    values = Json::array();
    for (uint32_t v : f.listed) values.push_back({{"value", v}, {"shown", ShowFactValue(f, v)}});
  } else if (f.range) {
    values = "range";
  }
  return Json{
      {"number", f.param->number},
      {"family", f.param->family == ParamFamily::Plain ? "plain"
                 : f.param->family == ParamFamily::S32 ? "s32"
                                                       : "64"},
      {"name", f.param->name},
      {"unit", UnitLabel(f.param->unit)},
      {"value", f.valueResult == Orlo_Success || f.valueResult == Orlo_ErrNotSupported ? Json(f.value) : Json()},
      {"shown", ValueText(f)},
      {"applies", f.valueResult == Orlo_Success},
      {"min", LimitJson(f.minResult, f.min)},
      {"max", LimitJson(f.maxResult, f.max)},
      {"values", values},
      {"supported", f.supported == Orlo_Success}};
}

void PrintRow(const Row &r) {
  const std::string line = "  " + Pad(r.number, 7) + Pad(r.name, 16) + Pad(r.value, 16) + Pad(r.unit, 12) +
                           Pad(r.min, 15) + Pad(r.max, 15) + Pad(r.values, 35) + r.supported;
  Say("%s\n", line.c_str());
}

}  // namespace

int RunParams(const Context &ctx) {
  const ModuleApi &api = ctx.api;
  const Options &options = ctx.options;
  if (!HasParamExports(api)) return kExitMissing;
  CameraSession session;
  if (int rc = OpenSession(api, options.positional[0], session); rc != kExitOk) return rc;
  session.force = options.force;
  if (int rc = ReadSettings(session); rc != kExitOk) return rc;
  if (!options.load.empty()) {
    if (int rc = LoadSettingsFile(session, options.load); rc != kExitOk) return rc;
  }
  if (int rc = ApplySets(session, options.sets); rc != kExitOk) return rc;
  if (!options.save.empty()) {
    if (int rc = SaveCaptureSettings(session, options.save, options); rc != kExitOk) return rc;
  }
  std::vector<ParamFacts> facts;
  for (size_t i = 0; i < kParamNameCount; ++i)
    facts.push_back(ReadFacts(api, session.handle, &session.settings, kParamNames[i]));
  std::vector<std::string> notes;
  for (const ParamFacts &f : facts)
    for (const std::string &note : OddAnswers(f)) notes.push_back(note);
  const bool changed = !options.sets.empty() || !options.load.empty();
  if (options.json) {
    Json params = Json::array();
    for (const ParamFacts &f : facts) params.push_back(FactJson(f));
    PrintJson(Json{{"camera", session.number},
                   {"serial", session.serial},
                   {"changed_not_sent", changed},
                   {"parameters", params},
                   {"notes", notes}});
    return kExitOk;
  }
  Say("camera %u: parameters of its current settings%s\n", static_cast<unsigned>(session.number),
      changed
          ? (options.load.empty() ? ", with --set applied (not sent)" : ", with --load and --set applied (not sent)")
          : "");
  PrintRow({"number", "name", "value", "unit", "min", "max", "values", "supported"});
  for (const ParamFacts &f : facts) PrintRow(TextRow(f));
  Say("  (n/a: the value is stored but does not apply to this camera; region limits are the module's\n"
      "   sensor-pixel limits divided by the binning, so that they count binned pixels as the values do)\n");
  if (!notes.empty()) {
    Say("The module's answers that contradict each other:\n");
    for (const std::string &note : notes) Say("  %s\n", note.c_str());
  }
  return kExitOk;
}

}  // namespace orlocam
