// names.cpp: the name tables of names.h.
#include "names.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace orlo::host {

std::string ResultName(Orlo_Result result) {
#define ORLOCAM_RESULT_CASE(name, value) \
  if (result == (value)) return #name " (" #value ")";
  ORLO_RESULT_LIST(ORLOCAM_RESULT_CASE)
#undef ORLOCAM_RESULT_CASE
  return "unknown result (" + std::to_string(result) + ")";
}

namespace {

// What orlocam adds to the module's list of parameters: the unit a person
// reads a value in, and whether params --save writes it (not a constant, nor a
// copy of another parameter).
struct Presentation {
  ParamUnit unit;
  bool saved;
};

constexpr Presentation PresentationOf(ParamFamily family, uint32_t number) {
  using U = ParamUnit;
  if (family == ParamFamily::S32) return {U::Millionths, false};
  if (family == ParamFamily::Wide64) return {U::Nanoseconds, false};
  switch (number) {
    case ParamExposure:
      return {U::Microseconds, true};
    case ParamBinningX:
    case ParamBinningY:
    case ParamModelClass:
      return {U::Number, false};
    case ParamTriggerMode:
      return {U::Trigger, true};
    case ParamCameraFormat:
    case ParamOutputFormat:
      return {U::Format, true};
    case ParamRoiX:
    case ParamRoiY:
    case ParamRoiWidth:
    case ParamRoiHeight:
      return {U::BinnedPixels, true};
    case ParamProperty40:
      return {U::Millionths, true};
    case ParamConvert:
      return {U::Flag, true};
    case ParamWbGain41:
    case ParamWbGain4344:
    case ParamWbGain42:
      return {U::Factor, true};
    default:
      return {U::Number, true};
  }
}

}  // namespace

// Every parameter of the module's lists, with orlocam's presentation.
#define ORLOCAM_PARAM_ROW(family, param, text) \
  {family, param, text, #param, PresentationOf(family, param).unit, PresentationOf(family, param).saved},
#define ORLOCAM_PLAIN_ROW(param, number, text) ORLOCAM_PARAM_ROW(ParamFamily::Plain, param, text)
#define ORLOCAM_S32_ROW(param, number, text) ORLOCAM_PARAM_ROW(ParamFamily::S32, param, text)
#define ORLOCAM_64_ROW(param, number, text) ORLOCAM_PARAM_ROW(ParamFamily::Wide64, param, text)
const ParamName kParamNames[] = {ORLO_PARAM_LIST(ORLOCAM_PLAIN_ROW) ORLO_PARAM_S32_LIST(ORLOCAM_S32_ROW)
                                     ORLO_PARAM_64_LIST(ORLOCAM_64_ROW)};
#undef ORLOCAM_PLAIN_ROW
#undef ORLOCAM_S32_ROW
#undef ORLOCAM_64_ROW
#undef ORLOCAM_PARAM_ROW
const size_t kParamNameCount = sizeof kParamNames / sizeof kParamNames[0];

const ParamName *FindPlainParam(const std::string &nameOrNumber) {
  uint32_t number = 0;
  bool numeric = ParseU32(nameOrNumber, number);
  for (size_t i = 0; i < kParamNameCount; ++i) {
    const ParamName &row = kParamNames[i];
    if (row.family != ParamFamily::Plain) continue;
    if (numeric ? row.number == number : nameOrNumber == row.name) return &row;
  }
  return nullptr;
}

std::string PlainParamName(uint32_t number) {
  for (size_t i = 0; i < kParamNameCount; ++i)
    if (kParamNames[i].family == ParamFamily::Plain && kParamNames[i].number == number) return kParamNames[i].name;
  return "param-" + std::to_string(number);
}

const InfoKeyName kInfoKeys[] = {
#define ORLOCAM_INFO_ROW(name, key) {name, #name},
    ORLO_INFO_KEY_LIST(ORLOCAM_INFO_ROW)
#undef ORLOCAM_INFO_ROW
};
const size_t kInfoKeyCount = sizeof kInfoKeys / sizeof kInfoKeys[0];

namespace {

struct FormatRow {
  uint32_t code;
  const char *name;
};
constexpr FormatRow kFormats[] = {
#define ORLOCAM_FORMAT_ROW(name, code, text) {name, text},
    ORLO_FORMAT_LIST(ORLOCAM_FORMAT_ROW)
#undef ORLOCAM_FORMAT_ROW
};

}  // namespace

std::string FormatName(uint32_t code) {
  for (const FormatRow &row : kFormats)
    if (row.code == code) return row.name;
  return "format-" + std::to_string(code);
}

bool FindFormatCode(const std::string &name, uint32_t &code) {
  const std::string lower = Lower(name);
  for (const FormatRow &row : kFormats)
    if (lower == row.name) return code = row.code, true;
  return lower.rfind("format-", 0) == 0 && ParseU32(lower.substr(7), code);
}

std::string FormatNameList() {
  std::string text;
  for (const FormatRow &row : kFormats) text += (text.empty() ? "" : ", ") + std::string(row.name);
  return text;
}

const char *BayerName(uint32_t pattern) {
  static const char *const kNames[] = {"RGGB", "GRBG", "GBRG", "BGGR"};
  return pattern < 4 ? kNames[pattern] : "none";
}

bool ParseU32(const std::string &text, uint32_t &value) {
  if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
  errno = 0;
  char *end = nullptr;
  bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  unsigned long long parsed = std::strtoull(text.c_str(), &end, hex ? 16 : 10);
  if (errno != 0 || end == nullptr || *end != '\0' || parsed > 0xFFFFFFFFull) return false;
  value = static_cast<uint32_t>(parsed);
  return true;
}

}  // namespace orlo::host

namespace orlo::host {

namespace {

struct TriggerRow {
  uint32_t value;
  const char *name;
};
constexpr TriggerRow kTriggerModes[] = {{0, "free-run"}, {5, "software"}};

// "a.bcd" of thousandths, exactly.
std::string Thousandths(uint64_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "%llu.%03u", static_cast<unsigned long long>(value / 1000),
                static_cast<unsigned>(value % 1000));
  return text;
}

bool AllDigits(const std::string &text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// "2", "1.25", ".5": a factor with at most three decimals into thousandths.
bool ReadFactor(const std::string &text, uint32_t &value, std::string &error) {
  const size_t dot = text.find('.');
  const std::string whole = text.substr(0, dot), decimals = dot == std::string::npos ? "" : text.substr(dot + 1);
  const bool wholeOk = whole.empty() || AllDigits(whole), decimalsOk = decimals.empty() || AllDigits(decimals);
  if ((whole.empty() && decimals.empty()) || !wholeOk || !decimalsOk)
    return error = "'" + text + "' is not a factor (such as 1.25)", false;
  if (decimals.size() > 3)
    return error = "'" + text + "' has more than three decimals (the module counts thousandths)", false;
  // Seven digits before the point already exceed 4294967.295.
  const uint64_t thousandths = (whole.empty() ? 0ull : std::stoull(whole.substr(0, 8))) * 1000 +
                               std::stoull(decimals + std::string(3 - decimals.size(), '0'));
  if (whole.size() > 7 || thousandths > 0xFFFFFFFFull)
    return error = "'" + text + "' is too large (at most 4294967.295)", false;
  value = static_cast<uint32_t>(thousandths);
  return true;
}

bool ReadWhole(const std::string &text, uint32_t &value, std::string &error, const char *unit) {
  if (ParseU32(text, value)) return true;
  const bool digits = AllDigits(text) || (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'));
  if (digits)
    return error = "'" + text + "' is too large (at most 4294967295" + (unit[0] ? std::string(" ") + unit : "") + ")",
           false;
  if (!text.empty() && text[0] == '-')
    return error = "'" + text + "' is negative (the parameter takes whole numbers from 0)", false;
  return error = "'" + text + "' is not a whole number", false;
}

}  // namespace

std::string Lower(const std::string &text) {
  std::string lower = text;
  for (char &c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

std::string Pad(const std::string &text, size_t width) {
  size_t characters = 0;
  for (unsigned char c : text) characters += (c & 0xC0) != 0x80 ? 1 : 0;
  return characters >= width ? text : text + std::string(width - characters, ' ');
}

const char *UnitLabel(ParamUnit unit) {
  switch (unit) {
    case ParamUnit::Microseconds:
      return "\u00b5s";
    case ParamUnit::Nanoseconds:
      return "ns";
    case ParamUnit::Factor:
      return "factor";
    case ParamUnit::Millionths:
      return "millionths";
    case ParamUnit::BinnedPixels:
      return "binned px";
    case ParamUnit::Format:
      return "format";
    case ParamUnit::Trigger:
      return "mode";
    case ParamUnit::Flag:
      return "0/1";
    case ParamUnit::Number:
      break;
  }
  return "";
}

std::string ShowValue(ParamUnit unit, uint64_t value) {
  if (unit == ParamUnit::Factor) return Thousandths(value);
  if (unit == ParamUnit::Format && value <= 0xFFFFFFFFu) return FormatName(static_cast<uint32_t>(value));
  if (unit == ParamUnit::Trigger)
    for (const TriggerRow &row : kTriggerModes)
      if (row.value == value) return row.name;
  return std::to_string(value);
}

bool ReadValue(ParamUnit unit, const std::string &text, uint32_t &value, std::string &error) {
  if (unit == ParamUnit::Factor) return ReadFactor(text, value, error);
  if (unit == ParamUnit::Format && !AllDigits(text)) {
    if (FindFormatCode(text, value)) return true;
    return error = "'" + text + "' is no format name (one of " + FormatNameList() + ")", false;
  }
  if (unit == ParamUnit::Trigger && !AllDigits(text)) {
    for (const TriggerRow &row : kTriggerModes)
      if (Lower(text) == row.name) return value = row.value, true;
    return error = "'" + text + "' is no trigger mode (free-run or software)", false;
  }
  return ReadWhole(text, value, error, UnitLabel(unit));
}

}  // namespace orlo::host
