// cmd_params.cpp: the verb params: every parameter with its value in the
// camera's current settings and its unit, its limits, its listed values by
// name or range, and support; notes where the module's answers contradict
// each other; --save writes the settings as a file, --load applies one.
#include <algorithm>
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
      {"unit", ValueUnitLabel(f.param->unit)},
      {"shown_unit", UnitLabel(f.param->unit)},
      {"value", f.valueResult == Orlo_Success || f.valueResult == Orlo_ErrNotSupported ? Json(f.value) : Json()},
      {"shown", ValueText(f)},
      {"applies", f.valueResult == Orlo_Success},
      {"min", LimitJson(f.minResult, f.min)},
      {"max", LimitJson(f.maxResult, f.max)},
      {"values", values},
      {"supported", f.supported == Orlo_Success}};
}

// The widest listed values a line holds; longer lists wrap after a comma.
constexpr size_t kValuesWidth = 40;

size_t Width(const std::string &text) {
  size_t characters = 0;
  for (unsigned char c : text) characters += (c & 0xC0) != 0x80 ? 1 : 0;
  return characters;
}

// The values column's lines: the text cut after commas to fit kValuesWidth.
std::vector<std::string> WrapValues(const std::string &text) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t at = 0; at < text.size();) {
    size_t comma = text.find(',', at);
    const std::string item = text.substr(at, comma == std::string::npos ? std::string::npos : comma + 1 - at);
    at = comma == std::string::npos ? text.size() : comma + 1;
    if (!line.empty() && Width(line) + Width(item) > kValuesWidth) lines.push_back(line), line.clear();
    line += item;
  }
  lines.push_back(line);
  return lines;
}

// Every column as wide as its widest cell, with two spaces between columns.
void PrintTable(const std::vector<Row> &rows) {
  using Field = std::string Row::*;
  const Field fields[] = {&Row::number, &Row::name, &Row::value, &Row::unit, &Row::min, &Row::max, &Row::values};
  size_t widths[7] = {};
  for (const Row &r : rows)
    for (size_t c = 0; c < 7; ++c) {
      size_t w = Width(r.*fields[c]);
      if (fields[c] == &Row::values)
        for (const std::string &line : WrapValues(r.values))
          w = std::max(w, Width(line)), w = std::min(w, kValuesWidth);
      widths[c] = std::max(widths[c], w);
    }
  for (const Row &r : rows) {
    const std::vector<std::string> values = WrapValues(r.values);
    for (size_t part = 0; part < values.size(); ++part) {
      std::string line = " ";
      for (size_t c = 0; c < 7; ++c) {
        const std::string cell = fields[c] == &Row::values ? values[part] : part == 0 ? r.*fields[c] : "";
        line += " " + Pad(cell, widths[c] + 1);
      }
      line += part == 0 ? r.supported : "";
      while (!line.empty() && line.back() == ' ') line.pop_back();
      Say("%s\n", line.c_str());
    }
  }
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
  std::vector<Row> rows{{"number", "name", "value", "unit", "min", "max", "values", "supported"}};
  for (const ParamFacts &f : facts) rows.push_back(TextRow(f));
  PrintTable(rows);
  Say("  (n/a: the value is stored but does not apply to this camera; region limits are the module's\n"
      "   sensor-pixel limits divided by the binning, so that they count binned pixels as the values do)\n");
  // Where the module lists the values, its min and max come from the camera's
  // records and need not contain the list: that is the module's design, said
  // once. A list announced but not given for a parameter the camera does not
  // support is no news either. Anything else is worth a line.
  std::string listed;
  std::vector<std::string> odd;
  for (const ParamFacts &f : facts) {
    const std::vector<std::string> own = OddAnswers(f);
    if (own.empty()) continue;
    if (!f.listed.empty()) {
      listed += (listed.empty() ? "" : ", ") + std::string(f.param->name);
    } else if (!(f.listedAnswer && f.listed.empty() && f.supported != Orlo_Success)) {
      odd.insert(odd.end(), own.begin(), own.end());
    }
  }
  if (!odd.empty()) {
    Say("The module's answers that contradict each other:\n");
    for (const std::string &note : odd) Say("  %s\n", note.c_str());
  }
  if (!listed.empty())
    Say("Note: for %s\n  the module reports min and max from the camera's records, which its list of values goes\n"
        "  beyond by design; the listed values are the ones the camera takes.\n",
        listed.c_str());
  return kExitOk;
}

}  // namespace orlocam
