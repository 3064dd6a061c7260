// param_catalogue.h: the one description of every parameter. The getters,
// setters, limits, value tables and support queries, and orlocam, all read
// these rows; a parameter is described once, by its number (its name is the
// public header's, ORLO_PARAM_LIST).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "core/settings_record.h"
#include "orlo.h"

namespace orlo {

struct CameraEntry;
struct ModelRow;
struct ModelRules;

// What a condition is asked about: a model number and whether the sensor is a
// colour sensor. Each operation says which record supplies them.
struct ParamSubject {
  uint32_t model;
  bool colour;
};

enum class ParamCondition : uint8_t {
  Always,
  Never,
  ModeReadBack,  // the model reads the capture mode back (its row's captureModeRead)
  ScaleMode,     // the model has the scaled capture mode (its row's scaleMode)
  ColourSensor,  // the sensor is a colour sensor
};

bool ConditionHolds(ParamCondition condition, const ParamSubject &subject);

enum class ColourMatch : uint8_t { Any, Monochrome, Colour };

using ModelTest = bool (*)(const ModelRow &row);
using ModelList = std::span<const uint32_t> (*)(const ModelRow &row);

// One row of a parameter's value table: the first choice whose models and
// colour match answers.
struct SparseChoice {
  ModelTest models;  // null: any model
  ColourMatch colour;
  std::span<const uint32_t> values;  // empty: no list
  Orlo_Result result;
  bool clearsCount;  // without a list: the count is set to 0
  // Set: the list is the model's own column instead of values, and the choice
  // matches only models whose list is not empty.
  ModelList modelValues = nullptr;
};

// The answer of a value table for one model and colour.
struct SparseAnswer {
  std::span<const uint32_t> values;  // empty: no list
  Orlo_Result result;
  bool clearsCount;
};

// What a setter may consult besides the caller's record: the camera, and the
// row and group limits of the record's model.
struct ParamWriteContext {
  const CameraEntry &camera;
  const ModelRow &model;
  const ModelRules &rules;
};

using ParamReadFn = uint32_t (*)(const SettingsRecord &record);
using ParamLimitFn = uint32_t (*)(const SettingsRecord &limit, const CameraEntry &camera, bool isMax);
using ParamWriteFn = Orlo_Result (*)(SettingsRecord &record, const ParamWriteContext &context, uint32_t value);

// A parameter of the plain family (u32 values).
struct ParamRow {
  uint32_t number;
  ParamReadFn read;    // the value read from a record
  ParamLimitFn limit;  // null: read applied to the limit record
  ParamWriteFn write;
  ParamCondition applies;  // when false, reads and limits answer Orlo_ErrNotSupported with the value given
  bool dividesByBinning;   // reading or writing divides by binX or binY
  std::span<const SparseChoice> sparse;  // empty: no value list for any model
  ParamCondition sparseTable;            // answer of Orlo_IsSparseTable
  ParamCondition rangeTable;             // answer of Orlo_IsRangeTable
  ParamCondition supported;              // answer of Orlo_IsParamSupported
};

enum class ParamFamily : uint8_t { Plain, Signed, Wide64 };

using WideWriteFn = Orlo_Result (*)(SettingsRecord &record, const ParamWriteContext &context, uint64_t value);

// A parameter of the signed or 64-bit family: a float field carried in
// millionths. Signed values travel as the low 32 bits of the 64-bit value.
struct WideParamRow {
  ParamFamily family;
  uint32_t number;
  float SettingsRecord::*field;
  double scale;
  WideWriteFn write;
};

// The plain-family row of number, or null for a number that is not supported.
const ParamRow *FindParamRow(uint32_t number);
// The signed or 64-bit row of number, or null.
const WideParamRow *FindWideParamRow(ParamFamily family, uint32_t number);

std::span<const ParamRow> ParamCatalogue();
std::span<const WideParamRow> WideParamCatalogue();

// The value of a wide row read from a record (the limits use it on the
// minimum and maximum records).
uint64_t ReadWideParam(const WideParamRow &row, const SettingsRecord &record);

// The answer of a row's value table for a record's model and colour; rows and
// records without a list get the answer "none, count 0, Orlo_ErrNotSupported".
SparseAnswer SelectSparseChoice(const ParamRow *row, const ParamSubject &subject);

inline bool IsColourRecord(const SettingsRecord &record) { return record.colourPattern != 0.0f; }

}  // namespace orlo
