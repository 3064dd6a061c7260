// record_fields.h: two facts of a camera that only its settings record
// holds: the frame rate it reported with its frame format, and its Bayer
// arrangement. The module's exports name neither, and a host needs both
// before the first frame (to number frames, to announce its format).
#pragma once

#include <cstdint>

#include "orlo.h"

namespace orlo::host {

// The frame rate (frames per second) the camera reported at the last send
// or stream start; 0 when unknown or for a blob in the tagged form.
double SettingsFrameRate(const Orlo_Settings &blob);

// The colour-filter arrangement as Orlo_Frame::bayerPattern numbers it (0
// RGGB, 1 GRBG, 2 GBRG, 3 BGGR), 4 for a monochrome camera or a tagged blob.
uint32_t SettingsBayerPattern(const Orlo_Settings &blob);

}  // namespace orlo::host
