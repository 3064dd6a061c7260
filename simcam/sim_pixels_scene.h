// sim_pixels_scene.h: the pixel engine's inner model, shared by the fast
// renderer, the scalar reference and the conversions: mosaic sites, the scene's
// light per sensor column and row, binning footprints and the fixed-point
// factors that turn light into sample values.
#pragma once

#include <cstdint>
#include <vector>

#include "sim_pixels.h"

namespace simcam::detail {

// The colour of a delivered sample. Green 1 shares its row with red.
enum Site : uint8_t { kRed = 0, kGreen1 = 1, kGreen2 = 2, kBlue = 3, kMono = 4 };

inline bool IsBayer(uint32_t pattern) { return pattern >= 8 && pattern <= 11; }
// The site of delivered pixel (column, row) of a frame of the given pattern.
Site SiteAt(uint32_t pattern, uint32_t column, uint32_t row);

// Significant bits of a 16-bit sample, 8..16.
uint32_t SampleBits(const SceneParams &p);
// Largest sample value: 255 for 8-bit delivery, else 2^bits - 1.
uint32_t MaxLevel(const SceneParams &p);

// The moving checker square, in sensor pixels; cells of `cell` pixels.
struct Square {
  uint32_t x0, y0, side, cellShift;  // cells of 1 << cellShift pixels
};
Square SquareAt(const SceneParams &p);

// Light of the bars at sensor column x for a site's colour, 0..255.
uint32_t ColumnLevel(const SceneParams &p, Site site, uint32_t x);
// Light of a checker cell (parity 0 or 1) for a site's colour, 0..255.
uint32_t CheckerLevel(Site site, uint32_t parity);
// Brightness of sensor row y, 64 (bottom) .. 255 (top).
uint32_t RowLevel(const SceneParams &p, uint32_t y);
// Light of the whole scene at a sensor pixel, 0..65025 (column x row level,
// or the checker's level times 255 inside the square).
uint32_t SceneLevel(const SceneParams &p, const Square &square, Site site, uint32_t x, uint32_t y);

// The sensor pixels that one delivered column (or row) averages: count
// positions from first, step apart (2 on a colour sensor: same-colour sites).
struct Footprint {
  uint32_t first, step, count;
};
inline Footprint ColumnFootprint(const SceneParams &p, uint32_t column) {
  if (IsBayer(p.pattern)) return {p.offsetX + 2 * p.binX * (column >> 1) + (column & 1), 2, p.binX};
  return {p.offsetX + p.binX * column, 1, p.binX};
}
inline Footprint RowFootprint(const SceneParams &p, uint32_t row) {
  if (IsBayer(p.pattern)) return {p.offsetY + 2 * p.binY * (row >> 1) + (row & 1), 2, p.binY};
  return {p.offsetY + p.binY * row, 1, p.binY};
}
bool Overlaps(const Footprint &f, uint32_t begin, uint32_t end);

// Sample values. Outside the square a sample is BaseSample of the column
// factor (from the footprint's summed column levels: the sample's value in a
// row of full brightness) and the row factor (from its summed row levels, 0..1):
// one single-precision multiply and a clamp, which vectorises on every target
// and gives the same bits on each (SSE arithmetic on both). Inside it is
//   min(maxLevel, (summed SceneLevel * OverlayFactor) >> kOverlayShift).
constexpr uint32_t kOverlayShift = 24;
float ColumnFactor(const SceneParams &p, Site site, uint32_t levelSum);
float RowFactor(const SceneParams &p, uint32_t levelSum);
inline uint32_t BaseSample(float column, float row, float maxLevel) {
  const float v = column * row;
  return static_cast<uint32_t>(static_cast<int32_t>(v < maxLevel ? v : maxLevel));  // 0 .. 65535
}
uint64_t OverlayFactor(const SceneParams &p, Site site);
// One delivered sample whose footprint meets the square, computed sample by sample.
uint32_t OverlaySample(const SceneParams &p, const Square &square, uint32_t column, uint32_t row);

// Sums of ColumnLevel / RowLevel over a footprint.
uint32_t ColumnLevelSum(const SceneParams &p, Site site, const Footprint &f);
uint32_t RowLevelSum(const SceneParams &p, const Footprint &f);

// Writes one value in delivery form: one byte, or a 16-bit word MSB-aligned,
// big-endian unless littleEndian16.
inline void StoreSample(const SceneParams &p, uint8_t *out, uint32_t index, uint32_t value) {
  if (!p.sixteenBit) {
    out[index] = static_cast<uint8_t>(value);
    return;
  }
  const uint32_t word = value << (16 - SampleBits(p));
  const uint8_t high = static_cast<uint8_t>(word >> 8), low = static_cast<uint8_t>(word);
  out[2 * index] = p.littleEndian16 ? low : high;
  out[2 * index + 1] = p.littleEndian16 ? high : low;
}

// The scene's light over the sensor pixels that the square's delivered
// samples average, looked up by the fast renderer instead of recomputed
// sample by sample.
struct OverlayTables {
  uint32_t x0 = 0, y0 = 0;          // sensor position of the first entries
  std::vector<uint32_t> column[5];  // ColumnLevel by site
  std::vector<uint32_t> row;        // RowLevel
  uint32_t checker[5][2] = {};
  uint64_t factor[5] = {};
};

// Everything the fast renderer needs for one frame beside the parameters.
struct RenderPlan {
  uint32_t w = 0, h = 0, maxLevel = 0;
  std::vector<float> column[2];  // column factors for even and odd rows
  std::vector<float> row;        // row factors
  Square square{};
  uint32_t squareColumns[2] = {0, 0};  // [begin, end) of columns whose footprint meets the square
  uint32_t squareRows[2] = {0, 0};
  OverlayTables overlay;
};

}  // namespace simcam::detail

// The work memory a PixelScratch holds. Vectors only grow (resize within
// their capacity allocates nothing), so a scratch settles at the largest
// format it has served.
struct simcam::PixelScratch::Buffers {
  detail::RenderPlan plan;
  std::vector<uint8_t> frame;    // the scaled capture's 8-bit frame
  std::vector<uint8_t> window8;  // the conversions' row windows
  std::vector<uint16_t> window16;
};

namespace simcam::detail {

// The scalar reference renderer: every sample from the model above, one at a
// time, with no tables. The fast renderer must match it byte for byte.
void RenderRawFrameReference(const SceneParams &p, void *out);

// The scalar reference of Convert: every output pixel from its neighbours
// through coordinate functions. Same contract and results as Convert.
bool ConvertReference(uint32_t ordinal, const SceneParams &camera, void *dst, const void *src, uint32_t width,
                      uint32_t height, uint32_t pixelDepth, uint32_t prop64);

}  // namespace simcam::detail
