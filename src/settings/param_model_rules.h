// param_model_rules.h: the fixed limits that the parameter setters apply by
// model group (region, exposure, vendor property 40, white-balance gains); the
// group of a model is its row of the model table.
#pragma once

#include <cstdint>

#include "core/model_table.h"

namespace orlo {

struct CameraEntry;

// How a setter limits one value.
enum class BoundKind : uint8_t {
  Clamp,        // raised to lo, then lowered to hi
  FromRecords,  // the same, with lo and hi from the camera's minimum and maximum records
  Fixed,        // replaced by lo, whatever is asked
  Unlimited,    // stored as asked
};

struct BoundRule {
  BoundKind kind;
  int64_t lo;
  int64_t hi;
};

// Sensor-pixel limits of the region. The smallest sides are also what open
// writes into the minimum record.
struct RegionLimits {
  uint32_t maxWidth;
  uint32_t maxHeight;
  uint32_t minWidth;
  uint32_t minHeight;
};

struct ModelRules {
  ModelGroup group;
  RegionLimits region;       // for FromRecords only the smallest sides (see RegionLimitsFor)
  BoundRule exposure;        // parameter 2, thousandths
  BoundRule exposure64;      // Param64Exposure, millionths
  BoundRule prop40;          // parameter 25 and ParamS32Property40, millionths
  BoundRule whiteBalance;    // parameters 28 to 30, thousandths
  bool whiteBalanceRefused;  // the gains answer Orlo_ErrNotSupported (value still stored)
};

// The rules of a model's group.
const ModelRules &RulesOfGroup(ModelGroup group);
// The rules of a vendor model number (its row's group; unlisted models: Other).
const ModelRules &RulesForModel(uint32_t model);

// The region limits of a camera: the row's constants, or for FromRecords the
// width and height of the camera's maximum and minimum records.
RegionLimits RegionLimitsFor(const ModelRules &rules, const CameraEntry &camera);

}  // namespace orlo
