// sim_format.h: frame-format rules shared by ordinals 255 and 147.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sim_abi.h"
#include "sim_model.h"

namespace simcam {

// Region inside the sensor, at least one binned pixel, binning 1, 2, 3, 4 or 8
// on each axis, pixelDepth 0 or 1. The binning mode words are not examined.
bool ValidFormat(const CameraDesc &camera, const WireFormat &format);

// Bytes of one raw frame: (width / binX) x (height / binY), x2 for 16-bit.
size_t RawSize(const WireFormat &format);

// The list entry nearest to rate (the fastest for a rate above the list);
// the rate itself when the camera has no list.
float NearestRate(const CameraDesc &camera, float rate);

}  // namespace simcam
