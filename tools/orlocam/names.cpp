// names.cpp: the name tables of names.h.
#include "names.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace orlocam {

// Translates between numeric codes and readable text by searching small constant tables in order.
// Towards text, a code without a row still gives something usable, such as "param-N" or
// "format-N". Towards numbers, ReadValue picks the reader by the parameter's unit: ReadFactor for
// thousandths, the format or trigger names, or ReadWhole, which rests on ParseU32. A reader that
// fails returns false, and ReadValue and its helpers put a sentence for the user into error.
std::string ResultName(Orlo_Result result) {
// Each entry of ORLO_RESULT_LIST becomes one if statement. The # operator turns both the name and
// the value into text as they are spelled in the list, which is where "(21)" comes from.
#define ORLOCAM_RESULT_CASE(name, value) \
  if (result == (value)) return #name " (" #value ")";
  ORLO_RESULT_LIST(ORLOCAM_RESULT_CASE)
#undef ORLOCAM_RESULT_CASE
  return "unknown result (" + std::to_string(result) + ")";
}

using U = ParamUnit;
// Rows of the S32 and Wide64 families share this table but are passed over by FindPlainParam and
// PlainParamName, so a number used in two families cannot bring up the wrong row.
const ParamName kParamNames[] = {
    {ParamFamily::Plain, ParamExposure, "exposure", "ParamExposure", U::Microseconds, true},
    {ParamFamily::Plain, ParamBinning, "binning", "ParamBinning", U::Number, true},
    {ParamFamily::Plain, ParamBinningX, "binning-x", "ParamBinningX", U::Number, false},
    {ParamFamily::Plain, ParamBinningY, "binning-y", "ParamBinningY", U::Number, false},
    {ParamFamily::Plain, ParamModelClass, "model-class", "ParamModelClass", U::Number, false},
    {ParamFamily::Plain, ParamTriggerMode, "trigger-mode", "ParamTriggerMode", U::Trigger, true},
    {ParamFamily::Plain, ParamCameraFormat, "camera-format", "ParamCameraFormat", U::Format, true},
    {ParamFamily::Plain, ParamRoiX, "roi-x", "ParamRoiX", U::BinnedPixels, true},
    {ParamFamily::Plain, ParamRoiY, "roi-y", "ParamRoiY", U::BinnedPixels, true},
    {ParamFamily::Plain, ParamRoiWidth, "roi-width", "ParamRoiWidth", U::BinnedPixels, true},
    {ParamFamily::Plain, ParamRoiHeight, "roi-height", "ParamRoiHeight", U::BinnedPixels, true},
    {ParamFamily::Plain, ParamCaptureMode, "capture-mode", "ParamCaptureMode", U::Number, true},
    {ParamFamily::Plain, ParamProperty40, "property40", "ParamProperty40", U::Millionths, true},
    {ParamFamily::Plain, ParamConvert, "convert", "ParamConvert", U::Flag, true},
    {ParamFamily::Plain, ParamWbGain41, "wb-gain41", "ParamWbGain41", U::Factor, true},
    {ParamFamily::Plain, ParamWbGain4344, "wb-gain4344", "ParamWbGain4344", U::Factor, true},
    {ParamFamily::Plain, ParamWbGain42, "wb-gain42", "ParamWbGain42", U::Factor, true},
    {ParamFamily::Plain, ParamProperty64, "property64", "ParamProperty64", U::Number, true},
    {ParamFamily::Plain, ParamOutputFormat, "output-format", "ParamOutputFormat", U::Format, true},
    {ParamFamily::Plain, ParamScaleFactor, "scale-factor", "ParamScaleFactor", U::Number, true},
    {ParamFamily::S32, ParamS32Property40, "property40-s32", "ParamS32Property40", U::Millionths, false},
    {ParamFamily::Wide64, Param64Exposure, "exposure-64", "Param64Exposure", U::Nanoseconds, false},
};
// The header declares the array without a size, so other sources need this count to walk it.
const size_t kParamNameCount = sizeof kParamNames / sizeof kParamNames[0];

const ParamName *FindPlainParam(const std::string &nameOrNumber) {
  uint32_t number = 0;
  // Decided once for the whole search: text that parses as a number is compared with row numbers
  // alone, other text with names alone, case-sensitively. Hex such as 0x10 counts as a number too.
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
    {InfoCameraType, "InfoCameraType"},     {InfoSerialNumber, "InfoSerialNumber"},
    {InfoEnumByte1, "InfoEnumByte1"},       {InfoFixed79, "InfoFixed79"},
    {InfoBitDepth, "InfoBitDepth"},         {InfoImageWidth, "InfoImageWidth"},
    {InfoImageHeight, "InfoImageHeight"},   {InfoRawImageBytes, "InfoRawImageBytes"},
    {InfoIsColour, "InfoIsColour"},         {InfoMaxWidth, "InfoMaxWidth"},
    {InfoMaxHeight, "InfoMaxHeight"},       {InfoEnumByte0, "InfoEnumByte0"},
    {InfoSerialCopy, "InfoSerialCopy"},     {InfoModelValueA, "InfoModelValueA"},
    {InfoFixed1, "InfoFixed1"},             {InfoModelValueC, "InfoModelValueC"},
    {InfoModelValueB, "InfoModelValueB"},   {InfoImageBytes, "InfoImageBytes"},
};
const size_t kInfoKeyCount = sizeof kInfoKeys / sizeof kInfoKeys[0];

namespace {

struct FormatRow {
  uint32_t code;
  const char *name;
};
// Serves FormatName, FindFormatCode and FormatNameList, so a new row is shown, accepted and listed
// at once. Names must be in lower case, because FindFormatCode lowers its input before comparing.
// The row order is the order of the list users see.
constexpr FormatRow kFormats[] = {
    {Orlo_FormatRaw8, "raw8"},     {Orlo_FormatRaw16, "raw16"},   {Orlo_FormatMono8, "mono8"},
    {Orlo_FormatMono16, "mono16"}, {Orlo_FormatBayer8, "bayer8"}, {Orlo_FormatBayer16, "bayer16"},
    {Orlo_FormatRgb24, "rgb24"},   {Orlo_FormatRgb48, "rgb48"},   {Orlo_FormatRgba32, "rgba32"},
    {Orlo_FormatRgb24Finished, "rgb24-finished"},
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
  // Takes back what FormatName prints for a code without a row: "format-12" gives 12. rfind from
  // position 0 matches at the start only, and 7 is the length of "format-".
  return lower.rfind("format-", 0) == 0 && ParseU32(lower.substr(7), code);
}

std::string FormatNameList() {
  std::string text;
  for (const FormatRow &row : kFormats) text += (text.empty() ? "" : ", ") + std::string(row.name);
  return text;
}

const char *BayerName(uint32_t pattern) {
  static const char *const kNames[] = {"RGGB", "GRBG", "GBRG", "BGGR"};
  // The bound check guards the array index; 4 and above give "none".
  return pattern < 4 ? kNames[pattern] : "none";
}

bool ParseU32(const std::string &text, uint32_t &value) {
  // strtoull would accept a sign or leading space and turn a negative number into a large positive
  // one, so these first characters are refused beforehand.
  if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
  // strtoull sets errno on overflow but does not clear it on success, so an old value would look
  // like a failure.
  errno = 0;
  char *end = nullptr;
  // The base is chosen here because base 0 would read "010" as octal 8; this way it is 10. A bare
  // "0x" is tried as decimal, stops at the x and fails.
  bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  unsigned long long parsed = std::strtoull(text.c_str(), &end, hex ? 16 : 10);
  // Three separate failures: overflow of 64 bits, characters left over after the number, and a
  // number beyond 32 bits. The caller's value is written only once all have been ruled out.
  if (errno != 0 || end == nullptr || *end != '\0' || parsed > 0xFFFFFFFFull) return false;
  value = static_cast<uint32_t>(parsed);
  return true;
}

}  // namespace orlocam

namespace orlocam {

namespace {

struct TriggerRow {
  uint32_t value;
  const char *name;
};
constexpr TriggerRow kTriggerModes[] = {{0, "free-run"}, {5, "software"}};

// "a.bcd" of thousandths, exactly.
std::string Thousandths(uint64_t value) {
  char text[32];
  // Three fixed digits keep the zeros after the point: 1005 gives "1.005", 1250 gives "1.250".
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
  // Without a point, dot is npos and substr yields the whole text. "2." and ".5" each leave one
  // side empty, which is allowed; "." alone is not. A second point lands in decimals and fails the
  // digit check.
  const std::string whole = text.substr(0, dot), decimals = dot == std::string::npos ? "" : text.substr(dot + 1);
  const bool wholeOk = whole.empty() || AllDigits(whole), decimalsOk = decimals.empty() || AllDigits(decimals);
  if ((whole.empty() && decimals.empty()) || !wholeOk || !decimalsOk)
    return error = "'" + text + "' is not a factor (such as 1.25)", false;
  // Besides refusing finer values, this keeps the unsigned 3 - decimals.size() below from wrapping
  // round.
  if (decimals.size() > 3) return error = "'" + text + "' has more than three decimals (the module counts thousandths)", false;
  // Seven digits before the point already exceed 4294967.295.
  const uint64_t thousandths = (whole.empty() ? 0ull : std::stoull(whole.substr(0, 8))) * 1000 +
                               std::stoull(decimals + std::string(3 - decimals.size(), '0'));
  // "1.25" gives 1 * 1000 + 250, as "25" is padded to "250", so 1250. Cutting the whole part to
  // eight digits keeps stoull from throwing on very long text; the length test then rejects such
  // text. The sum is held in 64 bits so that the limit can be tested before narrowing.
  if (whole.size() > 7 || thousandths > 0xFFFFFFFFull)
    return error = "'" + text + "' is too large (at most 4294967.295)", false;
  value = static_cast<uint32_t>(thousandths);
  return true;
}

bool ReadWhole(const std::string &text, uint32_t &value, std::string &error, const char *unit) {
  if (ParseU32(text, value)) return true;
  // ParseU32 has already failed, so text of decimal digits alone can only have been out of range.
  const bool digits = AllDigits(text) || (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'));
  if (digits) return error = "'" + text + "' is too large (at most 4294967295" + (unit[0] ? std::string(" ") + unit : "") + ")", false;
  if (!text.empty() && text[0] == '-') return error = "'" + text + "' is negative (the parameter takes whole numbers from 0)", false;
  return error = "'" + text + "' is not a whole number", false;
}

}  // namespace

std::string Lower(const std::string &text) {
  std::string lower = text;
  // Changes ASCII letters only, independent of the locale; bytes of UTF-8 characters stay as they
  // are.
  for (char &c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

std::string Pad(const std::string &text, size_t width) {
  size_t characters = 0;
  // Counts characters, not bytes, by skipping UTF-8 continuation bytes (10xxxxxx). The microsecond
  // label has three bytes but two characters, so padding it to 4 adds two spaces and columns stay
  // aligned.
  for (unsigned char c : text) characters += (c & 0xC0) != 0x80 ? 1 : 0;
  return characters >= width ? text : text + std::string(width - characters, ' ');
}

const char *UnitLabel(ParamUnit unit) {
  switch (unit) {
    case ParamUnit::Microseconds: return "\u00b5s";
    case ParamUnit::Nanoseconds: return "ns";
    case ParamUnit::Factor: return "factor";
    case ParamUnit::Millionths: return "millionths";
    case ParamUnit::BinnedPixels: return "binned px";
    case ParamUnit::Format: return "format";
    case ParamUnit::Trigger: return "mode";
    case ParamUnit::Flag: return "0/1";
    // A plain number has no unit; ReadWhole sees the empty label and leaves the unit out of its
    // message.
    case ParamUnit::Number: break;
  }
  return "";
}

std::string ShowValue(ParamUnit unit, uint64_t value) {
  if (unit == ParamUnit::Factor) return Thousandths(value);
  // The range is tested before the cast, since a larger value cut to 32 bits could take on the
  // name of another format.
  if (unit == ParamUnit::Format && value <= 0xFFFFFFFFu) return FormatName(static_cast<uint32_t>(value));
  // A mode without a row falls through to its number: 5 shows as "software", 3 as "3".
  if (unit == ParamUnit::Trigger)
    for (const TriggerRow &row : kTriggerModes)
      if (row.value == value) return row.name;
  return std::to_string(value);
}

bool ReadValue(ParamUnit unit, const std::string &text, uint32_t &value, std::string &error) {
  if (unit == ParamUnit::Factor) return ReadFactor(text, value, error);
  // Decimal digits skip the name lookup and go to ReadWhole, so a code without a row is accepted
  // as long as it fits 32 bits. Hex such as 0x10 is not all digits and is refused here, as it is
  // for trigger modes.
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

}  // namespace orlocam
