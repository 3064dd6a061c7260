// sim_format.cpp: frame-format validation, raw frame size and rate matching.
#include "sim_format.h"

#include <cmath>

namespace simcam {
namespace {

// Decides whether a requested region, binning and depth suit a camera, how many bytes its raw
// frame takes, and which listed rate a request gets.
bool ValidBinning(uint32_t bin) { return bin == 1 || bin == 2 || bin == 3 || bin == 4 || bin == 8; }

bool Fits(uint32_t offset, uint32_t extent, uint32_t bin, uint32_t sensor) {
  // Offset and extent are in unbinned sensor pixels. The sum is 64-bit because offset 4294967295
  // plus extent 2 would wrap to 1 and pass.
  return extent >= bin && static_cast<uint64_t>(offset) + extent <= sensor;
}

}  // namespace

bool ValidFormat(const CameraDesc &camera, const WireFormat &format) {
  if (!ValidBinning(format.binX) || !ValidBinning(format.binY) || format.pixelDepth > 1) return false;
  return Fits(format.offsetX, format.width, format.binX, SensorWidth(camera)) &&
         Fits(format.offsetY, format.height, format.binY, SensorHeight(camera));
}

size_t RawSize(const WireFormat &format) {
  if (format.binX == 0 || format.binY == 0) return 0;
  // Integer division drops a partial binned pixel: width 1283 at binX 2 gives 641.
  size_t pixels = static_cast<size_t>(format.width / format.binX) * (format.height / format.binY);
  return pixels * vc_sample_bytes(format.pixelDepth);
}

float NearestRate(const CameraDesc &camera, float rate) {
  if (camera.rateCount == 0) return rate;
  // Comparisons with NaN are false, so the loop would stay at the first entry.
  if (std::isnan(rate)) return camera.rates[camera.rateCount - 1];
  float best = camera.rates[0];
  for (uint32_t i = 1; i < camera.rateCount; ++i)
    if (std::fabs(camera.rates[i] - rate) <= std::fabs(best - rate)) best = camera.rates[i];
  return best;
}

}  // namespace simcam
