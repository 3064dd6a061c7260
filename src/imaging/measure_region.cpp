// measure_region.cpp: MeasureRegion, one axis at a time.
#include "imaging/measure_region.h"

#include <algorithm>

namespace orlo {
namespace {

constexpr uint32_t kAlignment = 8;
constexpr uint32_t kMinimumSide = 8;

// The last 8 pixels before the far edge of the region of interest.
void AtFarEdge(uint32_t &start, uint32_t &length, uint32_t roiStart, uint32_t roiLength) {
  length = std::min(kMinimumSide, roiLength);
  start = roiStart + roiLength - length;
}

// The first 8 pixels of the region of interest.
void AtNearEdge(uint32_t &start, uint32_t &length, uint32_t roiStart, uint32_t roiLength) {
  length = std::min(kMinimumSide, roiLength);
  start = roiStart;
}

// The region's span on one axis against the region of interest's. Unsigned
// 32-bit throughout; the two places where the rule would wrap around (a start
// past the far edge, a start below 8 moved back by 8) measure at that edge.
void ClipAxis(uint32_t &start, uint32_t &length, uint32_t roiStart, uint32_t roiLength) {
  start &= ~(kAlignment - 1);
  length &= ~(kAlignment - 1);
  if (length > roiLength) length = roiLength;
  const uint32_t roiEnd = roiStart + roiLength;
  if (start > roiEnd) return AtFarEdge(start, length, roiStart, roiLength);
  if (start + length > roiEnd) length = roiEnd - start;
  if (length >= kMinimumSide) return;
  if (start < kMinimumSide) return AtNearEdge(start, length, roiStart, roiLength);
  length = kMinimumSide;
  start -= kMinimumSide;
}

}  // namespace

MeasureRect MeasureRegion(const SettingsRecord &record, const MeasureRect &asked) {
  const FrameFormat &roi = record.format;
  if (asked.x == 0 && asked.y == 0 && asked.width == 0 && asked.height == 0) {
    return {roi.offsetX, roi.offsetY, roi.width, roi.height};
  }
  MeasureRect region = asked;
  ClipAxis(region.x, region.width, roi.offsetX, roi.width);
  ClipAxis(region.y, region.height, roi.offsetY, roi.height);
  return region;
}

}  // namespace orlo
