// names.cpp: the name tables of names.h.
#include "names.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace orlo::host {

// The list expands to a chain of comparisons, and the first match returns the name with the value
// as spelled in the list. Other results keep their number, as in "unknown result (7)".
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
  // The case labels below are numbers of the plain family, so the other two families must return
  // before the switch.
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
    // A parameter added to the module's list lands here and is saved as a plain number, so a new
    // constant or copy needs a case of its own.
    default:
      return {U::Number, true};
  }
}

// Readable names for the parameters the header names by their vendor
// property; the header's names stay accepted.
struct Rename {
  const char *header;
  const char *readable;
};
// The left names must match the text in the module's list exactly. A row that matches nothing
// raises no error; the parameter just keeps its header name.
constexpr Rename kRenames[] = {{"property40", "gain"}, {"wb-gain41", "red"},       {"wb-gain4344", "green"},
                               {"wb-gain42", "blue"},  {"property64", "demosaic"}, {"property40-s32", "gain-s32"}};

// The comparison goes through string_view because == on two char pointers would compare addresses,
// not text. A name without a row is returned as it came.
constexpr const char *ReadableName(const char *header) {
  for (const Rename &r : kRenames)
    if (std::string_view(r.header) == header) return r.readable;
  return header;
}

// Null means that the parameter was not renamed. It becomes the row's alias, so code that compares
// an alias must test it for null first, as FindPlainParam does.
constexpr const char *OldName(const char *header) {
  for (const Rename &r : kRenames)
    if (std::string_view(r.header) == header) return r.header;
  return nullptr;
}

}  // namespace

// Every parameter of the module's lists, with orlocam's presentation.
#define ORLOCAM_PARAM_ROW(family, param, text) \
  {family,                                     \
   param,                                      \
   ReadableName(text),                         \
   #param,                                     \
   OldName(text),                              \
   PresentationOf(family, param).unit,         \
   PresentationOf(family, param).saved},
#define ORLOCAM_PLAIN_ROW(param, number, text) ORLOCAM_PARAM_ROW(ParamFamily::Plain, param, text)
#define ORLOCAM_S32_ROW(param, number, text) ORLOCAM_PARAM_ROW(ParamFamily::S32, param, text)
#define ORLOCAM_64_ROW(param, number, text) ORLOCAM_PARAM_ROW(ParamFamily::Wide64, param, text)
// The rows are built from the module's own lists, so a parameter added there appears here too. The
// row for "property40" gets the name "gain" and the alias "property40". The values are given by
// position and must follow the field order of ParamName.
const ParamName kParamNames[] = {ORLO_PARAM_LIST(ORLOCAM_PLAIN_ROW) ORLO_PARAM_S32_LIST(ORLOCAM_S32_ROW)
                                     ORLO_PARAM_64_LIST(ORLOCAM_64_ROW)};
#undef ORLOCAM_PLAIN_ROW
#undef ORLOCAM_S32_ROW
#undef ORLOCAM_64_ROW
#undef ORLOCAM_PARAM_ROW
const size_t kParamNameCount = sizeof kParamNames / sizeof kParamNames[0];

// Both "gain" and "property40" lead to the same row. Names are compared with case, unlike format
// names. The result points into the static table, so the caller must not free it; null means no
// match.
const ParamName *FindPlainParam(const std::string &nameOrNumber) {
  uint32_t number = 0;
  bool numeric = ParseU32(nameOrNumber, number);
  for (size_t i = 0; i < kParamNameCount; ++i) {
    const ParamName &row = kParamNames[i];
    if (row.family != ParamFamily::Plain) continue;
    // A text that parses as a number is compared with numbers alone, never with names.
    if (numeric ? row.number == number
                : nameOrNumber == row.name || (row.alias != nullptr && nameOrNumber == row.alias))
      return &row;
  }
  return nullptr;
}

std::string PlainParamName(uint32_t number) {
  for (size_t i = 0; i < kParamNameCount; ++i)
    if (kParamNames[i].family == ParamFamily::Plain && kParamNames[i].number == number) return kParamNames[i].name;
  return "param-" + std::to_string(number);
}

namespace {

struct InfoWords {
  uint32_t key;
  const char *words;
};
constexpr InfoWords kInfoWords[] = {
    {InfoCameraType, "camera type"},
    {InfoSerialNumber, "serial number"},
    {InfoEnumByte1, "enumeration byte 1"},
    {InfoFixed79, "fixed answer 79"},
    {InfoBitDepth, "bit depth"},
    {InfoImageWidth, "image width"},
    {InfoImageHeight, "image height"},
    {InfoRawImageBytes, "raw image bytes"},
    {InfoIsColour, "colour"},
    {InfoMaxWidth, "sensor width"},
    {InfoMaxHeight, "sensor height"},
    {InfoEnumByte0, "enumeration byte 0"},
    {InfoSerialCopy, "serial number (copy)"},
    {InfoModelValueA, "model value A"},
    {InfoFixed1, "fixed answer 1"},
    {InfoModelValueC, "model value C"},
    {InfoModelValueB, "model value B"},
    {InfoImageBytes, "image bytes"},
};

// A key without words falls back to its identifier, so the module's key list can grow before
// kInfoWords does.
constexpr const char *WordsOf(uint32_t key, const char *id) {
  for (const InfoWords &w : kInfoWords)
    if (w.key == key) return w.words;
  return id;
}

}  // namespace

const InfoKeyName kInfoKeys[] = {
#define ORLOCAM_INFO_ROW(name, key) {name, #name, WordsOf(name, #name)},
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

// A code outside the table becomes text such as "format-99", which FindFormatCode reads back to
// the same code.
std::string FormatName(uint32_t code) {
  for (const FormatRow &row : kFormats)
    if (row.code == code) return row.name;
  return "format-" + std::to_string(code);
}

bool FindFormatCode(const std::string &name, uint32_t &code) {
  // Only the input is lowered, so a format name in the module's list must be lower case to be
  // found.
  const std::string lower = Lower(name);
  for (const FormatRow &row : kFormats)
    if (lower == row.name) return code = row.code, true;
  // The prefix test runs first, so substr(7) is reached only when those seven characters exist.
  // "format-" with nothing behind it fails in ParseU32, which leaves code as it was.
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
  // strtoull itself would skip a leading space and accept a sign, turning "-1" into a huge
  // positive number, so these are refused beforehand.
  if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
  // strtoull sets errno on failure but does not clear it on success, so a value left by an earlier
  // call would make a good number fail.
  errno = 0;
  char *end = nullptr;
  // The base is chosen here instead of passing 0, which would read "010" as octal 8; here it is
  // 10. "0x1F" gives 31, while "0x" alone is read as decimal, stops at the x and is refused.
  bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  unsigned long long parsed = std::strtoull(text.c_str(), &end, hex ? 16 : 10);
  // The end pointer must have reached the terminator, which refuses "12ab". The wider type makes
  // 4294967296 visible as too large instead of wrapping to 0. On failure value is not touched.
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

// The index is the number of decimals, so a unit finer than millionths needs more entries here.
constexpr uint64_t kPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000};

// value / 10^digits exactly, with at least three decimals: "1.000", "1.234567".
std::string Fixed(uint64_t value, unsigned digits) {
  const uint64_t scale = kPowersOfTen[digits];
  std::string decimals = std::to_string(value % scale);
  // The remainder loses its leading zeros as a number and gets them back here. For 1020000 with 6
  // digits it is "20000", padded to "020000" and then trimmed to three decimals, which gives
  // "1.020" and not "1.2".
  decimals = std::string(digits - decimals.size(), '0') + decimals;
  while (decimals.size() > 3 && decimals.back() == '0') decimals.pop_back();
  return std::to_string(value / scale) + "." + decimals;
}

bool AllDigits(const std::string &text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// "2", "1.25", ".5": a decimal number with at most `digits` decimals, as a
// whole number of 10^-digits; what names what is read ("a factor").
bool ReadDecimal(const std::string &text, unsigned digits, const char *what, const char *example, uint32_t &value,
                 std::string &error) {
  const size_t dot = text.find('.');
  const std::string whole = text.substr(0, dot), decimals = dot == std::string::npos ? "" : text.substr(dot + 1);
  // Either side of the point may be empty, so "2." and ".5" are accepted. A lone "." and an empty
  // text are refused further down because both sides are empty.
  const bool wholeOk = whole.empty() || AllDigits(whole), decimalsOk = decimals.empty() || AllDigits(decimals);
  if (!text.empty() && text[0] == '-')
    return error = "'" + text + "' is negative (the parameter takes values from 0)", false;
  if ((whole.empty() && decimals.empty()) || !wholeOk || !decimalsOk)
    return error = "'" + text + "' is not " + what + " (such as " + example + ")", false;
  // This must come before the total is formed, where digits - decimals.size() picks the power of
  // ten and would wrap if there were more decimals than digits.
  if (decimals.size() > digits)
    return error = "'" + text + "' has more than " + std::to_string(digits) + " decimals (the module counts " +
                   (digits == 3 ? "thousandths" : "millionths") + ")",
           false;
  const uint64_t scale = kPowersOfTen[digits];
  const uint64_t limit = 0xFFFFFFFFull / scale;
  // Eleven digits before the point already exceed any limit.
  const uint64_t before = whole.empty() ? 0ull : std::stoull(whole.substr(0, 11));
  // The decimals are scaled up to the full count: "1.25" with 3 digits is 1 * 1000 + 25 * 10 =
  // 1250.
  const uint64_t total =
      before * scale + (decimals.empty() ? 0ull : std::stoull(decimals)) * kPowersOfTen[digits - decimals.size()];
  // The test of the whole part is not enough at the edge: with 3 digits, 4294967.295 fits, but
  // 4294967.296 has the same whole part and only its total is over.
  if (whole.size() > 10 || before > limit || total > 0xFFFFFFFFull)
    return error = "'" + text + "' is too large (at most " + Fixed(0xFFFFFFFFull, digits) + ")", false;
  value = static_cast<uint32_t>(total);
  return true;
}

bool EndsWith(const std::string &text, const std::string &end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// An exposure in microseconds from "20ms", "20000us", "20000µs", "0.02s" or
// "20" (milliseconds, the unit shown).
bool ReadExposure(const std::string &text, uint32_t &value, std::string &error) {
  struct Suffix {
    const char *text;
    unsigned digits;  // decimals that still count whole microseconds
    uint64_t scale;   // microseconds per unit
  };
  // The order matters because the first match decides and the others end in "s" too. With "s" in
  // front, "20ms" would leave "20m" as its number. The digits do the conversion: "20ms" with 3 and
  // "0.02s" with 6 both give 20000.
  static const Suffix kSuffixes[] = {{"ms", 3, 1}, {"us", 0, 1}, {"\u00b5s", 0, 1}, {"s", 6, 1}};
  for (const Suffix &suffix : kSuffixes) {
    if (!EndsWith(text, suffix.text)) continue;
    const std::string number = text.substr(0, text.size() - std::strlen(suffix.text));
    if (ReadDecimal(number, suffix.digits, "a time", "20ms, 20000us or 0.02s", value, error)) return true;
    break;
  }
  // An empty error here means that no suffix matched, so error must be empty when this function is
  // called. A bare "20" is then read as milliseconds and gives 20000.
  if (error.empty() && ReadDecimal(text, 3, "a time", "20ms, 20000us or 0.02s", value, error)) return true;
  // These tests look for words in the messages of ReadDecimal to restate them for a time, so a
  // change of wording there must be made here as well. "1.5us" arrives as a complaint about
  // decimals and leaves as one about the microsecond.
  if (error.find("decimals") != std::string::npos)
    return error = "'" + text + "' is finer than the microsecond the camera counts", false;
  if (error.find("negative") != std::string::npos)
    return error = "'" + text + "' is negative (an exposure is a time from 0)", false;
  if (error.find("too large") != std::string::npos)
    return error = "'" + text + "' is too large (at most 4294967.295 ms)", false;
  return error = "'" + text + "' is not a time (such as 20ms, 20000us or 0.02s)", false;
}

bool ReadWhole(const std::string &text, uint32_t &value, std::string &error, const char *unit) {
  if (ParseU32(text, value)) return true;
  // ParseU32 has already refused the text, so one made of decimal digits alone, such as
  // 4294967296, can only have failed by its size.
  const bool digits = AllDigits(text) || (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'));
  if (digits)
    return error = "'" + text + "' is too large (at most 4294967295" + (unit[0] ? std::string(" ") + unit : "") + ")",
           false;
  if (!text.empty() && text[0] == '-')
    return error = "'" + text + "' is negative (the parameter takes whole numbers from 0)", false;
  return error = "'" + text + "' is not a whole number", false;
}

}  // namespace

// Only the letters A to Z change, so the bytes of UTF-8 characters pass through intact and the
// locale has no influence.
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

// The label fits the text that ShowValue makes, not the stored number, hence "ms" for a value kept
// in microseconds. ValueUnitLabel names the unit of the stored number.
const char *UnitLabel(ParamUnit unit) {
  switch (unit) {
    case ParamUnit::Microseconds:
      return "ms";
    case ParamUnit::Nanoseconds:
      return "ns";
    case ParamUnit::Factor:
      return "factor";
    case ParamUnit::Millionths:
      return "factor";
    case ParamUnit::BinnedPixels:
      return "binned px";
    case ParamUnit::Format:
      return "format";
    case ParamUnit::Trigger:
      return "mode";
    case ParamUnit::Flag:
      return "0/1";
    // Number is listed instead of a default label, so a compiler that warns about unhandled
    // enumerators can point out a unit added later.
    case ParamUnit::Number:
      break;
  }
  return "";
}

const char *ValueUnitLabel(ParamUnit unit) {
  if (unit == ParamUnit::Microseconds) return "\u00b5s";
  if (unit == ParamUnit::Millionths) return "millionths";
  return UnitLabel(unit);
}

// Thousandths and millionths come out alike: 1250 as Factor and 1250000 as Millionths both show
// "1.250".
std::string ShowValue(ParamUnit unit, uint64_t value) {
  if (unit == ParamUnit::Factor || unit == ParamUnit::Microseconds) return Fixed(value, 3);
  if (unit == ParamUnit::Millionths) return Fixed(value, 6);
  // A value beyond 32 bits would be cut by the cast and could show the name of another format, so
  // it is printed as a number instead.
  if (unit == ParamUnit::Format && value <= 0xFFFFFFFFu) return FormatName(static_cast<uint32_t>(value));
  // A mode without a row, such as 3, leaves the loop unmatched and is shown as its number.
  if (unit == ParamUnit::Trigger)
    for (const TriggerRow &row : kTriggerModes)
      if (row.value == value) return row.name;
  return std::to_string(value);
}

// This reads back the scale that ShowValue writes, so "1.250" as Factor gives 1250 again.
// Nanoseconds have no case here and are read as a whole number.
bool ReadValue(ParamUnit unit, const std::string &text, uint32_t &value, std::string &error) {
  if (unit == ParamUnit::Factor) return ReadDecimal(text, 3, "a factor", "1.25", value, error);
  if (unit == ParamUnit::Millionths) return ReadDecimal(text, 6, "a factor", "1.25", value, error);
  if (unit == ParamUnit::Microseconds) return ReadExposure(text, value, error);
  // A text of digits skips the name lookup and goes to ReadWhole, so a format code that has no
  // name can still be given. The trigger modes work the same way: "5" and "Software" both give 5.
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
