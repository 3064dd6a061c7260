// colour_byte_order_test.cpp: the sample order of every delivered format, as
// orlo.h states it, pinned on known colours of the simulated scene through the
// public calls alone. The scene's vertical bars include a red one (sixth of
// eight) and a blue one (seventh) under a warm light, so in the red bar the red
// sample is far above the blue one and in the blue bar the blue sample is far
// above the red one; the scene also darkens towards the bottom, which pins the
// row order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "orlo.h"
#include "support/sim_fixture.h"

namespace orlo::test {
namespace {

// An RGGB colour camera of 12 significant bits, small enough to grab fast and
// wide enough that the moving checker square covers little of a bar.
constexpr const char *kCamera = "model=485,serial=48501,pattern=8,width=512,height=64,bits=12";
constexpr uint32_t kWidth = 512, kHeight = 64, kBits = 12;
constexpr uint32_t kBarWidth = kWidth / 8, kRedBar = 5, kBlueBar = 6;

enum Channel { kR, kG, kB, kA };

struct Layout {
  const char *name;       // the GenICam-style name orlo.h gives the format
  uint32_t cameraFormat;  // ParamCameraFormat: 4 Bayer 8-bit, 5 Bayer 16-bit
  uint32_t format;        // ParamOutputFormat, and the format delivered
  uint32_t bytesPerSample;
  std::vector<Channel> samples;  // the channel of each sample of a pixel, in memory order
  uint16_t bits;                 // significant bits of each sample
};

void PrintTo(const Layout &layout, std::ostream *out) { *out << layout.name; }

class ColourByteOrder : public SimFixture, public ::testing::WithParamInterface<Layout> {
 protected:
  void SetUp() override {
    SimFixture::SetUp();
    Attach(kCamera);
    camera_ = Open(1);
  }

  // Gives the camera the transfer and output formats and grabs one frame
  // into pixels_. At 25 ms (25000 microseconds) the brightest light is near
  // full scale without saturating.
  void GrabIn(uint32_t cameraFormat, uint32_t format, Orlo_Frame &frame) {
    Orlo_Settings settings{};
    ASSERT_EQ(Orlo_ReadSettingsFromCam(camera_, &settings), Orlo_Success);
    ASSERT_EQ(Orlo_SetParam(&settings, ParamExposure, 25000), Orlo_Success);
    ASSERT_EQ(Orlo_SetParam(&settings, ParamCameraFormat, cameraFormat), Orlo_Success);
    ASSERT_EQ(Orlo_SetParam(&settings, ParamConvert, 1), Orlo_Success);
    ASSERT_EQ(Orlo_SetParam(&settings, ParamOutputFormat, format), Orlo_Success);
    ASSERT_EQ(Orlo_SendSettingsToCam(camera_, &settings), Orlo_Success);
    pixels_.assign(size_t{kWidth} * kHeight * 8, 0);
    frame = Orlo_Frame{};
    frame.buffer = pixels_.data();
    frame.bufferSize = static_cast<uint32_t>(pixels_.size());
    ASSERT_EQ(Orlo_GrabFrame(camera_, &frame), Orlo_Success);
    ASSERT_EQ(frame.format, format);
    ASSERT_EQ(frame.width, kWidth);
    ASSERT_EQ(frame.height, kHeight);
  }

  // Grabs one frame in the layout's format; the frame states its size and bits.
  void Grab(const Layout &layout) {
    Orlo_Frame frame{};
    ASSERT_NO_FATAL_FAILURE(GrabIn(layout.cameraFormat, layout.format, frame));
    ASSERT_EQ(frame.size, kWidth * kHeight * layout.bytesPerSample * layout.samples.size());
    EXPECT_EQ(frame.bits, layout.bits);
  }

  // Sample i of pixel (x, y), little-endian for 16-bit samples.
  uint32_t Sample(const Layout &layout, uint32_t x, uint32_t y, size_t i) const {
    const size_t at = ((size_t{y} * kWidth + x) * layout.samples.size() + i) * layout.bytesPerSample;
    return layout.bytesPerSample == 2 ? uint32_t{pixels_[at]} | uint32_t{pixels_[at + 1]} << 8 : pixels_[at];
  }

  // The median of one channel over a bar's inside (four pixels off each edge,
  // so the demosaic never mixes in a neighbouring bar) and the rows [top, bottom).
  uint32_t Median(const Layout &layout, uint32_t bar, Channel channel, uint32_t top = 0,
                  uint32_t bottom = kHeight) const {
    const size_t i = std::find(layout.samples.begin(), layout.samples.end(), channel) - layout.samples.begin();
    std::vector<uint32_t> values;
    for (uint32_t y = top; y < bottom; ++y)
      for (uint32_t x = bar * kBarWidth + 4; x < (bar + 1) * kBarWidth - 4; ++x)
        values.push_back(Sample(layout, x, y, i));
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
  }

  Orlo_Handle camera_ = 0;
  std::vector<unsigned char> pixels_;
};

TEST_P(ColourByteOrder, RedAndBlueSitWhereTheFormatSays) {
  const Layout &layout = GetParam();
  ASSERT_NO_FATAL_FAILURE(Grab(layout));
  EXPECT_GT(Median(layout, kRedBar, kR), 2 * Median(layout, kRedBar, kB));
  EXPECT_GT(Median(layout, kRedBar, kR), 2 * Median(layout, kRedBar, kG));
  EXPECT_GT(2 * Median(layout, kBlueBar, kB), 3 * Median(layout, kBlueBar, kR));
  EXPECT_GT(2 * Median(layout, kBlueBar, kB), 3 * Median(layout, kBlueBar, kG));
}

TEST_P(ColourByteOrder, SamplesHoldTheirBitsAndRowsRunTopDown) {
  const Layout &layout = GetParam();
  ASSERT_NO_FATAL_FAILURE(Grab(layout));
  uint32_t largest = 0;
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x)
      for (size_t i = 0; i < layout.samples.size(); ++i) {
        if (layout.samples[i] == kA) {
          ASSERT_EQ(Sample(layout, x, y, i), 255u) << "alpha at " << x << "," << y;
        } else {
          largest = std::max(largest, Sample(layout, x, y, i));
        }
      }
  // Right-aligned: nothing above the significant bits, yet the top bit in use.
  EXPECT_LT(largest, 1u << layout.bits);
  EXPECT_GE(largest, 1u << (layout.bits - 1));
  // The top rows are lit at full brightness, the bottom ones at three quarters.
  const uint32_t top = Median(layout, kRedBar, kR, 0, 4), bottom = Median(layout, kRedBar, kR, kHeight - 4, kHeight);
  EXPECT_GT(100 * top, 108 * bottom) << "top " << top << ", bottom " << bottom;
}

INSTANTIATE_TEST_SUITE_P(Formats, ColourByteOrder,
                         ::testing::Values(Layout{"BGR8", 4, Orlo_FormatRgb24, 1, {kB, kG, kR}, 8},
                                           Layout{"BGRa8", 4, Orlo_FormatRgba32, 1, {kB, kG, kR, kA}, 8},
                                           Layout{"RGB8", 4, Orlo_FormatRgb24Finished, 1, {kR, kG, kB}, 8},
                                           Layout{"RGB16", 5, Orlo_FormatRgb48, 2, {kR, kG, kB}, kBits},
                                           Layout{"RGB16_from_8_bit", 4, Orlo_FormatRgb48, 2, {kR, kG, kB}, kBits}),
                         [](const ::testing::TestParamInfo<Layout> &info) { return std::string(info.param.name); });

// The raw colour formats deliver the sensor's mosaic: for RGGB (bayerPattern
// 0) red on even rows and columns, blue on odd ones.
TEST_F(ColourByteOrder, BayerFramesFollowTheReportedArrangement) {
  struct Case {
    uint32_t cameraFormat, format, bytesPerSample;
    uint16_t bits;
  } const cases[] = {{4, Orlo_FormatBayer8, 1, 8}, {5, Orlo_FormatBayer16, 2, kBits}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.format);
    Orlo_Frame frame{};
    ASSERT_NO_FATAL_FAILURE(GrabIn(c.cameraFormat, c.format, frame));
    ASSERT_EQ(frame.size, kWidth * kHeight * c.bytesPerSample);
    EXPECT_EQ(frame.bayerPattern, 0u);
    EXPECT_EQ(frame.bits, c.bits);
    // Site (x, y) of the mosaic; even rows hold R G, odd rows G B.
    auto site = [&](uint32_t x, uint32_t y) {
      const size_t at = (size_t{y} * kWidth + x) * c.bytesPerSample;
      return c.bytesPerSample == 2 ? uint32_t{pixels_[at]} | uint32_t{pixels_[at + 1]} << 8 : pixels_[at];
    };
    auto median = [&](uint32_t bar, uint32_t dx, uint32_t dy) {
      std::vector<uint32_t> values;
      for (uint32_t y = dy; y < kHeight; y += 2)
        for (uint32_t x = bar * kBarWidth + dx; x < (bar + 1) * kBarWidth; x += 2) values.push_back(site(x, y));
      std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
      return values[values.size() / 2];
    };
    EXPECT_GT(median(kRedBar, 0, 0), 2 * median(kRedBar, 1, 1));
    EXPECT_GT(2 * median(kBlueBar, 1, 1), 3 * median(kBlueBar, 0, 0));
    uint32_t largest = 0;
    for (uint32_t y = 0; y < kHeight; ++y)
      for (uint32_t x = 0; x < kWidth; ++x) largest = std::max(largest, site(x, y));
    EXPECT_LT(largest, 1u << c.bits);  // little-endian, right-aligned
    EXPECT_GE(largest, 1u << (c.bits - 1));
  }
}

}  // namespace
}  // namespace orlo::test
