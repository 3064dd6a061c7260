// settings_file.cpp: writing and applying settings files.
#include "settings_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "names.h"
#include "options.h"
#include "os_files.h"
#include "output_file.h"
#include "param_facts.h"
#include "report.h"
#include "suggest.h"

namespace orlocam {
using namespace orlo::host;

namespace {

// Largest settings file that is accepted, 1048576 bytes.
constexpr size_t kMaxSettingsFileBytes = 1024 * 1024;

// Dropping '\r' as well lets files with CRLF line ends parse like others. Text of blanks alone
// gives an empty string.
std::string Trim(const std::string &text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// "# µs, 50 .. 6986000" or "# format, one of raw8, raw16, ...".
std::string Comment(const ParamFacts &f) {
  std::string text = "  # ";
  const char *unit = UnitLabel(f.param->unit);
  text += unit[0] ? unit : "number";
  if (!f.listed.empty()) {
    text += ", one of ";
    for (size_t i = 0; i < f.listed.size(); ++i) text += (i ? ", " : "") + ShowFactValue(f, f.listed[i]);
  } else if (f.minResult == Orlo_Success && f.maxResult == Orlo_Success) {
    text += ", " + ShowFactValue(f, f.min) + " .. " + ShowFactValue(f, f.max);
  }
  return text;
}

}  // namespace

// Builds text that ParseSettingsText can read back: headings and parameters without a value to
// load begin with '#', the rest are "name = value" lines.
std::string FormatSettingsFile(CameraSession &session) {
  std::string text = "# orlocam settings of camera " + std::to_string(session.number) + ", serial " +
                     std::to_string(session.serial) +
                     "\n# name = value, applied in this order by --load; values in the unit --set takes\n";
  for (size_t i = 0; i < kParamNameCount; ++i) {
    const ParamName &p = kParamNames[i];
    // ParseSettingsText looks names up with FindPlainParam, so only this family is written.
    if (p.family != ParamFamily::Plain) continue;
    const ParamFacts f = ReadFacts(*session.api, session.handle, &session.settings, p);
    // Tested before support, so a parameter that is not saved gets this remark whether or not the
    // camera supports it.
    if (!p.saved) {
      text += "# " + std::string(p.name) + " follows from the lines here, or is a constant of the model\n";
    } else if (f.supported != Orlo_Success || f.valueResult != Orlo_Success) {
      text += "# " + std::string(p.name) + ": not supported by this camera\n";
    } else {
      text += std::string(p.name) + " = " + ShowFactValue(f, f.value) + Comment(f) + "\n";
    }
  }
  return text;
}

// Checks every line before anything is applied and stops at the first bad one. Names must be known
// parameters, but values are only required to be non-empty; ApplySetting receives them as text.
bool ParseSettingsText(const std::string &text, std::vector<SettingLine> &lines, std::string &error) {
  unsigned number = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    // The last line may lack its newline.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    // Blank and comment lines count too, so the number matches what an editor shows.
    ++number;
    // A NUL byte would cut the name or the value short where it is used.
    if (line.find('\0') != std::string::npos)
      return error = std::to_string(number) + ": the line holds a NUL byte", false;
    line = Trim(line.substr(0, line.find('#')));
    if (line.empty()) continue;
    const size_t eq = line.find('=');
    // Splits at the first '='; later ones stay in the value. Without any '=' the value is left
    // empty, and the test below refuses the line.
    SettingLine item{number, Trim(line.substr(0, eq)), eq == std::string::npos ? "" : Trim(line.substr(eq + 1))};
    if (eq == std::string::npos || item.name.empty() || item.value.empty())
      return error = std::to_string(number) + ": '" + line + "' is not 'name = value'", false;
    if (FindPlainParam(item.name) == nullptr)
      return error = std::to_string(number) + ": unknown parameter '" + item.name + "'" +
                     DidYouMean(item.name, PlainParamNames()),
             false;
    lines.push_back(item);
  }
  return true;
}

int SaveSettingsFile(CameraSession &session, const std::string &path) {
  // Checked first because FormatSettingsFile reads the parameters through the module.
  if (!HasParamExports(*session.api)) return kExitMissing;
  const std::string text = FormatSettingsFile(session);
  Step("writing the settings to %s", path.c_str());
  // Whole or not at all: a full disk leaves no empty settings file.
  std::string error;
  if (!WriteWholeFile(path, text.data(), text.size(), true, error)) {
    std::fprintf(stderr, "orlocam: %s\n", error.c_str());
    return kExitFailed;
  }
  Say("saved the settings of camera %u to %s\n", static_cast<unsigned>(session.number), path.c_str());
  return kExitOk;
}

int LoadSettingsFile(CameraSession &session, const std::string &path) {
  std::string text, error;
  std::vector<SettingLine> lines;
  // Asking for one byte more than the limit is what makes an oversized file recognisable: a file
  // of exactly the limit passes, while one byte more trips the size test below.
  if (!ReadWholeFile(path, text, error, kMaxSettingsFileBytes + 1)) {
    std::fprintf(stderr, "orlocam: --load: %s\n", error.c_str());
    return kExitFailed;
  }
  // Settings files are a few kilobytes; anything far larger (/dev/zero) is
  // not one, and is not read to its end.
  if (text.size() > kMaxSettingsFileBytes) {
    std::fprintf(stderr, "orlocam: --load %s: larger than %u bytes: not a settings file\n", path.c_str(),
                 static_cast<unsigned>(kMaxSettingsFileBytes));
    return kExitUsage;
  }
  if (!ParseSettingsText(text, lines, error)) {
    // The error begins with the line number, which gives "FILE:LINE: reason".
    std::fprintf(stderr, "orlocam: --load %s:%s\n", path.c_str(), error.c_str());
    return kExitUsage;
  }
  Step("applying %u settings from %s", static_cast<unsigned>(lines.size()), path.c_str());
  for (const SettingLine &line : lines) {
    const std::string where = path + ":" + std::to_string(line.line) + ":";
    // Stops at the first setting that fails. The lines before it have already been applied to the
    // session and are not taken back here.
    if (int rc = ApplySetting(session, line.name, line.value, where); rc != kExitOk) return rc;
  }
  return kExitOk;
}

}  // namespace orlocam
