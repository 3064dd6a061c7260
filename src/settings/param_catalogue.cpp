// param_catalogue.cpp: the rows of the parameter catalogue, their value
// accessors and their value tables.
#include "settings/param_catalogue.h"

#include "core/camera_table.h"
#include "core/model_table.h"
#include "settings/param_units.h"
#include "settings/param_write_rules.h"

namespace orlo {
namespace {

// ---- Value read from a record (also the limit, applied to a limit record) --

uint32_t ReadExposure(const SettingsRecord &r) { return ScaledLow32(r.exposure, kThousandths); }
// Also the read of ParamBinning, so the combined parameter reports the horizontal factor even when
// binY differs.
uint32_t ReadBinX(const SettingsRecord &r) { return r.format.binX; }
uint32_t ReadBinY(const SettingsRecord &r) { return r.format.binY; }
uint32_t ReadModelClass(const SettingsRecord &r) { return ModelRowOf(r.model).modelClass; }
// Any non-zero softTrigger reads as 5. The row has no limit function, so its minimum and maximum
// go through this read too and can only be 0 or 5.
uint32_t ReadTriggerMode(const SettingsRecord &r) { return r.softTrigger != 0 ? 5 : 0; }
uint32_t ReadCameraFormat(const SettingsRecord &r) { return r.cameraFormat; }
// The region is kept in sensor pixels and read in binned pixels; the row's
// dividesByBinning makes the caller refuse a factor of 0 first.
uint32_t ReadRoiX(const SettingsRecord &r) { return r.format.offsetX / r.format.binX; }
// Integer division drops the remainder: an offsetY of 101 with a binY of 2 reads as 50.
uint32_t ReadRoiY(const SettingsRecord &r) { return r.format.offsetY / r.format.binY; }
uint32_t ReadRoiWidth(const SettingsRecord &r) { return r.format.width / r.format.binX; }
uint32_t ReadRoiHeight(const SettingsRecord &r) { return r.format.height / r.format.binY; }
uint32_t ReadCaptureMode(const SettingsRecord &r) { return r.mode24; }
uint32_t ReadProperty40(const SettingsRecord &r) { return ScaledLow32(r.prop40, kMillionths); }
uint32_t ReadConvert(const SettingsRecord &r) { return r.convert; }
uint32_t ReadWbGain41(const SettingsRecord &r) { return ScaledLow32(r.wbGain41, kThousandths); }
// One parameter stands for two gains here; the answer comes from wbGain43 alone.
uint32_t ReadWbGain4344(const SettingsRecord &r) { return ScaledLow32(r.wbGain43, kThousandths); }
uint32_t ReadWbGain42(const SettingsRecord &r) { return ScaledLow32(r.wbGain42, kThousandths); }
uint32_t ReadOutputFormat(const SettingsRecord &r) { return r.outputFormat; }
uint32_t ReadScaleFactor(const SettingsRecord &r) { return r.factor41; }

// Vendor code of property 64 -> parameter value; not the inverse of the write table.
struct CodeMap {
  uint32_t from;
  uint32_t to;
};
// Codes 2 and 3 both read as 4, so the stored code cannot be recovered from the value read.
constexpr CodeMap kProp64Read[] = {{1, 2}, {2, 4}, {3, 4}, {8, 1}};

// Linear search by stored code: 8 reads as 1, while a code without an entry, such as 0 or 5, falls
// through to 0.
uint32_t ReadProperty64(const SettingsRecord &r) {
  for (const CodeMap &m : kProp64Read) {
    if (m.from == r.prop64) return m.to;
  }
  return 0;
}

// ---- Limits that are not the read applied to the limit record -------------

// 5 for every model, also where the value and its list are 6 (the row's modelClass).
uint32_t LimitModelClass(const SettingsRecord &, const CameraEntry &, bool) { return 5; }
// Mixes two records: the colour comes from the camera's current record, the pixel depth from the
// limit record. A colour camera whose limit record has a non-zero pixelDepth answers 4 + 1 = 5; a
// monochrome one with a pixelDepth of 0 answers 2. The isMax flag is not needed, because minimum
// and maximum differ only through the record passed in.
uint32_t LimitCameraFormat(const SettingsRecord &l, const CameraEntry &camera, bool) {
  const uint32_t base = IsColourRecord(ReadCurrent(camera)) ? 4 : 2;
  return base + (l.format.pixelDepth != 0 ? 1 : 0);
}
// The four region limits stay in sensor pixels, while the reads divide by the binning factor. With
// a maximum width of 1920 and a binX of 2, the limit is still 1920 although that width reads as
// 960. PlainLimit does not test dividesByBinning, so these functions must not divide: a limit
// record with a factor of 0 would otherwise divide by zero.
uint32_t LimitRoiX(const SettingsRecord &l, const CameraEntry &, bool) { return l.format.offsetX; }
uint32_t LimitRoiY(const SettingsRecord &l, const CameraEntry &, bool) { return l.format.offsetY; }
uint32_t LimitRoiWidth(const SettingsRecord &l, const CameraEntry &, bool) { return l.format.width; }
uint32_t LimitRoiHeight(const SettingsRecord &l, const CameraEntry &, bool) { return l.format.height; }
// A fixed range of 0 to 1; neither the limit record nor the camera is consulted.
uint32_t LimitConvert(const SettingsRecord &, const CameraEntry &, bool isMax) { return isMax ? 1 : 0; }
// Returns the stored code without the kProp64Read mapping: a limit record holding 8 answers 8,
// where ReadProperty64 would give 1.
uint32_t LimitProperty64(const SettingsRecord &l, const CameraEntry &, bool) { return l.prop64; }

// ---- Value tables -----------------------------------------------------------

// The per-model lists are the model table's columns.
std::span<const uint32_t> BinningListed(const ModelRow &m) { return m.binning.listed; }
// A list of one, pointing at the field inside the row itself. The row must outlive the span, so
// never pass a temporary ModelRow.
std::span<const uint32_t> ModelClassListed(const ModelRow &m) { return {&m.modelClass, 1}; }
std::span<const uint32_t> TriggerListed(const ModelRow &m) { return m.triggerListed; }
bool HasScaleMode(const ModelRow &m) { return m.scaleMode; }

// SelectSparseChoice hands these arrays out as they stand, so their order is the order of the
// answer. It is not ascending; sorting a list would change what callers receive.
constexpr uint32_t kCameraFormatsMono[] = {0, 2, 1, 3};
constexpr uint32_t kCameraFormatsColour[] = {0, 1, 4, 5, 2, 3};
constexpr uint32_t kCaptureModes[] = {0, 2};
constexpr uint32_t kProp64Values[] = {0, 1, 2, 3, 8};
constexpr uint32_t kOutputFormatsMono[] = {2, 3, 8, 10, 11, 12, 0, 1};
constexpr uint32_t kOutputFormatsColour[] = {4, 5, 8, 10, 11, 12, 0, 1, 2, 3};
constexpr uint32_t kScaleFactors[] = {1, 2, 3, 4};

// A null test makes SelectSparseChoice skip the model check, which is how a row accepts every
// model.
constexpr ModelTest kAny = nullptr;
constexpr std::span<const uint32_t> kNoList{};
// A placeholder, empty just like kNoList. What makes a choice use the model's column is its
// modelValues function, so a row with kModelsOwn must also set that last field.
constexpr std::span<const uint32_t> kModelsOwn{};
using CM = ColourMatch;

// Row order matters: the first choice matches only when the model lists binning factors, and the
// second catches the models that list none. That fallback leaves clearsCount false, unlike the
// fallback of kTriggerTable.
constexpr SparseChoice kBinningTable[] = {
    {kAny, CM::Any, kModelsOwn, Orlo_Success, false, BinningListed},
    {kAny, CM::Any, kNoList, Orlo_ErrNotSupported, false},
};
// Needs no fallback row, because ModelClassListed always returns one element and the first choice
// therefore always matches.
constexpr SparseChoice kModelClassTable[] = {
    {kAny, CM::Any, kModelsOwn, Orlo_Success, false, ModelClassListed},
};
// For a model with an empty triggerListed the first choice is passed over and the second answers
// Orlo_ErrNotSupported with clearsCount set.
constexpr SparseChoice kTriggerTable[] = {
    {kAny, CM::Any, kModelsOwn, Orlo_Success, false, TriggerListed},
    {kAny, CM::Any, kNoList, Orlo_ErrNotSupported, true},
};
// The two rows together cover both colour states, so the search cannot run off the end of this
// table; the same holds for kOutputFormatTable.
constexpr SparseChoice kCameraFormatTable[] = {
    {kAny, CM::Monochrome, kCameraFormatsMono, Orlo_Success, false},
    {kAny, CM::Colour, kCameraFormatsColour, Orlo_Success, false},
};
// Models without the scaled capture mode still receive the list, with Orlo_ErrNotSupported.
constexpr SparseChoice kCaptureModeTable[] = {
    {HasScaleMode, CM::Any, kCaptureModes, Orlo_Success, false},
    {kAny, CM::Any, kCaptureModes, Orlo_ErrNotSupported, false},
};
constexpr SparseChoice kProp64Table[] = {
    {kAny, CM::Any, kProp64Values, Orlo_Success, false},
};
constexpr SparseChoice kOutputFormatTable[] = {
    {kAny, CM::Monochrome, kOutputFormatsMono, Orlo_Success, false},
    {kAny, CM::Colour, kOutputFormatsColour, Orlo_Success, false},
};
// The fallback must stay last: it accepts every model, and placed first it would hide the list
// from the models that have the scaled mode.
constexpr SparseChoice kScaleFactorTable[] = {
    {HasScaleMode, CM::Any, kScaleFactors, Orlo_Success, false},
    {kAny, CM::Any, kNoList, Orlo_ErrNotSupported, true},
};
// The answer when there is no row at all, when a row has no choices, or when none of its choices
// matches.
constexpr SparseAnswer kNoTable{kNoList, Orlo_ErrNotSupported, true};

// ---- The plain family --------------------------------------------------------

using PC = ParamCondition;
// For rows without a value table: the loop in SelectSparseChoice runs zero times and ends at
// kNoTable.
constexpr std::span<const SparseChoice> kNone{};

// clang-format off
constexpr ParamRow kCatalogue[] = {
  // number, read, limit, write, applies, dividesByBinning, sparse, sparseTable, rangeTable, supported
  {ParamExposure,    ReadExposure,     nullptr,           WriteExposure,     PC::Always,       false, kNone,             PC::Never,      PC::Always,       PC::Always},
  {ParamBinning,     ReadBinX,         nullptr,           WriteBinning,      PC::Always,       false, kBinningTable,     PC::Always,     PC::Never,        PC::Always},
  {ParamBinningX,    ReadBinX,         nullptr,           WriteBinning,      PC::Always,       false, kBinningTable,     PC::Always,     PC::Never,        PC::Always},
  {ParamBinningY,    ReadBinY,         nullptr,           WriteBinning,      PC::Always,       false, kBinningTable,     PC::Always,     PC::Never,        PC::Always},
  {ParamModelClass,  ReadModelClass,   LimitModelClass,   WriteModelClass,   PC::Always,       false, kModelClassTable,  PC::Always,     PC::Never,        PC::Always},
  {ParamTriggerMode, ReadTriggerMode,  nullptr,           WriteTriggerMode,  PC::Always,       false, kTriggerTable,     PC::Always,     PC::Never,        PC::Always},
  {ParamCameraFormat, ReadCameraFormat, LimitCameraFormat, WriteCameraFormat, PC::Always,       false, kCameraFormatTable, PC::Always,    PC::Never,        PC::Always},
  {ParamRoiX,        ReadRoiX,         LimitRoiX,         WriteRoiX,         PC::Always,       true,  kNone,             PC::Never,      PC::Always,       PC::Always},
  {ParamRoiY,        ReadRoiY,         LimitRoiY,         WriteRoiY,         PC::Always,       true,  kNone,             PC::Never,      PC::Always,       PC::Always},
  {ParamRoiWidth,    ReadRoiWidth,     LimitRoiWidth,     WriteRoiWidth,     PC::Always,       true,  kNone,             PC::Never,      PC::Always,       PC::Always},
  {ParamRoiHeight,   ReadRoiHeight,    LimitRoiHeight,    WriteRoiHeight,    PC::Always,       true,  kNone,             PC::Never,      PC::Always,       PC::Always},
  {ParamCaptureMode, ReadCaptureMode,  nullptr,           WriteCaptureMode,  PC::ModeReadBack, false, kCaptureModeTable, PC::ScaleMode,  PC::Never,        PC::ScaleMode},
  {ParamProperty40,  ReadProperty40,   nullptr,           WriteProperty40,   PC::Always,       false, kNone,             PC::Never,      PC::Always,       PC::Always},
  {ParamConvert,     ReadConvert,      LimitConvert,      WriteConvert,      PC::Always,       false, kNone,             PC::Never,      PC::Never,        PC::Always},
  {ParamWbGain41,    ReadWbGain41,     nullptr,           WriteWbGain41,     PC::ColourSensor, false, kNone,             PC::Never,      PC::ColourSensor, PC::ColourSensor},
  {ParamWbGain4344,  ReadWbGain4344,   nullptr,           WriteWbGain4344,   PC::ColourSensor, false, kNone,             PC::Never,      PC::ColourSensor, PC::ColourSensor},
  {ParamWbGain42,    ReadWbGain42,     nullptr,           WriteWbGain42,     PC::ColourSensor, false, kNone,             PC::Never,      PC::ColourSensor, PC::ColourSensor},
  {ParamProperty64,  ReadProperty64,   LimitProperty64,   WriteProperty64,   PC::Always,       false, kProp64Table,      PC::Always,     PC::Never,        PC::Always},
  {ParamOutputFormat, ReadOutputFormat, nullptr,           WriteOutputFormat, PC::Always,       false, kOutputFormatTable, PC::Always,    PC::Never,        PC::Always},
  {ParamScaleFactor, ReadScaleFactor,  nullptr,           WriteScaleFactor,  PC::ScaleMode,    false, kScaleFactorTable, PC::Always,     PC::Never,        PC::ScaleMode},
};

// Each row names its float field by member pointer, so ReadWideParam needs no accessor per
// parameter. Both fields are also served by the plain family: exposure is scaled there by
// kThousandths and here by kMillionths, so the same record gives different numbers in the two
// families.
constexpr WideParamRow kWideCatalogue[] = {
  {ParamFamily::Signed, ParamS32Property40, &SettingsRecord::prop40,   kMillionths, WriteS32Property40},
  {ParamFamily::Wide64, Param64Exposure,    &SettingsRecord::exposure, kMillionths, Write64Exposure},
};
// clang-format on

// The catalogue has a row for every parameter the public header lists, and
// no other.
constexpr uint32_t kListedParams[] = {
#define ORLO_LISTED_PARAM(name, number, text) number,
    ORLO_PARAM_LIST(ORLO_LISTED_PARAM)
#undef ORLO_LISTED_PARAM
};
// Compares position by position, so the rows must follow the order of ORLO_PARAM_LIST as well as
// its content; two swapped rows fail the check. The sizes are compared first, which keeps index i
// inside both arrays.
constexpr bool CatalogueMatchesList() {
  if (std::size(kCatalogue) != std::size(kListedParams)) return false;
  for (size_t i = 0; i < std::size(kCatalogue); ++i) {
    if (kCatalogue[i].number != kListedParams[i]) return false;
  }
  return true;
}
// Evaluated while compiling: a parameter added to the list without its row, or the reverse, stops
// the build.
static_assert(CatalogueMatchesList(), "the catalogue and ORLO_PARAM_LIST disagree");

// Any is settled first, which leaves two cases for the comparison. Monochrome with a colour of
// false compares false with false and matches; Monochrome with a colour of true does not.
bool ColourMatches(ColourMatch match, bool colour) {
  return match == ColourMatch::Any || (match == ColourMatch::Colour) == colour;
}

}  // namespace

// Only the model conditions look up the model table. ColourSensor trusts the flag in subject, so
// the caller decides which record the colour is taken from, and may take the model from a
// different one, as PlainLimit does.
bool ConditionHolds(ParamCondition condition, const ParamSubject &subject) {
  switch (condition) {
    case ParamCondition::Always:
      return true;
    case ParamCondition::Never:
      return false;
    case ParamCondition::ModeReadBack:
      return ModelRowOf(subject.model).captureModeRead;
    case ParamCondition::ScaleMode:
      return ModelRowOf(subject.model).scaleMode;
    case ParamCondition::ColourSensor:
      return subject.colour;
  }
  // Reached only by a value outside the enumerators; such a condition counts as not holding.
  return false;
}

// The returned pointer refers to the constant catalogue, so it stays valid for the whole run and
// is not to be freed. Callers must handle null for an unknown number.
const ParamRow *FindParamRow(uint32_t number) {
  for (const ParamRow &row : kCatalogue) {
    if (row.number == number) return &row;
  }
  return nullptr;
}

// Both family and number have to match, because each family has its own numbering: a number found
// in one says nothing about the other.
const WideParamRow *FindWideParamRow(ParamFamily family, uint32_t number) {
  for (const WideParamRow &row : kWideCatalogue) {
    if (row.family == family && row.number == number) return &row;
  }
  return nullptr;
}

std::span<const ParamRow> ParamCatalogue() { return kCatalogue; }
std::span<const WideParamRow> WideParamCatalogue() { return kWideCatalogue; }

// Applies the row's member pointer to the given record, so one function serves current, minimum
// and maximum records alike.
uint64_t ReadWideParam(const WideParamRow &row, const SettingsRecord &record) {
  return ScaledLow64(record.*row.field, row.scale);
}

// Takes the first choice that passes the model test, the colour test and, where the list is the
// model's own, the test for a non-empty list. Later rows are therefore fallbacks. A null row is
// accepted, so the result of FindParamRow can be passed on unchecked.
SparseAnswer SelectSparseChoice(const ParamRow *row, const ParamSubject &subject) {
  if (row == nullptr) return kNoTable;
  const ModelRow &model = ModelRowOf(subject.model);
  for (const SparseChoice &choice : row->sparse) {
    if (choice.models != nullptr && !choice.models(model)) continue;
    if (!ColourMatches(choice.colour, subject.colour)) continue;
    // A fixed list is returned even when it is empty; this is how a fallback row with kNoList
    // delivers its own result and clearsCount.
    if (choice.modelValues == nullptr) return {choice.values, choice.result, choice.clearsCount};
    const std::span<const uint32_t> own = choice.modelValues(model);
    // An empty column is not an answer but a reason to try the next choice. For a model without
    // binning factors this moves on from the first row of kBinningTable to its
    // Orlo_ErrNotSupported row.
    if (!own.empty()) return {own, choice.result, choice.clearsCount};
  }
  return kNoTable;
}

}  // namespace orlo
