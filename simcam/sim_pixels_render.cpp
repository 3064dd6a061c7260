// sim_pixels_render.cpp: the fast raw-frame renderer (per-column and per-row
// factor tables, branch-free row loops the compiler vectorises), the frame
// geometry and the region statistics of the one-shot calls.
#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <vector>

#include "sim_pixels_scene.h"

namespace simcam {
namespace {

using namespace detail;

// BaseRow16 copies whole uint16_t words into the byte buffer, so the host's byte order decides
// which half lands first.
static_assert(std::endian::native == std::endian::little, "sample stores assume a little-endian host");

using Plan = RenderPlan;

// The delivered columns (or rows) whose footprint meets [begin, end), as a range.
template <class FootprintOf>
void OverlapRange(uint32_t count, uint32_t begin, uint32_t end, FootprintOf footprintOf, uint32_t range[2]) {
  range[0] = range[1] = 0;
  uint32_t i = 0;
  while (i < count && !Overlaps(footprintOf(i), begin, end)) ++i;
  // The overlapping positions are taken to form one unbroken run. If none overlaps, both ends
  // become count, which is an empty range.
  range[0] = i;
  while (i < count && Overlaps(footprintOf(i), begin, end)) ++i;
  range[1] = i;
}

// A Bayer site depends on the low bits of column and row, so two tables, one per row parity, cover
// the frame. Colour and white balance live here; the row factors carry only the vertical shading.
void BuildColumns(const SceneParams &p, Plan &plan) {
  for (uint32_t parity = 0; parity < 2; ++parity)
    for (uint32_t i = 0; i < plan.w; ++i) {
      const Site site = SiteAt(p.pattern, i, parity);
      plan.column[parity][i] = ColumnFactor(p, site, ColumnLevelSum(p, site, ColumnFootprint(p, i)));
    }
}

// The sensor span [first, last] that delivered positions [begin, end) average.
template <class FootprintOf>
void SensorSpan(uint32_t begin, uint32_t end, FootprintOf footprintOf, uint32_t &first, uint32_t &last) {
  // An empty range would leave first above last, so callers must pass at least one position;
  // BuildPlan returns before BuildOverlay when the square is out of view.
  first = UINT32_MAX, last = 0;
  for (uint32_t i = begin; i < end; ++i) {
    const Footprint f = footprintOf(i);
    first = std::min(first, f.first);
    // The span is inclusive: first 10, step 2 and count 3 end at 14.
    last = std::max(last, f.first + f.step * (f.count - 1));
  }
}

// Tabulates levels by sensor position, counted from t.x0 and t.y0, for just the span that the
// overlapped samples read. It may throw std::bad_alloc, which BuildPlan catches.
void BuildOverlay(const SceneParams &p, Plan &plan) {
  OverlayTables &t = plan.overlay;
  uint32_t lastX = 0, lastY = 0;
  SensorSpan(
      plan.squareColumns[0], plan.squareColumns[1], [&](uint32_t i) { return ColumnFootprint(p, i); }, t.x0, lastX);
  SensorSpan(
      plan.squareRows[0], plan.squareRows[1], [&](uint32_t j) { return RowFootprint(p, j); }, t.y0, lastY);
  // The spans change as the square moves; room for the whole region (the
  // last footprint may reach up to two bins past it) keeps a reused plan from
  // growing frame after frame.
  const size_t columns = size_t(p.width) + 2 * size_t(p.binX), rows = size_t(p.height) + 2 * size_t(p.binY);
  t.row.reserve(std::max(rows, size_t(lastY - t.y0) + 1));
  for (uint32_t site = kRed; site <= kMono; ++site) {
    t.column[site].reserve(std::max(columns, size_t(lastX - t.x0) + 1));
    t.column[site].resize(size_t(lastX - t.x0) + 1);
    for (uint32_t x = t.x0; x <= lastX; ++x) t.column[site][x - t.x0] = ColumnLevel(p, Site(site), x);
    // The square ignores the vertical shading. The factor 255 stands in for a full row level, so
    // these values share the scale of column level times row level.
    t.checker[site][0] = CheckerLevel(Site(site), 0) * 255;
    t.checker[site][1] = CheckerLevel(Site(site), 1) * 255;
    t.factor[site] = OverlayFactor(p, Site(site));
  }
  t.row.resize(size_t(lastY - t.y0) + 1);
  for (uint32_t y = t.y0; y <= lastY; ++y) t.row[y - t.y0] = RowLevel(p, y);
}

// OverlaySample from the tables: the same sums, the same result.
uint32_t TableOverlaySample(const SceneParams &p, const Plan &plan, uint32_t i, uint32_t j) {
  const OverlayTables &t = plan.overlay;
  const Square &sq = plan.square;
  const Site site = SiteAt(p.pattern, i, j);
  const Footprint fx = ColumnFootprint(p, i), fy = RowFootprint(p, j);
  const uint32_t *column = t.column[site].data() - t.x0;
  uint64_t sum = 0;
  for (uint32_t b = 0, y = fy.first; b < fy.count; ++b, y += fy.step) {
    // Left of or above the square the unsigned difference wraps to a huge value, so a single
    // comparison with side checks both edges: y = 98 with y0 = 100 gives 4294967294.
    const uint32_t dy = y - sq.y0, rowLevel = t.row[y - t.y0];
    const bool insideY = dy < sq.side;
    for (uint32_t a = 0, x = fx.first; a < fx.count; ++a, x += fx.step) {
      const uint32_t dx = x - sq.x0;
      // Neighbouring cells differ in the parity of their summed cell indices: with cellShift 3, dx
      // = 9 and dy = 3 give 1 + 0, the second colour.
      sum += (insideY && dx < sq.side) ? t.checker[site][((dx >> sq.cellShift) + (dy >> sq.cellShift)) & 1]
                                       : column[x] * rowLevel;
    }
  }
  const uint64_t factor = t.factor[site];
  // Tests for overflow by division before multiplying; a product too large for 64 bits counts as
  // full scale. The zero check protects the division.
  if (factor != 0 && sum > UINT64_MAX / factor) return plan.maxLevel;
  return static_cast<uint32_t>(std::min<uint64_t>(plan.maxLevel, (sum * factor) >> kOverlayShift));
}

// Fills the plan for rows [firstRow, endRow) only. Other entries of plan.row are new or left from
// an earlier use, so RenderRows must be given the same range or a part of it. Returns false when
// memory runs out.
bool BuildPlan(const SceneParams &p, uint32_t firstRow, uint32_t endRow, Plan &plan) {
  plan.w = FrameWidth(p);
  plan.h = FrameHeight(p);
  plan.maxLevel = MaxLevel(p);
  try {
    plan.column[0].resize(plan.w);
    plan.column[1].resize(plan.w);
    plan.row.resize(plan.h);
  } catch (const std::bad_alloc &) {
    return false;
  }
  BuildColumns(p, plan);
  for (uint32_t j = firstRow; j < endRow; ++j) plan.row[j] = RowFactor(p, RowLevelSum(p, RowFootprint(p, j)));
  plan.square = SquareAt(p);
  const uint32_t sx = plan.square.x0, sy = plan.square.y0, side = plan.square.side;
  OverlapRange(
      plan.w, sx, sx + side, [&](uint32_t i) { return ColumnFootprint(p, i); }, plan.squareColumns);
  OverlapRange(
      plan.h, sy, sy + side, [&](uint32_t j) { return RowFootprint(p, j); }, plan.squareRows);
  // Clipping to the requested rows keeps the overlay tables small. Square rows [10, 20) against a
  // band [30, 40) become [30, 20), which the next test treats as empty.
  plan.squareRows[0] = std::max(plan.squareRows[0], firstRow);
  plan.squareRows[1] = std::min(plan.squareRows[1], endRow);
  if (plan.squareColumns[0] >= plan.squareColumns[1] || plan.squareRows[0] >= plan.squareRows[1]) {
    // Zeroed ranges make RenderRows skip the overlay on every row, so the stale or unfilled
    // overlay tables are never read.
    plan.squareColumns[0] = plan.squareColumns[1] = plan.squareRows[0] = plan.squareRows[1] = 0;
    return true;
  }
  try {
    BuildOverlay(p, plan);
  } catch (const std::bad_alloc &) {
    return false;
  }
  return true;
}

// The row loops work in blocks of a fixed length so that the compiler's
// cheapest vectoriser (the one -O2 enables) takes them; the tail is scalar.
constexpr uint32_t kBlock = 16;

void BaseRow8(const float *__restrict column, float row, float maxLevel, uint8_t *__restrict out, size_t w) {
  uint8_t samples[kBlock];
  size_t i = 0;  // size_t indices: unsigned 32-bit ones could wrap, which stops the vectoriser
  // A width of 40 takes two full blocks and leaves 8 samples to the tail, which uses the same
  // expression.
  for (; i + kBlock <= w; i += kBlock) {
    for (size_t k = 0; k < kBlock; ++k) samples[k] = static_cast<uint8_t>(BaseSample(column[i + k], row, maxLevel));
    std::memcpy(out + i, samples, sizeof samples);
  }
  for (; i < w; ++i) out[i] = static_cast<uint8_t>(BaseSample(column[i], row, maxLevel));
}

// Moves the significant bits to the top of the word, then swaps the bytes if asked. With shift 4,
// 0xABC becomes 0xABC0; swapped it is 0xC0AB, which a little-endian host stores as AB C0.
inline uint16_t Word16(uint32_t value, uint32_t shift, bool bigEndian) {
  const uint32_t word = (value << shift) & 0xFFFF;
  return static_cast<uint16_t>(bigEndian ? (word >> 8) | ((word & 0xFF) << 8) : word);
}

// Byte order is a template parameter so that the inner loop holds no run-time choice.
template <bool BigEndian>
void BaseRow16(const float *__restrict column, float row, float maxLevel, uint32_t shift, uint8_t *__restrict out,
               size_t w) {
  uint16_t words[kBlock];
  size_t i = 0;
  for (; i + kBlock <= w; i += kBlock) {
    for (size_t k = 0; k < kBlock; ++k) words[k] = Word16(BaseSample(column[i + k], row, maxLevel), shift, BigEndian);
    // out is a byte pointer with no promise of 16-bit alignment, hence memcpy and the offset of 2
    // * i.
    std::memcpy(out + 2 * i, words, sizeof words);
  }
  for (; i < w; ++i) {
    const uint16_t word = Word16(BaseSample(column[i], row, maxLevel), shift, BigEndian);
    std::memcpy(out + 2 * i, &word, 2);
  }
}

// Rows [firstRow, endRow) of the frame into out, row firstRow first.
void RenderRows(const SceneParams &p, const Plan &plan, uint32_t firstRow, uint32_t endRow, uint8_t *out) {
  const size_t rowBytes = size_t(plan.w) * (p.sixteenBit ? 2 : 1);
  const uint32_t shift = 16 - SampleBits(p);
  for (uint32_t j = firstRow; j < endRow; ++j) {
    uint8_t *line = out + (j - firstRow) * rowBytes;
    // Parity comes from the frame row j, not from the position in out, so a band starting on an
    // odd row keeps its colours.
    const float *column = plan.column[j & 1].data();
    const float maxLevel = float(plan.maxLevel);
    if (!p.sixteenBit)
      BaseRow8(column, plan.row[j], maxLevel, line, plan.w);
    else if (p.littleEndian16)
      BaseRow16<false>(column, plan.row[j], maxLevel, shift, line, plan.w);
    else
      BaseRow16<true>(column, plan.row[j], maxLevel, shift, line, plan.w);
    // The base row is written across the full width first; the samples that meet the square are
    // then overwritten.
    if (j < plan.squareRows[0] || j >= plan.squareRows[1]) continue;
    for (uint32_t i = plan.squareColumns[0]; i < plan.squareColumns[1]; ++i)
      StoreSample(p, line, i, TableOverlaySample(p, plan, i, j));
  }
}

}  // namespace

// Incomplete bins at the edge are dropped, so 1001 columns binned by 2 give 500. A zero bin gives
// an empty frame instead of a division by zero.
uint32_t FrameWidth(const SceneParams &p) { return p.binX ? p.width / p.binX : 0; }
uint32_t FrameHeight(const SceneParams &p) { return p.binY ? p.height / p.binY : 0; }

size_t RawFrameSize(const SceneParams &p) { return size_t(FrameWidth(p)) * FrameHeight(p) * (p.sixteenBit ? 2 : 1); }

bool RenderRawFrame(const SceneParams &p, void *out) {
  // This scratch lives for one call; callers rendering many frames can pass their own and reuse
  // its buffers.
  PixelScratch scratch;
  return RenderRawFrame(p, out, scratch);
}

bool RenderRawFrame(const SceneParams &p, void *out, PixelScratch &scratch) {
  // An empty frame succeeds even with a null out, because nothing is written.
  if (FrameWidth(p) == 0 || FrameHeight(p) == 0) return true;
  if (!out) return false;
  PixelScratch::Buffers *buffers = scratch.Get();
  if (buffers == nullptr || !BuildPlan(p, 0, FrameHeight(p), buffers->plan)) return false;
  RenderRows(p, buffers->plan, 0, buffers->plan.h, static_cast<uint8_t *>(out));
  return true;
}

// Renders the rows the region touches and measures them. The region is in sensor coordinates. An
// empty overlap or failed allocation returns stats before valid is set.
RegionStats MeasureStats(const SceneParams &camera, uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
  RegionStats stats;
  SceneParams p = camera;
  p.sixteenBit = false;  // statistics are of 8-bit levels
  const uint32_t w = FrameWidth(p), h = FrameHeight(p);
  // The start rounds down and the end rounds up, so partly covered bins count. With origin 100 and
  // bin 2, x = 105 and width 3 give (5 / 2) = 2 and (8 + 1) / 2 = 4, columns 2 and 3. The end is
  // taken in 64 bits because x + width may pass 32.
  const auto first = [](uint32_t at, uint32_t origin, uint32_t bin) { return at > origin ? (at - origin) / bin : 0; };
  const auto end = [](uint64_t at, uint32_t origin, uint32_t bin, uint32_t limit) {
    return at > origin ? uint32_t(std::min<uint64_t>(limit, (at - origin + bin - 1) / bin)) : 0u;
  };
  if (w == 0 || h == 0) return stats;
  const uint32_t i0 = first(x, p.offsetX, p.binX), i1 = end(uint64_t(x) + width, p.offsetX, p.binX, w);
  const uint32_t j0 = first(y, p.offsetY, p.binY), j1 = end(uint64_t(y) + height, p.offsetY, p.binY, h);
  if (i0 >= i1 || j0 >= j1) return stats;
  Plan plan;
  std::vector<uint8_t> rows;
  try {
    // RenderRows writes whole rows, so the buffer spans the frame width even for a narrow region.
    rows.resize(size_t(w) * (j1 - j0));
  } catch (const std::bad_alloc &) {
    return stats;
  }
  if (!BuildPlan(p, j0, j1, plan)) return stats;
  RenderRows(p, plan, j0, j1, rows.data());
  uint64_t sum[5] = {0, 0, 0, 0, 0}, count[5] = {0, 0, 0, 0, 0};
  std::vector<uint64_t> levels(5 * 256, 0);  // a histogram per site
  for (uint32_t j = j0; j < j1; ++j)
    for (uint32_t i = i0; i < i1; ++i) {
      // The site needs the frame row j; only the buffer index is relative to j0.
      const Site site = SiteAt(p.pattern, i, j);
      const uint8_t level = rows[size_t(j - j0) * w + i];
      sum[site] += level;
      ++count[site];
      ++levels[size_t(site) * 256 + level];
    }
  // Clipping is judged per channel: a white balance that lifts one channel
  // clips it first.
  for (size_t site = 0; site < 5; ++site) {
    if (count[site] == 0) continue;
    const double clipped = double(levels[site * 256 + 255]) / double(count[site]);
    uint64_t seen = 0;
    // Finds the lowest level at which the running count reaches 99 percent: of 200 samples, 198
    // must lie at or below it. Whole-number arithmetic avoids rounding, and the search ends at
    // 255.
    uint32_t p99 = 0;
    while (p99 < 255 && (seen += levels[site * 256 + p99]) * 100 < count[site] * 99) ++p99;
    stats.clipped = std::max(stats.clipped, clipped);
    stats.p99 = std::max(stats.p99, p99);
  }
  const uint64_t all = sum[0] + sum[1] + sum[2] + sum[3] + sum[4],
                 n = count[0] + count[1] + count[2] + count[3] + count[4];
  stats.valid = true;
  // n cannot be zero here, since empty regions have already returned.
  stats.mean = double(all) / double(n);
  // A site with no samples reports the overall mean, as all four colours do for a mono pattern.
  const auto mean = [&](Site site) { return count[site] ? double(sum[site]) / double(count[site]) : stats.mean; };
  stats.red = mean(kRed);
  stats.green1 = mean(kGreen1);
  stats.green2 = mean(kGreen2);
  stats.blue = mean(kBlue);
  return stats;
}

}  // namespace simcam
