// sim_pixels_scene.cpp: the synthetic scene and the fixed-point model that
// turns its light into samples (see sim_pixels.h for the picture itself).
#include "sim_pixels_scene.h"

#include <algorithm>

namespace simcam::detail {
namespace {

struct Rgb {
  uint32_t r, g, b;
};

// White, yellow, cyan, green, magenta, red, blue, grey, left to right.
constexpr Rgb kBars[8] = {{255, 255, 255}, {255, 255, 96}, {96, 255, 255}, {96, 255, 96},
                          {255, 96, 255},  {255, 96, 96},  {96, 96, 255},  {160, 160, 160}};
// The checker's two cells: white and a deep blue.
constexpr Rgb kChecker[2] = {{255, 255, 255}, {32, 64, 224}};
// The warm illuminant, in 256ths.
constexpr Rgb kIlluminant = {256, 224, 176};

// Site colours of the 2x2 cell, row by row, for patterns 8..11.
constexpr Site kPatternSites[4][4] = {
    {kRed, kGreen1, kGreen2, kBlue},  // 8  RGGB
    {kGreen1, kRed, kBlue, kGreen2},  // 9  GRBG
    {kGreen2, kBlue, kRed, kGreen1},  // 10 GBRG
    {kBlue, kGreen2, kGreen1, kRed},  // 11 BGGR
};

constexpr double kColumnFactorMax = 1.0e9;  // far above any full scale, far below overflow
constexpr uint64_t kOverlayFactorMax = 1ull << 36;
constexpr double kFullScaleMs = 30.0;

uint32_t Lit(const Rgb &colour, Site site) {
  const uint32_t r = colour.r * kIlluminant.r >> 8, g = colour.g * kIlluminant.g >> 8,
                 b = colour.b * kIlluminant.b >> 8;
  switch (site) {
    case kRed:
      return r;
    case kBlue:
      return b;
    case kMono:
      return (77 * r + 150 * g + 29 * b + 128) >> 8;
    default:
      return g;
  }
}

// Exposure times gain times the site's white-balance gain; 1.0 is full scale
// for the brightest light. Garbage (negative, NaN, huge) is clamped.
double LightScale(const SceneParams &p, Site site) {
  double wb = 1.0;
  if (site == kRed) wb = p.wbRed;
  if (site == kGreen1) wb = p.wbGreen1;
  if (site == kGreen2) wb = p.wbGreen2;
  if (site == kBlue) wb = p.wbBlue;
  const double scale = double(p.exposureMs) / kFullScaleMs * double(p.gain) * wb;
  return scale > 0.0 ? std::min(scale, 1.0e6) : 0.0;  // NaN fails the test too
}

uint32_t Bounce(uint64_t travelled, uint32_t range) {
  if (range == 0) return 0;
  const uint64_t t = travelled % (2ull * range);
  return static_cast<uint32_t>(t <= range ? t : 2ull * range - t);
}

}  // namespace

Site SiteAt(uint32_t pattern, uint32_t column, uint32_t row) {
  if (!IsBayer(pattern)) return kMono;
  return kPatternSites[pattern - 8][(row & 1) * 2 + (column & 1)];
}

uint32_t SampleBits(const SceneParams &p) { return std::clamp<uint32_t>(p.bitsPerSample, 8, 16); }

uint32_t MaxLevel(const SceneParams &p) { return p.sixteenBit ? (1u << SampleBits(p)) - 1 : 255u; }

Square SquareAt(const SceneParams &p) {
  const uint32_t height = std::max<uint32_t>(p.sensorHeight, 1), width = std::max<uint32_t>(p.sensorWidth, 1);
  uint32_t cellShift = 1;
  while ((2u << cellShift) * 24 <= height) ++cellShift;
  const uint32_t side = 4u << cellShift;
  const uint32_t rangeX = width > side ? width - side : 0, rangeY = height > side ? height - side : 0;
  const uint64_t frame = p.frameIndex;
  return {Bounce(frame * 24 + rangeX / 2, rangeX), Bounce(frame * 10 + rangeY / 3, rangeY), side, cellShift};
}

uint32_t ColumnLevel(const SceneParams &p, Site site, uint32_t x) {
  const uint64_t width = std::max<uint32_t>(p.sensorWidth, 1);
  const uint64_t bar = std::min<uint64_t>(7, uint64_t(x) * 8 / width);
  return Lit(kBars[bar], site);
}

uint32_t CheckerLevel(Site site, uint32_t parity) { return Lit(kChecker[parity & 1], site); }

uint32_t RowLevel(const SceneParams &p, uint32_t y) {
  const uint32_t last = p.sensorHeight > 1 ? p.sensorHeight - 1 : 0;
  const uint32_t row = std::min(y, last);
  uint32_t level = last ? 255 - uint32_t(uint64_t(63) * row / last) : 255;
  // A dim band that rolls down by 3 rows per frame, so every region changes.
  if (((uint64_t(row) + 3ull * p.frameIndex) & 63) < 4) level -= level >> 3;
  return level;
}

uint32_t SceneLevel(const SceneParams &p, const Square &square, Site site, uint32_t x, uint32_t y) {
  const uint32_t dx = x - square.x0, dy = y - square.y0;  // wraps below the square
  if (x >= square.x0 && y >= square.y0 && dx < square.side && dy < square.side) {
    return CheckerLevel(site, ((dx >> square.cellShift) + (dy >> square.cellShift)) & 1) * 255;
  }
  return ColumnLevel(p, site, x) * RowLevel(p, y);
}

bool Overlaps(const Footprint &f, uint32_t begin, uint32_t end) {
  if (f.count == 0) return false;
  const uint64_t last = uint64_t(f.first) + uint64_t(f.step) * (f.count - 1);
  return f.first < end && last >= begin;
}

uint32_t ColumnLevelSum(const SceneParams &p, Site site, const Footprint &f) {
  uint32_t sum = 0;
  for (uint32_t k = 0; k < f.count; ++k) sum += ColumnLevel(p, site, f.first + k * f.step);
  return sum;
}

uint32_t RowLevelSum(const SceneParams &p, const Footprint &f) {
  uint32_t sum = 0;
  for (uint32_t k = 0; k < f.count; ++k) sum += RowLevel(p, f.first + k * f.step);
  return sum;
}

float ColumnFactor(const SceneParams &p, Site site, uint32_t levelSum) {
  const double value = double(levelSum) * LightScale(p, site) * MaxLevel(p) / (255.0 * std::max<uint32_t>(p.binX, 1));
  return static_cast<float>(std::min(value, kColumnFactorMax));
}

float RowFactor(const SceneParams &p, uint32_t levelSum) {
  return static_cast<float>(double(levelSum) / (255.0 * std::max<uint32_t>(p.binY, 1)));
}

uint64_t OverlayFactor(const SceneParams &p, Site site) {
  const double bins = double(std::max<uint32_t>(p.binX, 1)) * std::max<uint32_t>(p.binY, 1);
  const double value = LightScale(p, site) * MaxLevel(p) * double(1ull << kOverlayShift) / (65025.0 * bins);
  // value is never negative, so adding 0.5 and truncating rounds to nearest.
  return value >= double(kOverlayFactorMax)
             ? kOverlayFactorMax
             : static_cast<uint64_t>(value + 0.5);  // NOLINT(bugprone-incorrect-roundings)
}

uint32_t OverlaySample(const SceneParams &p, const Square &square, uint32_t column, uint32_t row) {
  const Site site = SiteAt(p.pattern, column, row);
  const Footprint fx = ColumnFootprint(p, column), fy = RowFootprint(p, row);
  uint64_t sum = 0;
  for (uint32_t b = 0; b < fy.count; ++b)
    for (uint32_t a = 0; a < fx.count; ++a)
      sum += SceneLevel(p, square, site, fx.first + a * fx.step, fy.first + b * fy.step);
  const uint64_t factor = OverlayFactor(p, site), maxLevel = MaxLevel(p);
  if (factor != 0 && sum > UINT64_MAX / factor) return static_cast<uint32_t>(maxLevel);
  return static_cast<uint32_t>(std::min<uint64_t>(maxLevel, (sum * factor) >> kOverlayShift));
}

}  // namespace simcam::detail
