// simcam_pixels_test.cpp: the simulated camera's pixel engine: frame geometry,
// the delivery form of samples, the mosaic, the scene's response to exposure,
// gain and white balance, the conversions and their layouts, the format-12
// post-step, the scaled capture, and the fast paths against their scalar
// references.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <thread>
#include <vector>

#include "sim_pixels.h"
#include "sim_pixels_scene.h"
#include "simcam_fixture.h"

// The engine's sources are compiled into this program, so the global
// allocation functions replaced here see every allocation the engine makes;
// they count while gCountAllocations is set.
namespace {
// Both counters are atomic because the allocation functions run on every thread, including the
// capture threads of the last test. They are initialised as constants, so allocations made before
// main already find them valid.
std::atomic<bool> gCountAllocations{false};
std::atomic<size_t> gAllocations{0};
void *Allocate(std::size_t bytes) {
  if (gCountAllocations) ++gAllocations;
  // malloc(0) may return null, which AllocateOrThrow would take for exhausted memory. Asking for
  // one byte instead gives a zero-sized new a pointer of its own, as the language requires.
  return std::malloc(bytes ? bytes : 1);
}
void *AllocateOrThrow(std::size_t bytes) {
  if (void *p = Allocate(bytes)) return p;
  throw std::bad_alloc();
}
// Kept out of line: inlined into a delete expression, the free of memory from
// operator new would look mismatched to the compiler's checks.
[[gnu::noinline]] void Release(void *p) { std::free(p); }
}  // namespace

// The replacements belong together: each new form here gets its memory from malloc and each delete
// form gives it to free. Dropping one side would pass memory from one allocator to the other's
// release.
void *operator new(std::size_t bytes) { return AllocateOrThrow(bytes); }
void *operator new[](std::size_t bytes) { return AllocateOrThrow(bytes); }
void *operator new(std::size_t bytes, const std::nothrow_t &) noexcept { return Allocate(bytes); }
void *operator new[](std::size_t bytes, const std::nothrow_t &) noexcept { return Allocate(bytes); }
void operator delete(void *p) noexcept { Release(p); }
void operator delete[](void *p) noexcept { Release(p); }
void operator delete(void *p, std::size_t) noexcept { Release(p); }
void operator delete[](void *p, std::size_t) noexcept { Release(p); }

namespace {

using simcam::SceneParams;

// A write past the image shows up as a byte that differs from this value; a stray write that
// happens to store 0xA5 goes unnoticed, though hardly over a run of bytes.
constexpr uint8_t kGuard = 0xA5;
constexpr size_t kGuardBytes = 64;

// The region starts out as the whole sensor, and fields not named here keep the defaults of
// SceneParams. Tests that crop or bin change width, height, offsets and bins afterwards, and leave
// the sensor size alone because the scene is laid out on the sensor.
SceneParams Small(uint32_t width, uint32_t height, uint32_t pattern, bool sixteenBit = false) {
  SceneParams p;
  p.sensorWidth = width;
  p.sensorHeight = height;
  p.width = width;
  p.height = height;
  p.pattern = pattern;
  p.sixteenBit = sixteenBit;
  return p;
}

// A frame rendered into a buffer longer than the image, filled with a guard.
std::vector<uint8_t> Render(const SceneParams &p) {
  // The result is longer than the frame by kGuardBytes. Two renders can be compared whole, but
  // code that needs the exact image must stop at RawFrameSize or trim the vector.
  std::vector<uint8_t> frame(simcam::RawFrameSize(p) + kGuardBytes, kGuard);
  EXPECT_TRUE(simcam::RenderRawFrame(p, frame.data()));
  return frame;
}

// Checks the bytes from used to the end, so used is a size in bytes, not in samples, and must not
// exceed the buffer's size. Writes before the start of the buffer are not seen.
bool GuardIntact(const std::vector<uint8_t> &buffer, size_t used) {
  return std::all_of(buffer.begin() + used, buffer.end(), [](uint8_t b) { return b == kGuard; });
}

// ---------------------------------------------------------------- geometry

struct GeometryCase {
  // The width and height are the region in sensor pixels; frameWidth and frameHeight are what is
  // delivered after binning.
  uint32_t width, height, binX, binY;
  bool sixteenBit;
  uint32_t frameWidth, frameHeight;
};

class Geometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(Geometry, SizeFollowsRegionAndBinning) {
  const GeometryCase &c = GetParam();
  // The 4000 x 3000 sensor is larger than every region in the cases, so the sensor's edge never
  // limits the expected size.
  SceneParams p = Small(4000, 3000, 8, c.sixteenBit);
  p.width = c.width;
  p.height = c.height;
  p.binX = c.binX;
  p.binY = c.binY;
  EXPECT_EQ(simcam::FrameWidth(p), c.frameWidth);
  EXPECT_EQ(simcam::FrameHeight(p), c.frameHeight);
  EXPECT_EQ(simcam::RawFrameSize(p), size_t(c.frameWidth) * c.frameHeight * (c.sixteenBit ? 2 : 1));
  const std::vector<uint8_t> frame = Render(p);
  EXPECT_TRUE(GuardIntact(frame, simcam::RawFrameSize(p)));
}

// Division by the bin drops the remainder: 1000 / 3 gives 333 columns and 9 / 4 gives 2 rows. A
// region smaller than its bin gives 0, and so does a bin of 0, which must not end in a division by
// zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, Geometry,
    ::testing::Values(GeometryCase{640, 480, 1, 1, false, 640, 480}, GeometryCase{640, 480, 2, 2, true, 320, 240},
                      GeometryCase{1000, 10, 3, 1, false, 333, 10}, GeometryCase{17, 1, 1, 1, true, 17, 1},
                      GeometryCase{1, 9, 1, 4, false, 1, 2}, GeometryCase{7, 7, 4, 4, true, 1, 1},
                      GeometryCase{3, 3, 4, 4, false, 0, 0}, GeometryCase{640, 480, 0, 1, false, 0, 480},
                      GeometryCase{640, 480, 1, 0, true, 640, 0}));

TEST(Geometry, EmptyFrameNeedsNoBuffer) {
  SceneParams p = Small(64, 64, 0);
  // A bin of 0 makes the frame width 0, so there is no byte to write and a null buffer is
  // accepted. The 4 x 4 frame below does have bytes, and there null is refused.
  p.binX = 0;
  EXPECT_TRUE(simcam::RenderRawFrame(p, nullptr));
  EXPECT_FALSE(simcam::RenderRawFrame(Small(4, 4, 0), nullptr));
}

// A region crops the sensor: a cropped frame is the matching part of the full
// frame (for a colour sensor with even offsets, which keep the mosaic phase).
TEST(Geometry, RegionCropsTheSensorFrame) {
  for (const uint32_t pattern : {0u, 8u}) {
    SceneParams full = Small(200, 120, pattern);
    SceneParams crop = full;
    // Monochrome has no mosaic phase to keep, so it takes odd offsets. With offset (33, 17) the
    // first cropped sample b[0] has to equal a[17 * 200 + 33], which is a[3433].
    crop.offsetX = pattern ? 34 : 33;
    crop.offsetY = pattern ? 18 : 17;
    crop.width = 101;
    crop.height = 51;
    const std::vector<uint8_t> a = Render(full), b = Render(crop);
    for (uint32_t y = 0; y < crop.height; ++y)
      for (uint32_t x = 0; x < crop.width; ++x)
        ASSERT_EQ(b[y * crop.width + x], a[(y + crop.offsetY) * full.width + x + crop.offsetX])
            << "pattern " << pattern << " at " << x << "," << y;
  }
}

// Binning averages: the binned frame's mean level matches the full frame's.
TEST(Geometry, BinningAveragesSensorPixels) {
  for (const uint32_t pattern : {0u, 11u}) {
    SceneParams full = Small(320, 240, pattern);
    SceneParams binned = full;
    binned.binX = 2;
    binned.binY = 2;
    // The region is given in sensor pixels, so the same 320 x 240 covers both frames although the
    // binned one delivers only 160 x 120. The channel means are compared as well because a binned
    // colour frame is still a mosaic.
    const simcam::RegionStats a = simcam::MeasureStats(full, 0, 0, 320, 240);
    const simcam::RegionStats b = simcam::MeasureStats(binned, 0, 0, 320, 240);
    ASSERT_TRUE(a.valid && b.valid);
    EXPECT_NEAR(b.mean, a.mean, a.mean * 0.02) << "pattern " << pattern;
    EXPECT_NEAR(b.red, a.red, a.red * 0.02);
    EXPECT_NEAR(b.blue, a.blue, a.blue * 0.02);
  }
}

// ---------------------------------------------------------------- samples

// 16-bit samples are MSB-aligned with `bits` significant bits, big-endian
// unless littleEndian16; undoing that (exchange bytes, shift right) gives
// values below 2^bits, and the two byte orders are byte-swapped twins.
TEST(Samples, SixteenBitDeliveryForm) {
  for (const uint32_t bits : {10u, 12u, 16u}) {
    SceneParams p = Small(97, 31, 9, true);
    p.bitsPerSample = bits;
    // Without saturation the largest sample would stay below full scale and the check of top after
    // the loop would fail.
    p.exposureMs = 40;  // some samples saturate
    const std::vector<uint8_t> big = Render(p);
    p.littleEndian16 = true;
    const std::vector<uint8_t> little = Render(p);
    uint32_t top = 0;
    for (size_t k = 0; k < simcam::RawFrameSize(p); k += 2) {
      ASSERT_EQ(big[k], little[k + 1]);
      ASSERT_EQ(big[k + 1], little[k]);
      const uint32_t word = uint32_t(big[k]) << 8 | big[k + 1];
      // For 10 bits the mask is (1 << 6) - 1 = 63, so the six low bits must be clear, and a
      // saturated word 0xFFC0 shifts down to 1023. For 16 bits the mask is 0 and this check holds
      // for any word.
      ASSERT_EQ(word & ((1u << (16 - bits)) - 1), 0u) << "not MSB-aligned for bits " << bits;
      top = std::max(top, word >> (16 - bits));
    }
    EXPECT_EQ(top, (1u << bits) - 1) << "saturation reaches full scale";
  }
}

// With 8 significant bits the 16-bit frame carries the 8-bit frame in its high bytes.
TEST(Samples, EightSignificantBitsMatchTheEightBitFrame) {
  SceneParams p = Small(64, 40, 10);
  const std::vector<uint8_t> eight = Render(p);
  p.sixteenBit = true;
  p.bitsPerSample = 8;
  const std::vector<uint8_t> sixteen = Render(p);
  for (size_t k = 0; k < 64 * 40; ++k) {
    // The default byte order is big-endian, so the high byte of sample k is at 2 * k and the empty
    // low byte follows it.
    ASSERT_EQ(sixteen[2 * k], eight[k]);
    ASSERT_EQ(sixteen[2 * k + 1], 0);
  }
}

// ---------------------------------------------------------------- mosaic

// Site colours of the 2x2 cell, row by row: R, 1 (green on the red row), 2
// (green on the blue row), B.
struct MosaicCase {
  // The cell string is indexed by (y & 1) * 2 + (x & 1) in delivered pixels. For pattern 9, "1RB2"
  // puts green 1 at (0, 0), red at (1, 0), blue at (0, 1) and green 2 at (1, 1).
  uint32_t pattern;
  const char *cell;
  uint32_t bin;
};

class Mosaic : public ::testing::TestWithParam<MosaicCase> {};

// Only one colour's gain non-zero: exactly the sites of that colour light up.
TEST_P(Mosaic, EachSiteTakesItsOwnGain) {
  const MosaicCase &c = GetParam();
  const char kinds[4] = {'R', '1', '2', 'B'};
  for (int kind = 0; kind < 4; ++kind) {
    SceneParams p = Small(2592, 1944, c.pattern);
    // Scaling the region by the bin keeps the delivered frame at 64 x 32 in every case; a bin of 3
    // reads 192 x 96 sensor pixels. White is needed because on a coloured bar a site could stay
    // dark even with its own gain at 1.
    p.width = 64 * c.bin;  // the left (white) bar
    p.height = 32 * c.bin;
    p.binX = p.binY = c.bin;
    // Each comparison yields 1 or 0, so exactly one of the four gains is 1 in each pass.
    p.wbRed = kind == 0, p.wbGreen1 = kind == 1, p.wbGreen2 = kind == 2, p.wbBlue = kind == 3;
    const std::vector<uint8_t> frame = Render(p);
    for (uint32_t y = 0; y < 32; ++y)
      for (uint32_t x = 0; x < 64; ++x) {
        const bool lit = c.cell[(y & 1) * 2 + (x & 1)] == kinds[kind];
        ASSERT_EQ(frame[y * 64 + x] != 0, lit)
            << "pattern " << c.pattern << " kind " << kinds[kind] << " at " << x << "," << y;
      }
  }
}

INSTANTIATE_TEST_SUITE_P(Patterns, Mosaic,
                         ::testing::Values(MosaicCase{8, "R12B", 1}, MosaicCase{9, "1RB2", 1},
                                           MosaicCase{10, "2BR1", 1}, MosaicCase{11, "B21R", 1},
                                           MosaicCase{8, "R12B", 2}, MosaicCase{11, "B21R", 3}));

TEST(Mosaic, MonochromeIgnoresColourGains) {
  SceneParams p = Small(128, 64, 0);
  const std::vector<uint8_t> a = Render(p);
  // The frame must stay byte for byte the same even with red and green 1 changed so far, because a
  // monochrome sensor has no sites for these gains to act on.
  p.wbRed = 0, p.wbBlue = 3, p.wbGreen1 = 0.5f;
  EXPECT_EQ(Render(p), a);
}

// ---------------------------------------------------------------- light

double MeanAt(SceneParams p, float exposure, float gain) {
  // The parameters are taken by value, so setting exposure and gain here leaves the caller's scene
  // as it was and calls can be made in any order.
  p.exposureMs = exposure;
  p.gain = gain;
  const simcam::RegionStats s = simcam::MeasureStats(p, 0, 0, p.width, p.height);
  EXPECT_TRUE(s.valid);
  return s.mean;
}

TEST(Light, BrightnessRisesWithExposureAndGainThenSaturates) {
  for (const uint32_t pattern : {0u, 8u}) {
    const SceneParams p = Small(320, 240, pattern);
    // Starting below any possible mean lets the first exposure pass the same strict comparison as
    // the later ones.
    double previous = -1;
    for (const float exposure : {0.5f, 2.f, 5.f, 10.f, 20.f}) {
      const double mean = MeanAt(p, exposure, 1.0f);
      EXPECT_GT(mean, previous) << "exposure " << exposure;
      previous = mean;
    }
    EXPECT_NEAR(MeanAt(p, 4, 1), 2 * MeanAt(p, 2, 1), 1.0) << "linear below saturation";
    // Only the product of exposure and gain should matter: 2 ms at gain 3.5 and 7 ms at gain 1
    // both come to 7. The tolerance leaves room for rounding of the samples.
    EXPECT_NEAR(MeanAt(p, 2, 3.5f), MeanAt(p, 7, 1), 0.5) << "gain multiplies like exposure";
    EXPECT_GT(MeanAt(p, 5, 2), MeanAt(p, 5, 1));
    EXPECT_GT(MeanAt(p, 5, 3.875f), MeanAt(p, 5, 2));
    // Exact zero is meant: without exposure no sample may carry an offset or noise.
    EXPECT_EQ(MeanAt(p, 0, 1), 0.0);
    EXPECT_GT(MeanAt(p, 10000, 3.875f), 250.0) << "saturated almost everywhere";
    EXPECT_LE(MeanAt(p, 10000, 3.875f), 255.0);
  }
}

// The brightest white reaches full scale for red near 30 ms at gain 1.
TEST(Light, FullScaleNearThirtyMilliseconds) {
  SceneParams p = Small(2592, 1944, 8);
  p.width = 64, p.height = 16;
  p.wbRed = 1, p.wbGreen1 = p.wbGreen2 = p.wbBlue = 0;
  // Pattern 8 has red where row and column are both even, so row 8, column 0 is a red site. The
  // index 8 * 64 = 512 uses the region's width of 64, not the sensor's. The green and blue gains
  // are 0, so another site would read 0.
  const size_t red = 8 * 64;  // row 8, column 0: a red site outside the rolling dim band
  p.exposureMs = 30;
  EXPECT_EQ(Render(p)[red], 255);
  p.exposureMs = 27;
  EXPECT_LT(Render(p)[red], 255);
  EXPECT_GT(Render(p)[red], 215);
}

TEST(Light, WhiteBalanceGainsMoveTheirChannelMeans) {
  SceneParams p = Small(400, 300, 8);
  const simcam::RegionStats base = simcam::MeasureStats(p, 0, 0, 400, 300);
  p.wbBlue = 1.5f;
  const simcam::RegionStats moreBlue = simcam::MeasureStats(p, 0, 0, 400, 300);
  EXPECT_NEAR(moreBlue.blue, 1.5 * base.blue, 1.0);
  // The other channels are compared exactly, not within a tolerance, because the blue gain must
  // not touch a single one of their samples.
  EXPECT_EQ(moreBlue.red, base.red);
  EXPECT_EQ(moreBlue.green1, base.green1);
  EXPECT_EQ(moreBlue.green2, base.green2);
  EXPECT_GT(base.red, base.green1) << "the warm illuminant";
  EXPECT_GT(base.green1, base.blue);
  // Gains in the ratio of the means make the channels equal.
  p.wbRed = float(base.green1 / base.red);
  // This replaces the 1.5 set earlier. Both gains are computed from base, which was measured
  // before any gain was changed; means taken from moreBlue would count the 1.5 twice.
  p.wbBlue = float(base.green1 / base.blue);
  const simcam::RegionStats balanced = simcam::MeasureStats(p, 0, 0, 400, 300);
  EXPECT_NEAR(balanced.red, balanced.green1, 1.0);
  EXPECT_NEAR(balanced.blue, balanced.green1, 1.0);
}

// ---------------------------------------------------------------- frames

TEST(Frames, SameFrameIndexSameBytesNextFrameDiffers) {
  SceneParams p = Small(2592, 1944, 8);
  p.width = 640, p.height = 480, p.binX = p.binY = 2;
  p.frameIndex = 41;
  const std::vector<uint8_t> a = Render(p), again = Render(p);
  EXPECT_EQ(a, again);
  p.frameIndex = 42;
  EXPECT_NE(Render(p), a);
  // Even a small region away from the moving square changes.
  SceneParams corner = Small(2592, 1944, 0);
  // A 64 x 64 region at the sensor's origin. It guards against a scene in which only the square
  // moves, where frames of a small region could repeat and a stale frame would pass for a new one.
  corner.width = corner.height = 64;
  const std::vector<uint8_t> first = Render(corner);
  corner.frameIndex = 1;
  EXPECT_NE(Render(corner), first);
}

// ---------------------------------------------------------------- statistics

TEST(Stats, RegionInSensorPixelsMeansTheDeliveredPixels) {
  SceneParams p = Small(800, 600, 9);
  p.offsetX = 40, p.offsetY = 20, p.width = 600, p.height = 400, p.binX = 2, p.binY = 2;
  const std::vector<uint8_t> frame = Render(p);  // 300 x 200
  // Sensor region (140, 120, 200, 100) is delivered columns 50..149, rows 50..99.
  const simcam::RegionStats s = simcam::MeasureStats(p, 140, 120, 200, 100);
  ASSERT_TRUE(s.valid);
  double sum = 0, red = 0, nRed = 0;
  for (uint32_t y = 50; y < 100; ++y)
    for (uint32_t x = 50; x < 150; ++x) {
      sum += frame[y * 300 + x];
      // The parity counts from the delivered frame's origin, not from the measured region's. Even
      // rows and odd columns of this region hold 25 * 50 = 1250 red sites.
      if ((y & 1) == 0 && (x & 1) == 1) red += frame[y * 300 + x], ++nRed;  // GRBG
    }
  EXPECT_DOUBLE_EQ(s.mean, sum / (100 * 50));
  EXPECT_DOUBLE_EQ(s.red, red / nRed);
}

TEST(Stats, RegionOutsideTheFrameIsNotValid) {
  SceneParams p = Small(800, 600, 0);
  // The frame now covers sensor columns 100 to 299. The first region below starts to the right of
  // it, the second ends at column 99, just short of it, and the third has no width.
  p.offsetX = 100, p.width = 200;
  EXPECT_FALSE(simcam::MeasureStats(p, 400, 0, 50, 50).valid);
  EXPECT_FALSE(simcam::MeasureStats(p, 0, 0, 100, 50).valid);
  EXPECT_FALSE(simcam::MeasureStats(p, 150, 0, 0, 50).valid);
  // A region that only partly overlaps is cut to the frame instead of refused: of the 1000 columns
  // asked for, 250 to 299 remain.
  const simcam::RegionStats clipped = simcam::MeasureStats(p, 250, 0, 1000, 1000);
  ASSERT_TRUE(clipped.valid);
  // A monochrome frame has no red sites, and its red mean then repeats the overall mean.
  EXPECT_EQ(clipped.red, clipped.mean);
}

// ---------------------------------------------------------------- fast vs reference

struct RenderCase {
  // The cases fill this struct by position, so a field inserted or moved here shifts the meaning
  // of every row in the list below.
  uint32_t sensorW, sensorH, offsetX, offsetY, width, height, binX, binY, pattern;
  bool sixteenBit, littleEndian;
  uint32_t bits, frameIndex;
  float exposure, gain;
};

class RenderMatchesReference : public ::testing::TestWithParam<RenderCase> {};

TEST_P(RenderMatchesReference, ByteForByte) {
  const RenderCase &c = GetParam();
  SceneParams p;
  p.sensorWidth = c.sensorW, p.sensorHeight = c.sensorH, p.offsetX = c.offsetX, p.offsetY = c.offsetY;
  p.width = c.width, p.height = c.height, p.binX = c.binX, p.binY = c.binY, p.pattern = c.pattern;
  p.sixteenBit = c.sixteenBit, p.littleEndian16 = c.littleEndian, p.bitsPerSample = c.bits;
  p.frameIndex = c.frameIndex, p.exposureMs = c.exposure, p.gain = c.gain;
  // Four different gains, none of them 1, so that a fast path that mixes up two channels or skips
  // a gain cannot match the reference.
  p.wbRed = 1.3f, p.wbGreen1 = 0.9f, p.wbGreen2 = 1.1f, p.wbBlue = 1.7f;
  const std::vector<uint8_t> fast = Render(p);
  // The reference buffer gets the same guard tail, so the two vectors can be compared whole. The
  // guard check afterwards still matters, since equality alone would accept both renderers
  // overrunning in the same way.
  std::vector<uint8_t> reference(fast.size(), kGuard);
  simcam::detail::RenderRawFrameReference(p, reference.data());
  EXPECT_EQ(fast, reference);
  EXPECT_TRUE(GuardIntact(fast, simcam::RawFrameSize(p)));
}

// The cases mix both depths and byte orders with odd region sizes, odd offsets, bins that leave a
// remainder (331 columns at bin 2 give 165), single-row and single-column sensors, and exposures
// long enough to saturate. A new fast path needs a case here that reaches it.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderMatchesReference,
    ::testing::Values(RenderCase{640, 480, 0, 0, 640, 480, 1, 1, 8, false, false, 12, 0, 10, 1},
                      RenderCase{640, 480, 0, 0, 640, 480, 1, 1, 0, true, false, 10, 3, 25, 1.5f},
                      RenderCase{640, 480, 0, 0, 640, 480, 1, 1, 11, true, true, 12, 7, 20, 2},
                      RenderCase{333, 211, 5, 3, 301, 197, 1, 1, 9, false, false, 12, 11, 60, 1},
                      RenderCase{333, 211, 1, 1, 331, 209, 2, 2, 10, true, false, 16, 5, 12, 1},
                      RenderCase{500, 300, 7, 9, 490, 290, 3, 2, 0, false, false, 12, 13, 15, 3.875f},
                      RenderCase{500, 300, 0, 0, 500, 300, 4, 4, 8, true, true, 12, 2, 300, 3},
                      RenderCase{97, 1, 0, 0, 97, 1, 1, 1, 8, false, false, 12, 1, 10, 1},
                      RenderCase{1, 57, 0, 0, 1, 57, 1, 1, 0, true, false, 14, 1, 10, 1},
                      RenderCase{2592, 1944, 1200, 800, 333, 17, 1, 1, 8, false, false, 12, 0, 10, 1},
                      RenderCase{2592, 1944, 1000, 700, 600, 500, 2, 3, 11, true, false, 12, 9, 18, 1}));

// Conversions: every ordinal, pattern, depth, byte order and method against
// the reference, on odd sizes, from random samples.
struct ConvertCase {
  uint32_t width, height;
};

class ConvertMatchesReference : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(ConvertMatchesReference, EveryOrdinalPatternAndDepth) {
  const ConvertCase &c = GetParam();
  // The seed depends only on the size, so a failure repeats with the same samples on every run.
  std::mt19937 random(1234 + c.width * 31 + c.height);
  // Two bytes per sample are enough for either depth; the 8-bit variants need only the first half.
  std::vector<uint8_t> src(size_t(c.width) * c.height * 2);
  for (uint8_t &b : src) b = static_cast<uint8_t>(random() >> 24);
  for (const uint32_t ordinal : {158u, 160u, 162u, 164u, 166u})
    for (const uint32_t pattern : {0u, 8u, 9u, 10u, 11u})
      for (uint32_t variant = 0; variant < 8; ++variant) {
        // The bits of variant choose the settings: bit 0 the byte order, bit 1 the significant
        // bits together with the method, bit 2 the depth. Variant 5 is little-endian, 16 bits,
        // method 8 and 16-bit input. As bit 1 drives two settings, 12 bits are always paired with
        // method 1.
        SceneParams camera;
        camera.pattern = pattern;
        camera.littleEndian16 = variant & 1;
        camera.bitsPerSample = (variant & 2) ? 12 : 16;
        const uint32_t depth = (variant >> 2) & 1, method = (variant & 2) ? 1 : 8;
        const size_t bytes = size_t(c.width) * c.height * simcam::ConvertedBytesPerPixel(ordinal);
        std::vector<uint8_t> fast(bytes + kGuardBytes, kGuard), reference(bytes + kGuardBytes, kGuard);
        ASSERT_TRUE(simcam::Convert(ordinal, camera, fast.data(), src.data(), c.width, c.height, depth, method, 0));
        ASSERT_TRUE(simcam::detail::ConvertReference(ordinal, camera, reference.data(), src.data(), c.width, c.height,
                                                     depth, method));
        ASSERT_EQ(fast, reference) << "ordinal " << ordinal << " pattern " << pattern << " variant " << variant;
        ASSERT_TRUE(GuardIntact(fast, bytes));
      }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ConvertMatchesReference,
                         ::testing::Values(ConvertCase{1, 1}, ConvertCase{1, 6}, ConvertCase{7, 1}, ConvertCase{2, 2},
                                           ConvertCase{3, 5}, ConvertCase{17, 9}, ConvertCase{33, 2},
                                           ConvertCase{64, 48}));

// ---------------------------------------------------------------- conversion layouts

// A mosaic whose red, green and blue sites hold one value each (8-bit).
std::vector<uint8_t> FlatMosaic(uint32_t pattern, uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b) {
  // Both kinds of green site get the same value. Any interpolation between sites of one colour
  // then returns that colour's constant, so the callers can expect exact values in every pixel,
  // borders included.
  std::vector<uint8_t> raw(size_t(w) * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const simcam::detail::Site site = simcam::detail::SiteAt(pattern, x, y);
      raw[y * w + x] = site == simcam::detail::kRed ? r : site == simcam::detail::kBlue ? b : g;
    }
  return raw;
}

TEST(Conversion, FlatColourGivesBgrInEveryPixel) {
  for (const uint32_t pattern : {8u, 9u, 10u, 11u})
    for (const uint32_t ordinal : {162u, 164u}) {
      // With 9 x 7 pixels the last row and the last column each cut a 2x2 cell in half, so the
      // borders are tested with incomplete cells.
      const std::vector<uint8_t> raw = FlatMosaic(pattern, 9, 7, 200, 100, 50);
      const uint32_t bpp = simcam::ConvertedBytesPerPixel(ordinal);
      std::vector<uint8_t> out(9 * 7 * bpp);
      SceneParams camera;
      camera.pattern = pattern;
      ASSERT_TRUE(simcam::Convert(ordinal, camera, out.data(), raw.data(), 9, 7, 0, 0, 0));
      for (size_t px = 0; px < 9 * 7; ++px) {
        ASSERT_EQ(out[px * bpp + 0], 50) << "blue first";
        ASSERT_EQ(out[px * bpp + 1], 100);
        ASSERT_EQ(out[px * bpp + 2], 200);
        if (bpp == 4) {
          // The fourth byte, where the format has one, is filled with 255 and not left at the 0
          // the vector starts with.
          ASSERT_EQ(out[px * bpp + 3], 255);
        }
      }
    }
}

// Nearest (prop64 1): every pixel of a 2x2 cell shows the cell's red and
// blue; greens keep their own sample, red and blue sites the greens' mean.
TEST(Conversion, NearestTakesTheColoursOfTheCell) {
  const uint32_t w = 4, h = 2;  // two cells, RGGB: R G / G B
  // Row 0 is R200 G90 R100 G40 and row 1 is G70 B30 G61 B20. The left cell's greens average to (90
  // + 70) / 2 = 80; the right cell's (40 + 61) / 2 = 50.5 is rounded up to 51.
  const uint8_t raw[w * h] = {200, 90, 100, 40, 70, 30, 61, 20};
  SceneParams camera;
  camera.pattern = 8;
  uint8_t out[w * h * 3];
  ASSERT_TRUE(simcam::Convert(162, camera, out, raw, w, h, 0, 1, 0));
  const uint8_t expected[h][w][3] = {// rows top-down as B,G,R
                                     {{30, 80, 200}, {30, 90, 200}, {20, 51, 100}, {20, 40, 100}},
                                     {{30, 70, 200}, {30, 80, 200}, {20, 61, 100}, {20, 51, 100}}};
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      for (uint32_t k = 0; k < 3; ++k)
        EXPECT_EQ(out[((h - 1 - y) * w + x) * 3 + k], expected[y][x][k]) << x << "," << y << " channel " << k;
}

// A monochrome frame whose row y holds 10 * y + 5.
std::vector<uint8_t> RowRamp(uint32_t w, uint32_t h) {
  // The value fits a byte up to row 25, where it reaches 255; a taller frame would wrap around and
  // rows would no longer be told apart.
  std::vector<uint8_t> raw(size_t(w) * h);
  for (uint32_t y = 0; y < h; ++y) std::fill_n(raw.begin() + y * w, w, uint8_t(10 * y + 5));
  return raw;
}

TEST(Conversion, ColourFormatsOfEightBitsAreBottomUpGreyFromMonochrome) {
  const uint32_t w = 5, h = 7;
  const std::vector<uint8_t> raw = RowRamp(w, h);
  SceneParams camera;
  camera.pattern = 0;
  for (const uint32_t ordinal : {162u, 164u}) {
    const uint32_t bpp = simcam::ConvertedBytesPerPixel(ordinal);
    std::vector<uint8_t> out(w * h * bpp);
    ASSERT_TRUE(simcam::Convert(ordinal, camera, out.data(), raw.data(), w, h, 0, 0, 0));
    for (uint32_t row = 0; row < h; ++row)
      for (uint32_t x = 0; x < w; ++x)
        for (uint32_t k = 0; k < 3; ++k) ASSERT_EQ(out[(row * w + x) * bpp + k], 10 * (h - 1 - row) + 5);
  }
  std::vector<uint8_t> grey(w * h);
  ASSERT_TRUE(simcam::Convert(160, camera, grey.data(), raw.data(), w, h, 0, 0, 0));
  EXPECT_EQ(grey, raw) << "format 2 is top-down";
}

// Format 10 before the module's passes: B,G,R words, little-endian,
// MSB-aligned with the camera's bits, top-down.
TEST(Conversion, SixteenBitColourForm) {
  const uint32_t w = 6, h = 4;
  for (const bool littleEndian : {false, true}) {
    SceneParams camera;
    camera.pattern = 10;
    camera.bitsPerSample = 12;
    camera.littleEndian16 = littleEndian;
    std::vector<uint8_t> raw(w * h * 2);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        const simcam::detail::Site site = simcam::detail::SiteAt(10, x, y);
        const uint32_t value = site == simcam::detail::kRed ? 0xABC : site == simcam::detail::kBlue ? 0x123 : 0x456;
        // Twelve bits are moved to the top of the word, so 0xABC becomes 0xABC0. The two stores
        // below write its high byte first for a big-endian camera and second for a little-endian
        // one.
        const uint32_t word = value << 4;
        raw[2 * (y * w + x) + (littleEndian ? 1 : 0)] = uint8_t(word >> 8);
        raw[2 * (y * w + x) + (littleEndian ? 0 : 1)] = uint8_t(word);
      }
    std::vector<uint8_t> out(w * h * 6);
    ASSERT_TRUE(simcam::Convert(166, camera, out.data(), raw.data(), w, h, 1, 0, 0));
    for (size_t px = 0; px < w * h; ++px) {
      const uint8_t *p = &out[px * 6];
      // The words are read as little-endian in both passes of the loop: the camera's flag
      // describes the input only and must not change the output's byte order.
      ASSERT_EQ(p[0] | p[1] << 8, 0x1230);
      ASSERT_EQ(p[2] | p[3] << 8, 0x4560);
      ASSERT_EQ(p[4] | p[5] << 8, 0xABC0);
    }
  }
}

TEST(Conversion, SixteenBitOutputsAreTopDown) {
  const uint32_t w = 3, h = 5;
  const std::vector<uint8_t> raw = RowRamp(w, h);  // 8-bit source
  SceneParams camera;
  camera.pattern = 0;
  camera.bitsPerSample = 8;  // 8-bit values stay as they are
  std::vector<uint8_t> out(w * h * 6);
  ASSERT_TRUE(simcam::Convert(166, camera, out.data(), raw.data(), w, h, 0, 0, 0));
  // Byte 1 is the high byte of the first pixel's blue word, where an 8-bit value ends up. Row 4 is
  // read at 4 * 3 * 6 + 1 = 73 and holds 45; a bottom-up image would have 5 there.
  for (uint32_t y = 0; y < h; ++y) EXPECT_EQ(out[y * w * 6 + 1], 10 * y + 5) << "row " << y;
}

// Format 3 before ShiftSamples: the camera's delivery form, so the module's
// pass (exchange bytes unless the little-endian flag, then shift) gives the level.
TEST(Conversion, GreySixteenBitInDeliveryForm) {
  const uint32_t w = 4, h = 2;
  for (const bool littleEndian : {false, true}) {
    SceneParams camera;
    camera.pattern = 0;
    camera.bitsPerSample = 10;
    camera.littleEndian16 = littleEndian;
    std::vector<uint8_t> raw(w * h * 2);
    for (uint32_t k = 0; k < w * h; ++k) {
      // Ten bits shifted by 6 fill the top of the word. The largest level is 100 + 50 * 7 = 450,
      // well below the limit of 1023.
      const uint32_t word = (100 + 50 * k) << 6;
      raw[2 * k + (littleEndian ? 1 : 0)] = uint8_t(word >> 8);
      raw[2 * k + (littleEndian ? 0 : 1)] = uint8_t(word);
    }
    std::vector<uint8_t> out(w * h * 2);
    ASSERT_TRUE(simcam::Convert(158, camera, out.data(), raw.data(), w, h, 1, 0, 0));
    for (uint32_t k = 0; k < w * h; ++k) {
      uint16_t word = uint16_t(out[2 * k] | out[2 * k + 1] << 8);
      // The word was put together as little-endian, so a big-endian camera's samples need their
      // bytes exchanged before the shift. Leaving this out would mix the low bits into the level.
      if (!littleEndian) word = uint16_t(word >> 8 | word << 8);
      EXPECT_EQ(word >> 6, 100 + 50 * k);
    }
  }
}

TEST(Conversion, EightBitOutputsTakeTheHighBitsOfSixteenBitSamples) {
  SceneParams camera;
  camera.pattern = 0;
  camera.bitsPerSample = 12;
  const uint8_t raw[4] = {0xAB, 0xC0, 0x12, 0x30};  // big-endian 0xABC, 0x123 MSB-aligned
  uint8_t out[2] = {0, 0};
  ASSERT_TRUE(simcam::Convert(160, camera, out, raw, 2, 1, 1, 0, 0));
  // The low bits are cut off, not rounded: 0xABC / 16 is 171.75, and the result is 171 (0xAB), not
  // 172.
  EXPECT_EQ(out[0], 0xAB);
  EXPECT_EQ(out[1], 0x12);
}

TEST(Conversion, BadArgumentsWriteNothing) {
  SceneParams camera;
  uint8_t src[16] = {}, dst[64];
  // The guard fills the whole destination once and is checked after all the calls, so neither a
  // refused call nor the accepted one of zero width may have written a byte.
  std::fill_n(dst, sizeof dst, kGuard);
  for (const uint32_t ordinal : {0u, 157u, 159u, 163u, 167u})
    EXPECT_FALSE(simcam::Convert(ordinal, camera, dst, src, 2, 2, 0, 0, 0));
  EXPECT_FALSE(simcam::Convert(162, camera, nullptr, src, 2, 2, 0, 0, 0));
  EXPECT_FALSE(simcam::Convert(162, camera, dst, nullptr, 2, 2, 0, 0, 0));
  EXPECT_TRUE(simcam::Convert(162, camera, dst, src, 0, 2, 0, 0, 0));
  EXPECT_TRUE(std::all_of(dst, dst + sizeof dst, [](uint8_t b) { return b == kGuard; }));
  EXPECT_EQ(simcam::ConvertedBytesPerPixel(99), 0u);
}

// ---------------------------------------------------------------- format 12

TEST(FinishFormat12, TurnsBottomUpBgrIntoTopDownRgb) {
  // The step works in place, so rows are exchanged in pairs. An odd height has a middle row that
  // stays where it is and still needs its red and blue exchanged; with height 1 that is the only
  // row.
  for (const uint32_t h : {1u, 2u, 5u}) {
    const uint32_t w = 3;
    std::vector<uint8_t> image(w * h * 3), expected(w * h * 3);
    for (uint32_t row = 0; row < h; ++row)
      for (uint32_t x = 0; x < w; ++x) {
        // Blue depends on row and column, green on the row and red on the column, so a wrong row,
        // a wrong column and a wrong channel order all give a different image.
        const uint8_t b = uint8_t(row * 16 + x), g = uint8_t(100 + row), r = uint8_t(200 + x);
        uint8_t *in = &image[(row * w + x) * 3];
        in[0] = b, in[1] = g, in[2] = r;
        uint8_t *out = &expected[((h - 1 - row) * w + x) * 3];
        out[0] = r, out[1] = g, out[2] = b;
      }
    simcam::FinishFormat12(image.data(), w, h);
    EXPECT_EQ(image, expected) << "height " << h;
  }
}

TEST(FinishFormat12, AfterConversionGivesTopDownRgb) {
  const std::vector<uint8_t> raw = FlatMosaic(8, 6, 4, 200, 100, 50);
  // The camera keeps its default pattern, which has to agree with the 8 given to FlatMosaic for
  // the flat colours to come out whole.
  SceneParams camera;
  std::vector<uint8_t> out(6 * 4 * 3);
  ASSERT_TRUE(simcam::Convert(162, camera, out.data(), raw.data(), 6, 4, 0, 0, 0));
  simcam::FinishFormat12(out.data(), 6, 4);
  for (size_t px = 0; px < 6 * 4; ++px) {
    ASSERT_EQ(out[3 * px], 200);
    ASSERT_EQ(out[3 * px + 2], 50);
  }
}

// ---------------------------------------------------------------- scaled capture

TEST(Scaled, SizeAndPixelsRepeatTheDemosaicedFrame) {
  SceneParams p = Small(2592, 1944, 9, true);  // the scaled capture is 8-bit whatever the depth
  p.offsetX = 600, p.offsetY = 400, p.width = 90, p.height = 62, p.binX = 2, p.binY = 2;
  const uint32_t w = 45, h = 31;
  SceneParams eight = p;
  // The comparison frame is rendered with 8 bits although p asks for 16. Its delivered size is 90
  // / 2 = 45 by 62 / 2 = 31.
  eight.sixteenBit = false;
  const std::vector<uint8_t> raw = Render(eight);
  std::vector<uint8_t> bgr(w * h * 3);
  ASSERT_TRUE(simcam::Convert(162, eight, bgr.data(), raw.data(), w, h, 0, 0, 0));  // bottom-up
  for (const uint32_t code : {1u, 2u, 4u, 8u}) {
    // The codes are not the factors: 1, 2, 4 and 8 stand for scales 1, 2, 3 and 4. ScaledFrameSize
    // and RenderScaledFrame take the scale, so passing a code to them would give the wrong size.
    const uint32_t s = simcam::ScaleFromCode(code);
    ASSERT_EQ(simcam::ScaledFrameSize(p, s), size_t(s * w) * (s * h) * 3);
    std::vector<uint8_t> out(simcam::ScaledFrameSize(p, s) + kGuardBytes, kGuard);
    ASSERT_TRUE(simcam::RenderScaledFrame(p, s, out.data()));
    EXPECT_TRUE(GuardIntact(out, simcam::ScaledFrameSize(p, s)));
    // The scaled image is top-down and bgr bottom-up. At scale 3 the output pixel (7, 4) repeats
    // source pixel (7 / 3, 4 / 3) = (2, 1), which bgr stores in row 31 - 1 - 1 = 29.
    for (uint32_t y = 0; y < s * h; ++y)
      for (uint32_t x = 0; x < s * w; ++x)
        for (uint32_t k = 0; k < 3; ++k)
          ASSERT_EQ(out[(size_t(y) * s * w + x) * 3 + k], bgr[((h - 1 - y / s) * w + x / s) * 3 + k])
              << "scale " << s << " at " << x << "," << y;
  }
}

TEST(Scaled, ScaleOutsideOneToEightIsClamped) {
  const SceneParams p = Small(64, 32, 8);
  EXPECT_EQ(simcam::ScaledFrameSize(p, 0), simcam::ScaledFrameSize(p, 1));
  EXPECT_EQ(simcam::ScaledFrameSize(p, 1000), simcam::ScaledFrameSize(p, 8));
  EXPECT_EQ(simcam::ScaledFrameSize(p, 8), size_t(64 * 8) * (32 * 8) * 3);
}

TEST(Scaled, FactorCodes) {
  // Codes other than 2, 4 and 8 give factor 1, including 0 and values between or beyond the known
  // ones.
  const uint32_t codes[][2] = {{2, 2}, {4, 3}, {8, 4}, {1, 1}, {0, 1}, {3, 1}, {16, 1}};
  for (const auto &c : codes) EXPECT_EQ(simcam::ScaleFromCode(c[0]), c[1]) << "code " << c[0];
}

// ---------------------------------------------------------------- work memory

// One scratch carried from format to format (growing, shrinking, colour and
// monochrome, 8 and 16-bit, the square inside and outside the region) gives
// every call the bytes a fresh one gives.
TEST(Scratch, ReusedScratchGivesTheBytesOfAFreshOne) {
  struct Case {
    uint32_t width, height, offsetX, offsetY, bin, pattern;
    bool sixteenBit;
  };
  const Case cases[] = {{640, 480, 0, 0, 1, 8, false},       {96, 40, 1300, 900, 1, 9, true},
                        {2592, 1944, 0, 0, 4, 0, true},      {33, 7, 5, 3, 3, 11, false},
                        {1000, 600, 800, 600, 2, 10, false}, {17, 1, 0, 0, 1, 8, true}};
  // Declared outside both loops so that what one case leaves behind is what the next one starts
  // with. Inside them every call would get an empty scratch and the test would compare two fresh
  // results.
  simcam::PixelScratch scratch;
  for (const Case &c : cases)
    for (uint32_t frameIndex = 0; frameIndex < 3; ++frameIndex) {
      SceneParams p = Small(2592, 1944, c.pattern, c.sixteenBit);
      p.width = c.width, p.height = c.height, p.offsetX = c.offsetX, p.offsetY = c.offsetY;
      // The frame indexes 0, 37 and 74 are far enough apart for the square to move noticeably
      // between the renders of one case.
      p.binX = p.binY = c.bin, p.frameIndex = frameIndex * 37;
      const uint32_t w = simcam::FrameWidth(p), h = simcam::FrameHeight(p), depth = c.sixteenBit ? 1 : 0;
      const std::vector<uint8_t> fresh = Render(p);
      std::vector<uint8_t> reused(fresh.size(), kGuard);
      // The fresh frame came from the overload without a scratch. Both buffers start with the same
      // guard tail, so a scratch left too large by an earlier case that led to extra writes would
      // show as well.
      ASSERT_TRUE(simcam::RenderRawFrame(p, reused.data(), scratch));
      ASSERT_EQ(reused, fresh) << "frame of case " << c.width << "x" << c.height << " index " << frameIndex;
      for (const uint32_t ordinal : {158u, 162u, 166u}) {
        const size_t bytes = size_t(w) * h * simcam::ConvertedBytesPerPixel(ordinal) + kGuardBytes;
        std::vector<uint8_t> a(bytes, kGuard), b(bytes, kGuard);
        ASSERT_TRUE(simcam::Convert(ordinal, p, a.data(), fresh.data(), w, h, depth, 8, 0));
        ASSERT_TRUE(simcam::Convert(ordinal, p, b.data(), fresh.data(), w, h, depth, 8, 0, scratch));
        ASSERT_EQ(b, a) << "ordinal " << ordinal << " case " << c.width << "x" << c.height;
      }
      std::vector<uint8_t> a(simcam::ScaledFrameSize(p, 2) + kGuardBytes, kGuard), b(a);
      ASSERT_TRUE(simcam::RenderScaledFrame(p, 2, a.data()));
      ASSERT_TRUE(simcam::RenderScaledFrame(p, 2, b.data(), scratch));
      ASSERT_EQ(b, a) << "scaled, case " << c.width << "x" << c.height;
    }
}

// After a camera's first frame, rendering, converting and the scaled capture
// of the same format allocate nothing, however the square moves.
TEST(Scratch, FramesAfterTheFirstAllocateNothing) {
  for (const uint32_t pattern : {8u, 0u}) {
    SceneParams p = Small(2592, 1944, pattern, true);
    p.offsetX = 400, p.offsetY = 200, p.width = 1200, p.height = 900, p.binX = p.binY = 3;
    const uint32_t w = simcam::FrameWidth(p), h = simcam::FrameHeight(p);
    // The delivered frame is 400 x 300. At scale 3 the buffer scaled holds 1200 * 900 * 3 =
    // 3240000 bytes, which leaves room for the 720000 bytes that ordinal 166 writes into it. All
    // three buffers exist before counting starts.
    std::vector<uint8_t> raw(simcam::RawFrameSize(p)), bgr(size_t(w) * h * 3), scaled(simcam::ScaledFrameSize(p, 3));
    simcam::PixelScratch scratch;
    // Each call advances the frame index, so the square moves from frame to frame. The results are
    // combined with &=, which runs every step even after one has failed, and checked only once
    // counting is off, so the test framework's own work stays out of the count.
    const auto frame = [&] {
      bool ok = simcam::RenderRawFrame(p, raw.data(), scratch);
      ok &= simcam::Convert(162, p, bgr.data(), raw.data(), w, h, 1, 8, 0, scratch);
      ok &= simcam::Convert(166, p, scaled.data(), raw.data(), w, h, 1, 8, 0, scratch);
      ok &= simcam::RenderScaledFrame(p, 3, scaled.data(), scratch);
      ++p.frameIndex;
      return ok;
    };
    // The first frame runs uncounted because it may grow the scratch to the size this format
    // needs.
    ASSERT_TRUE(frame());
    gAllocations = 0;
    gCountAllocations = true;
    bool ok = true;
    for (int i = 0; i < 60; ++i) ok &= frame();  // the square crosses the region
    gCountAllocations = false;
    EXPECT_TRUE(ok);
    EXPECT_EQ(gAllocations.load(), 0u) << "pattern " << pattern;
    // The counter-check: a render without a scratch must be counted. Without it a counter that
    // never moved, for instance because the replaced operators were not in use, would make the
    // zero above meaningless.
    gAllocations = 0;
    gCountAllocations = true;
    ok = simcam::RenderRawFrame(p, raw.data());
    gCountAllocations = false;
    EXPECT_TRUE(ok);
    EXPECT_GT(gAllocations.load(), 0u) << "without a scratch the work memory is allocated per call";
  }
}

// ---------------------------------------------------------------- through the library

// The ordinals deliver the engine's frames of the camera's scene: sensor,
// region, binning and depth of the last 255, colour filter and byte order of
// property 80, exposure 20, gain 40, white balance 41 to 44, and one frame
// index per delivered frame.
class LibraryPixels : public simcam::test::SimcamTest {
 protected:
  void SetUp() override {
    // The base set-up resets the simulator and binds vc, so it has to run before Attach, Open and
    // every call through vc.
    SimcamTest::SetUp();
    Attach(
        "model=300,serial=7,width=1280,height=960,pattern=9,bits=12,flags.80=0x80000000,"
        "prop.20=22,prop.40=1.5,prop.41=1.25,prop.42=2,prop.43=0.75,prop.44=1.125");
    handle = Open(1);
    const simcam::WireFormat format = Format(36, 20, 1002, 720, 1, 2, 2);
    ASSERT_NE(vc.writeFrameFormat(handle, &format, 30.0f), 0u);
    ASSERT_NE(vc.setVideoStream(handle, 1, 0), 0u);
    // scene repeats by hand what the description and the format above set, so a change to either
    // must be made here too. Property 42 is blue and 43 is green 1, which means the gains do not
    // follow the order of the colours in the cell.
    scene = Small(1280, 960, 9, true);
    scene.offsetX = 36, scene.offsetY = 20, scene.width = 1002, scene.height = 720, scene.binX = scene.binY = 2;
    scene.bitsPerSample = 12, scene.littleEndian16 = true;
    scene.exposureMs = 22, scene.gain = 1.5f;
    scene.wbRed = 1.25f, scene.wbBlue = 2, scene.wbGreen1 = 0.75f, scene.wbGreen2 = 1.125f;
  }
  // The returned vector still carries the guard bytes from Render, so callers compare only the
  // first kFrame bytes or cut the rest off.
  std::vector<uint8_t> EngineFrame(uint32_t frameIndex) {
    SceneParams p = scene;
    p.frameIndex = frameIndex;
    return Render(p);
  }
  uint32_t handle = 0;
  SceneParams scene;
  // Follows from the format: 1002 / 2 = 501 and 720 / 2 = 360. A frame has two bytes per sample,
  // 360720 in all.
  static constexpr uint32_t kW = 501, kH = 360;
  static constexpr size_t kFrame = size_t(kW) * kH * 2;
};

TEST_F(LibraryPixels, CapturesAndConversionsAreTheEnginesPixels) {
  std::vector<uint8_t> frames(2 * kFrame + kGuardBytes, kGuard);
  // Two frames in one call lie back to back without a gap, the second starting at kFrame, and each
  // takes its own index, 0 and 1.
  ASSERT_NE(vc.readFrames(handle, 2, frames.data()), 0u);
  for (uint32_t i = 0; i < 2; ++i) {
    const std::vector<uint8_t> expected = EngineFrame(i);
    ASSERT_TRUE(std::equal(expected.begin(), expected.begin() + kFrame, frames.begin() + i * kFrame)) << "frame " << i;
  }
  ASSERT_TRUE(GuardIntact(frames, 2 * kFrame));
  const simcam::WireConversion codes{8, 0};
  std::vector<uint8_t> bgr(size_t(kW) * kH * 3), expected(bgr.size());
  ASSERT_NE(vc.convertTo8(handle, bgr.data(), frames.data(), kW, kH, 1, &codes), 0u);
  // The engine gets the same captured samples as the library, with the method 8 and the 0 of codes
  // passed as its last two arguments, so any difference comes from how the library hands on the
  // camera's settings.
  ASSERT_TRUE(simcam::Convert(162, scene, expected.data(), frames.data(), kW, kH, 1, 8, 0));
  EXPECT_EQ(bgr, expected);
  // The scaled capture takes its own region and binning, and the next frame index.
  const simcam::WireFormat region = Format(100, 60, 64, 32, 1, 1, 1);
  // The 64 x 32 region is doubled in both directions, giving 128 * 64 * 3 = 24576 bytes; code 2
  // happens to equal its scale.
  std::vector<uint8_t> scaled(64 * 2 * 32 * 2 * 3);
  ASSERT_NE(vc.captureScaled(handle, &region, scaled.data(), 2), 0u);
  SceneParams p = scene;
  // Only the geometry and the index are replaced; exposure, gains, pattern and bits stay those of
  // the camera. Index 2 follows the two frames already read.
  p.offsetX = 100, p.offsetY = 60, p.width = 64, p.height = 32, p.binX = p.binY = 1, p.frameIndex = 2;
  std::vector<uint8_t> engine(simcam::ScaledFrameSize(p, 2));
  ASSERT_TRUE(simcam::RenderScaledFrame(p, 2, engine.data()));
  EXPECT_EQ(scaled, engine);
}

// Captures of one camera from two threads at once (let through the capture
// block together, round by round): each delivers a whole, distinct frame of
// the sequence, whether it got the camera's work memory or memory of its own.
TEST_F(LibraryPixels, ConcurrentCapturesOfOneCameraDeliverWholeFrames) {
  constexpr uint32_t kRounds = 12;
  std::vector<std::vector<uint8_t>> expected;
  for (uint32_t i = 0; i < 2 * kRounds; ++i) {
    expected.push_back(EngineFrame(i));
    // The captured frames have exactly kFrame bytes, and vectors of different length never compare
    // equal.
    expected.back().resize(kFrame);  // without the guard bytes
  }
  std::atomic<uint32_t> failures{0};
  std::vector<int> seen(2 * kRounds, 0);
  // All buffers exist before a thread starts, so the vector is never resized while threads write,
  // and each thread touches only its own element.
  std::vector<std::vector<uint8_t>> got(2 * kRounds, std::vector<uint8_t>(kFrame));
  // This runs on the worker threads. A failure is only counted here and checked on the main thread
  // after the joins.
  const auto capture = [&](size_t k) {
    if (vc.readFrames(handle, 1, got[k].data()) == 0) ++failures;
  };
  // The block has to be on before the first thread starts, or a capture could finish before its
  // partner arrives. Each round then waits until both are held and lets exactly two go.
  vendorcam_sim_block_captures(1);
  for (uint32_t round = 0; round < kRounds; ++round) {
    std::thread first(capture, 2 * round), second(capture, 2 * round + 1);
    // This must not be an ASSERT: returning from the test here would destroy two threads that are
    // not yet joined, which ends the program.
    EXPECT_TRUE(vendorcam_sim_wait_blocked(2, 5000)) << "round " << round;
    vendorcam_sim_release_captures(2);
    first.join();
    second.join();
  }
  vendorcam_sim_block_captures(0);
  EXPECT_EQ(failures.load(), 0u);
  for (const std::vector<uint8_t> &frame : got) {
    // The two threads of a round may take their frame indexes in either order, so a frame is
    // looked up by content instead of being compared with a fixed one. This needs all 24 expected
    // frames to differ.
    const auto match = std::find(expected.begin(), expected.end(), frame);
    ASSERT_NE(match, expected.end()) << "a frame that is no frame of the sequence";
    ++seen[size_t(match - expected.begin())];
  }
  // Counts the entries that are exactly 1. If two captures had delivered the same frame, one entry
  // would be 2 and another 0, and the count would be 22 instead of 24.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), std::ptrdiff_t(2 * kRounds)) << "every frame once";
}

}  // namespace
