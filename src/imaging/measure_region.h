// measure_region.h: the region a one-shot measurement (auto-exposure, white
// balance) hands to the camera, worked out from the host's region and the
// record's region of interest.
#pragma once

#include <cstdint>

#include "core/settings_record.h"

namespace orlo {

// x, y, width and height in sensor pixels, in the coordinates of the record's
// offsetX, offsetY, width and height.
struct MeasureRect {
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

// All four 0 gives the record's region of interest as it stands. Otherwise
// each value is rounded down to a multiple of 8, the region is clipped to the
// right and bottom edges of the region of interest, and a side below 8 becomes
// 8 with its start moved back by 8. A start past an edge, or one too close to
// 0 to move back, is measured over the 8 pixels at that edge of the region of
// interest (all of it when that side is narrower than 8), so the region sent
// never wraps around.
MeasureRect MeasureRegion(const SettingsRecord &record, const MeasureRect &asked);

}  // namespace orlo
