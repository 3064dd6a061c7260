// param_model_rules.cpp: the table of the setters' limits by model group.
#include "settings/param_model_rules.h"

#include "core/camera_table.h"

namespace orlo {
namespace {

constexpr BoundRule kProp40Listed{BoundKind::Clamp, 1000000, 3875000};
constexpr BoundRule kFromRecords{BoundKind::FromRecords, 0, 0};
constexpr BoundRule kWbUnity{BoundKind::Fixed, 1000, 1000};

// Indexed by ModelGroup. The FromRecords row's largest sides are unused: the
// setters read the maximum record, and the minimum record, which open fills
// from this row's smallest sides.
constexpr ModelRules kRules[] = {
    {ModelGroup::A,
     {2048, 1536, 16, 16},
     {BoundKind::Clamp, 0, 6986923},
     {BoundKind::Clamp, 0, 6986923000},
     kProp40Listed,
     kFromRecords,
     false},
    {ModelGroup::B,
     {1280, 1024, 16, 16},
     {BoundKind::Clamp, 0, 8842477},
     {BoundKind::Clamp, 0, 8842477000},
     kProp40Listed,
     kFromRecords,
     false},
    {ModelGroup::C,
     {2592, 1944, 24, 16},
     {BoundKind::Clamp, 0, 9551981},
     {BoundKind::Clamp, 0, 9551981000},
     kProp40Listed,
     kFromRecords,
     false},
    {ModelGroup::FromRecords, {0, 0, 16, 16}, kFromRecords, kFromRecords, kFromRecords, kWbUnity, true},
    {ModelGroup::Other,
     {640, 480, 16, 16},
     {BoundKind::Fixed, 15000, 15000},
     {BoundKind::Unlimited, 0, 0},
     {BoundKind::Fixed, 1000000, 1000000},
     kWbUnity,
     false},
};
static_assert(kRules[static_cast<int>(ModelGroup::A)].group == ModelGroup::A);
static_assert(kRules[static_cast<int>(ModelGroup::B)].group == ModelGroup::B);
static_assert(kRules[static_cast<int>(ModelGroup::C)].group == ModelGroup::C);
static_assert(kRules[static_cast<int>(ModelGroup::FromRecords)].group == ModelGroup::FromRecords);
static_assert(kRules[static_cast<int>(ModelGroup::Other)].group == ModelGroup::Other);

}  // namespace

const ModelRules &RulesOfGroup(ModelGroup group) { return kRules[static_cast<int>(group)]; }

const ModelRules &RulesForModel(uint32_t model) { return RulesOfGroup(ModelRowOf(model).group); }

RegionLimits RegionLimitsFor(const ModelRules &rules, const CameraEntry &camera) {
  if (rules.group != ModelGroup::FromRecords) return rules.region;
  return {camera.maximum.format.width, camera.maximum.format.height, camera.minimum.format.width,
          camera.minimum.format.height};
}

}  // namespace orlo
