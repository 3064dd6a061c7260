// models.h: the vendor model numbers that the per-model rules switch on, kept
// as lists so that adding a model touches one line.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orlo {

inline constexpr uint32_t kModelGroupA[] = {139, 163, 227, 395, 419};
inline constexpr uint32_t kModelGroupB[] = {158, 160, 161, 162, 224, 225, 414, 416, 417, 418};
inline constexpr uint32_t kModelGroupC[] = {428, 453, 485};
// Models with the scaled capture mode (mode24 2) and its factor.
inline constexpr uint32_t kScaleModeModels[] = {160, 224, 416};

template <size_t N>
constexpr bool ModelIn(const uint32_t (&models)[N], uint32_t model) {
  for (uint32_t m : models) {
    if (m == model) return true;
  }
  return false;
}

constexpr bool IsModelGroupA(uint32_t model) { return ModelIn(kModelGroupA, model); }
constexpr bool IsModelGroupB(uint32_t model) { return ModelIn(kModelGroupB, model); }
constexpr bool IsModelGroupC(uint32_t model) { return ModelIn(kModelGroupC, model); }
constexpr bool HasScaleMode(uint32_t model) { return ModelIn(kScaleModeModels, model); }

constexpr uint32_t kModelFromRecords = 239;  // region limits from the limit records

}  // namespace orlo
