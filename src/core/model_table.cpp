// model_table.cpp: the model table, one row per vendor model number.
#include "core/model_table.h"

#include <initializer_list>

#include "core/camera_table.h"

namespace orlo {
namespace {

// Sets bit f for each factor f, the form AcceptsBinning tests: {1, 2, 3, 4, 8} gives 2 + 4 + 8 +
// 16 + 256 = 286. A factor must stay below 32, because a wider shift of a 32-bit value is
// undefined.
constexpr uint32_t Factors(std::initializer_list<uint32_t> factors) {
  uint32_t mask = 0;
  for (uint32_t f : factors) mask |= 1u << f;
  return mask;
}

// The rows hold spans that point at these arrays instead of copying them, so the arrays must live
// as long as the table.
constexpr uint32_t kListedPair[] = {1, 2};
constexpr uint32_t kListedTriple[] = {1, 2, 4};
constexpr uint32_t kListedSingle[] = {1};

// The binning of each group; see BinningFacts for why the columns differ.
constexpr BinningFacts kBinningA{kListedPair, Factors({1, 2, 3, 4, 8}), 8};
constexpr BinningFacts kBinningB{kListedPair, Factors({1, 2}), 2};
// The setter takes 3 and 8 here although neither is listed, and 8 also lies above the reported
// maximum of 4.
constexpr BinningFacts kBinningC{kListedTriple, Factors({1, 2, 3, 4, 8}), 4};
// Model 239 lists and takes only 1, while its maximum record says 2.
constexpr BinningFacts kBinning239{kListedSingle, Factors({1}), 2};
constexpr BinningFacts kBinningOther{{}, Factors({1}), 2};

// A row that uses this list must have softTrigger true, since it offers mode 5. The reverse does
// not hold: 162, 239 and 418 list only 0 and still take 5.
constexpr uint32_t kTriggerBoth[] = {0, 5};
constexpr uint32_t kTriggerFreeRun[] = {0};
constexpr std::span<const uint32_t> kTriggerUnlisted{};

constexpr ModelConstants kConstantsA{0.106f, 0.125f, 3};
constexpr ModelConstants kConstantsC{0.134f, 0.125f, 3};
constexpr ModelConstants kConstantsScaled{0.064f, 0.125f, 3};
constexpr ModelConstants kConstantsDefault{0.2f, 0.001f, 3};

using G = ModelGroup;

// clang-format off
constexpr ModelRow kModels[] = {
  // model, group, type, constants,   class, binning,  trigger listed,  soft,  scale, set 24, read 24
  {139, G::A,           22, kConstantsA,       5, kBinningA,   kTriggerBoth,    true,  false, false, false},
  {158, G::B,           21, kConstantsDefault, 5, kBinningB,   kTriggerBoth,    true,  false, false, false},
  {160, G::B,           24, kConstantsScaled,  5, kBinningB,   kTriggerFreeRun, false, true,  true,  false},
  {161, G::B,           21, kConstantsDefault, 5, kBinningB,   kTriggerFreeRun, false, false, false, false},
  {162, G::B,           21, kConstantsDefault, 5, kBinningB,   kTriggerFreeRun, true,  false, false, false},
  {163, G::A,           22, kConstantsA,       5, kBinningA,   kTriggerBoth,    true,  false, false, false},
  {224, G::B,           24, kConstantsScaled,  5, kBinningB,   kTriggerFreeRun, false, true,  true,  true },
  {225, G::B,           21, kConstantsDefault, 5, kBinningB,   kTriggerFreeRun, false, false, false, false},
  {227, G::A,           22, kConstantsA,       5, kBinningA,   kTriggerBoth,    true,  false, false, false},
  {239, G::FromRecords, 34, kConstantsDefault, 5, kBinning239, kTriggerFreeRun, true,  false, false, false},
  {395, G::A,           22, kConstantsA,       5, kBinningA,   kTriggerBoth,    true,  false, false, false},
  {414, G::B,           21, kConstantsDefault, 5, kBinningB,   kTriggerBoth,    true,  false, false, false},
  {416, G::B,           24, kConstantsScaled,  5, kBinningB,   kTriggerFreeRun, false, true,  false, false},
  {417, G::B,           21, kConstantsDefault, 5, kBinningB,   kTriggerFreeRun, false, false, false, false},
  {418, G::B,           21, kConstantsDefault, 5, kBinningB,   kTriggerFreeRun, true,  false, false, false},
  {419, G::A,           22, kConstantsA,       5, kBinningA,   kTriggerBoth,    true,  false, false, false},
  {428, G::C,           23, kConstantsC,       5, kBinningC,   kTriggerBoth,    true,  false, false, false},
  {453, G::C,           23, kConstantsC,       5, kBinningC,   kTriggerBoth,    true,  false, false, false},
  {485, G::C,           23, kConstantsC,       6, kBinningC,   kTriggerBoth,    true,  false, false, false},
};

// Any model not listed above.
constexpr ModelRow kDefaultRow =
  {0,   G::Other,        0, kConstantsDefault, 5, kBinningOther, kTriggerUnlisted, true, false, false, false};
// clang-format on

}  // namespace

// Scans the rows in order and returns the first match, so a model number should appear once. The
// reference points at static data and stays valid: 485 finds the last row, while 486 falls through
// to the default row.
const ModelRow &ModelRowOf(uint32_t model) {
  for (const ModelRow &row : kModels) {
    if (row.model == model) return row;
  }
  // There is no failure result; a caller that must tell a known model from an unknown one compares
  // the returned row's model field with the number it asked for.
  return kDefaultRow;
}

// The span views the static array, so it can be kept without copying the rows.
std::span<const ModelRow> ModelTable() { return kModels; }

// Gives 24 for model 160, and 0 for an unlisted model through the default row.
int32_t CameraTypeOfModel(uint32_t model) { return ModelRowOf(model).cameraType; }

}  // namespace orlo
