// names.cpp: the name tables of names.h.
#include "names.h"

#include <cerrno>
#include <cstdlib>

namespace orlocam {

std::string ResultName(Orlo_Result result) {
#define ORLOCAM_RESULT_CASE(name, value) \
  if (result == (value)) return #name " (" #value ")";
  ORLO_RESULT_LIST(ORLOCAM_RESULT_CASE)
#undef ORLOCAM_RESULT_CASE
  return "unknown result (" + std::to_string(result) + ")";
}

const ParamName kParamNames[] = {
    {ParamFamily::Plain, ParamExposure, "exposure", "ParamExposure"},
    {ParamFamily::Plain, ParamBinning, "binning", "ParamBinning"},
    {ParamFamily::Plain, ParamBinningX, "binning-x", "ParamBinningX"},
    {ParamFamily::Plain, ParamBinningY, "binning-y", "ParamBinningY"},
    {ParamFamily::Plain, ParamModelClass, "model-class", "ParamModelClass"},
    {ParamFamily::Plain, ParamTriggerMode, "trigger-mode", "ParamTriggerMode"},
    {ParamFamily::Plain, ParamCameraFormat, "camera-format", "ParamCameraFormat"},
    {ParamFamily::Plain, ParamRoiX, "roi-x", "ParamRoiX"},
    {ParamFamily::Plain, ParamRoiY, "roi-y", "ParamRoiY"},
    {ParamFamily::Plain, ParamRoiWidth, "roi-width", "ParamRoiWidth"},
    {ParamFamily::Plain, ParamRoiHeight, "roi-height", "ParamRoiHeight"},
    {ParamFamily::Plain, ParamCaptureMode, "capture-mode", "ParamCaptureMode"},
    {ParamFamily::Plain, ParamProperty40, "property40", "ParamProperty40"},
    {ParamFamily::Plain, ParamConvert, "convert", "ParamConvert"},
    {ParamFamily::Plain, ParamWbGain41, "wb-gain41", "ParamWbGain41"},
    {ParamFamily::Plain, ParamWbGain4344, "wb-gain4344", "ParamWbGain4344"},
    {ParamFamily::Plain, ParamWbGain42, "wb-gain42", "ParamWbGain42"},
    {ParamFamily::Plain, ParamProperty64, "property64", "ParamProperty64"},
    {ParamFamily::Plain, ParamOutputFormat, "output-format", "ParamOutputFormat"},
    {ParamFamily::Plain, ParamScaleFactor, "scale-factor", "ParamScaleFactor"},
    {ParamFamily::S32, ParamS32Property40, "property40-s32", "ParamS32Property40"},
    {ParamFamily::Wide64, Param64Exposure, "exposure-64", "Param64Exposure"},
};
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

}  // namespace orlocam
