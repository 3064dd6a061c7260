// param_model_rules.h: the per-model limits that the parameter setters apply
// (region, exposure, vendor property 40, white-balance gains, binning).
#pragma once

#include <cstdint>

namespace orlo {

struct CameraEntry;

enum class ModelGroup : uint8_t { A, B, C, FromRecords, Other };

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

// Sensor-pixel limits of the region.
struct RegionLimits {
  uint32_t maxWidth;
  uint32_t maxHeight;
  uint32_t minWidth;
  uint32_t minHeight;
};

struct ModelRules {
  ModelGroup group;
  RegionLimits region;    // unused for FromRecords (see RegionLimitsFor)
  BoundRule exposure;     // parameter 2, thousandths
  BoundRule exposure64;   // Param64Exposure, millionths
  BoundRule prop40;       // parameter 25 and ParamS32Property40, millionths
  BoundRule whiteBalance; // parameters 28 to 30, thousandths
  bool whiteBalanceRefused;  // the gains answer Orlo_ErrNotSupported (value still stored)
  uint32_t binningMask;   // bit n set: binning factor n is accepted
};

// The rules of a vendor model number; unlisted models get the Other row.
const ModelRules &RulesForModel(uint32_t model);

// The region limits of a camera: the row's constants, or for FromRecords the
// width and height of the camera's maximum and minimum records.
RegionLimits RegionLimitsFor(const ModelRules &rules, const CameraEntry &camera);

// True when factor is one of the binning factors the model accepts.
bool AcceptsBinning(const ModelRules &rules, uint32_t factor);

}  // namespace orlo
