// param_model_rules.cpp: the table of per-model setter limits.
#include "settings/param_model_rules.h"

#include <initializer_list>

#include "core/camera_table.h"
#include "settings/models.h"

namespace orlo {
namespace {

// Turns a vendor model number into a row of setter limits: the number is sorted into a group, and
// the group's enum value is the index into a constant table. Callers fetch the row first and pass
// it on to the region and binning checks. Binning factors are packed one bit each, so 2, 3, 4 and
// 8 give 4 + 8 + 16 + 256 = 284.
constexpr uint32_t Factors(std::initializer_list<uint32_t> factors) {
  uint32_t mask = 0;
  for (uint32_t f : factors) mask |= 1u << f;
  return mask;
}

constexpr BoundRule kProp40Listed{BoundKind::Clamp, 1000000, 3875000};
constexpr BoundRule kFromRecords{BoundKind::FromRecords, 0, 0};
constexpr BoundRule kWbUnity{BoundKind::Fixed, 1000, 1000};

// Indexed by ModelGroup.
constexpr ModelRules kRules[] = {
    {ModelGroup::A, {2048, 1536, 16, 16}, {BoundKind::Clamp, 0, 6986923},
     {BoundKind::Clamp, 0, 6986923000}, kProp40Listed, kFromRecords, false, Factors({2, 3, 4, 8})},
    {ModelGroup::B, {1280, 1024, 16, 16}, {BoundKind::Clamp, 0, 8842477},
     {BoundKind::Clamp, 0, 8842477000}, kProp40Listed, kFromRecords, false, Factors({2})},
    {ModelGroup::C, {2592, 1944, 24, 16}, {BoundKind::Clamp, 0, 9551981},
     {BoundKind::Clamp, 0, 9551981000}, kProp40Listed, kFromRecords, false, Factors({2, 3, 4, 8})},
    {ModelGroup::FromRecords, {0, 0, 0, 0}, kFromRecords, kFromRecords, kFromRecords, kWbUnity, true, 0},
    {ModelGroup::Other, {640, 480, 16, 16}, {BoundKind::Fixed, 15000, 15000},
     {BoundKind::Unlimited, 0, 0}, {BoundKind::Fixed, 1000000, 1000000}, kWbUnity, false, 0},
};
// RulesForModel indexes the table without a search, so the rows must stand in the enum's order; a
// row inserted ahead of these two stops the build here.
static_assert(kRules[static_cast<int>(ModelGroup::FromRecords)].group == ModelGroup::FromRecords);
static_assert(kRules[static_cast<int>(ModelGroup::Other)].group == ModelGroup::Other);

ModelGroup GroupOfModel(uint32_t model) {
  if (IsModelGroupA(model)) return ModelGroup::A;
  if (IsModelGroupB(model)) return ModelGroup::B;
  if (IsModelGroupC(model)) return ModelGroup::C;
  if (model == kModelFromRecords) return ModelGroup::FromRecords;
  return ModelGroup::Other;
}

}  // namespace

const ModelRules &RulesForModel(uint32_t model) {
  return kRules[static_cast<int>(GroupOfModel(model))];
}

RegionLimits RegionLimitsFor(const ModelRules &rules, const CameraEntry &camera) {
  if (rules.group != ModelGroup::FromRecords) return rules.region;
  // This group's row holds only zeros for the region, so the limits have to come from the camera
  // itself, maximum first.
  return {camera.maximum.format.width, camera.maximum.format.height, camera.minimum.format.width,
          camera.minimum.format.height};
}

bool AcceptsBinning(const ModelRules &rules, uint32_t factor) {
  // The range test comes first because shifting a 32-bit value by 32 or more is undefined. With
  // mask 284, factor 4 tests bit value 16 and passes; factor 1 tests 2 and fails.
  return factor < 32 && (rules.binningMask & (1u << factor)) != 0;
}

}  // namespace orlo
