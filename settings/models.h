// models.h: the vendor model numbers that the per-model rules switch on.
#pragma once

#include <cstdint>

namespace orlo {

inline bool IsModelGroupA(uint32_t model) {
  return model == 139 || model == 163 || model == 227 || model == 395 || model == 419;
}

inline bool IsModelGroupB(uint32_t model) {
  switch (model) {
    case 158: case 160: case 161: case 162: case 224:
    case 225: case 414: case 416: case 417: case 418:
      return true;
    default:
      return false;
  }
}

inline bool IsModelGroupC(uint32_t model) { return model == 428 || model == 453 || model == 485; }

// Models 160, 224 and 416: the scaled capture mode and its factor.
inline bool HasScaleMode(uint32_t model) { return model == 160 || model == 224 || model == 416; }

constexpr uint32_t kModelFromRecords = 239;  // region limits from the limit records

}  // namespace orlo
