// simcam_props_test.cpp: the simulated library's properties, ranges, rate
// list and frame-format rules.
#include <cmath>
#include <cstring>

#include "simcam_fixture.h"

namespace simcam::test {
namespace {

// Checks the simulated library's property, rate-list and frame-format calls against one colour and
// one monochrome camera that SetUp attaches and opens. Most tests drive a vendor-style call
// through `vc` and read the result back, either through `vc` again or through the `vendorcam_sim_`
// functions. The two groups report differently: a `vc` call returns 0 on failure and leaves a code
// in `lastError`, while the `vendorcam_sim_` property and format functions return 0 on success.
// The handles belong to the fixture, so a test that closes a camera has to store the new handle
// before going on.
class PropsTest : public SimcamTest {
 protected:
  void SetUp() override {
    SimcamTest::SetUp();
    Attach("model=485,serial=1,pattern=8;model=139,serial=2,pattern=0");
    colour = Open(1);
    mono = Open(2);
  }
  uint32_t colour = 0, mono = 0;
};

TEST_F(PropsTest, EveryPropertyTheModuleUsesHasAValueAndARange) {
  const uint32_t always[] = {0, 1, 2, 3, 5, 20, 40, 64, 65, 66, 71, 80, 81, 82};
  const uint32_t colourOnly[] = {41, 42, 43, 44, 72, 73, 74};
  for (uint32_t handle : {colour, mono}) {
    for (uint32_t prop : always) {
      // The -1 start values make an output that was not filled in easier to notice in the
      // comparisons below.
      float value = -1, min = -1, max = -1, def = -1;
      uint32_t flags = 0;
      EXPECT_NE(vc.readProperty(handle, prop, &value, &flags), 0u) << prop;
      ASSERT_NE(vc.readPropertyRange(handle, prop, &min, &max, &def, &flags), 0u) << prop;
      EXPECT_LE(min, def) << prop;
      EXPECT_LE(def, max) << prop;
      EXPECT_EQ(value, def) << "after open each property holds its default: " << prop;
    }
  }
  // The colour camera has these properties and the monochrome one refuses them with 25, the code
  // an unknown property number also gets.
  for (uint32_t prop : colourOnly) {
    float value = 0;
    uint32_t flags = 0;
    EXPECT_NE(vc.readProperty(colour, prop, &value, &flags), 0u) << prop;
    EXPECT_EQ(vc.readProperty(mono, prop, &value, &flags), 0u) << prop;
    EXPECT_EQ(vc.lastError(), 25u) << prop;
  }
}

TEST_F(PropsTest, DefaultRangesOfTheMainProperties) {
  struct Row {
    uint32_t prop;
    float min, max, def;
  };
  // The limits are float literals, so the exact comparisons below hold: 0.05f equals a stored
  // float 0.05, where a double 0.05 would not.
  const Row rows[] = {{20, 0.05f, 6986.0f, 15.0f}, {40, 1.0f, 3.875f, 1.0f}, {41, 0.25f, 4.0f, 1.0f},
                      {42, 0.25f, 4.0f, 1.0f},     {43, 0.25f, 4.0f, 1.0f},  {44, 0.25f, 4.0f, 1.0f},
                      {64, 0.0f, 8.0f, 8.0f}};
  for (const Row &row : rows) {
    float min = 0, max = 0, def = 0;
    // Starts at 1 so that the check for 0 proves the call wrote the flags.
    uint32_t flags = 1;
    ASSERT_NE(vc.readPropertyRange(colour, row.prop, &min, &max, &def, &flags), 0u) << row.prop;
    EXPECT_EQ(min, row.min) << row.prop;
    EXPECT_EQ(max, row.max) << row.prop;
    EXPECT_EQ(def, row.def) << row.prop;
    EXPECT_EQ(flags, 0u) << row.prop;
  }
}

TEST_F(PropsTest, WritesAreClampedToTheRange) {
  struct Row {
    uint32_t prop;
    float written, stored;
  };
  // Values inside the range come back unchanged, others move to the nearer limit: for property 20,
  // 0 becomes 0.05 and 1e9 becomes 6986. The write still reports success, so a caller learns of
  // the clamping only by reading back.
  const Row rows[] = {{20, 100.0f, 100.0f}, {20, 0.0f, 0.05f}, {20, 1e9f, 6986.0f}, {40, 5.0f, 3.875f},
                      {41, 0.1f, 0.25f},    {42, 2.5f, 2.5f},  {64, 3.0f, 3.0f}};
  for (const Row &row : rows) {
    ASSERT_EQ(vc.writeProperty(colour, row.prop, row.written, 0), 1u) << row.prop;
    float value = 0;
    uint32_t flags = 0;
    ASSERT_NE(vc.readProperty(colour, row.prop, &value, &flags), 0u);
    EXPECT_EQ(value, row.stored) << row.prop << " written " << row.written;
  }
}

TEST_F(PropsTest, WriteErrors) {
  struct Row {
    uint32_t handle, prop;
    float value;
    uint32_t error;
  };
  // Properties 80 and 81 are not clamped like those above: 9 and 16 are refused with 26. NaN gets
  // 21, a property the camera lacks 25, and an unknown handle 20.
  const Row rows[] = {{mono, 41, 1.0f, 25},    {colour, 99, 1.0f, 25}, {colour, 80, 9.0f, 26},
                      {colour, 81, 16.0f, 26}, {colour, 20, NAN, 21},  {0x55, 20, 1.0f, 20}};
  for (const Row &row : rows) {
    EXPECT_EQ(vc.writeProperty(row.handle, row.prop, row.value, 0), 0u) << row.prop;
    EXPECT_EQ(vc.lastError(), row.error) << row.prop;
  }
  float value = 0;
  ASSERT_EQ(vendorcam_sim_get_property(colour, 80, &value), 0);
  EXPECT_EQ(value, 8.0f) << "a refused write changes nothing";
}

TEST_F(PropsTest, PropertiesArePerOpenCamera) {
  ASSERT_NE(vc.writeProperty(colour, 20, 50.0f, 0), 0u);
  float value = 0;
  ASSERT_EQ(vendorcam_sim_get_property(mono, 20, &value), 0);
  EXPECT_EQ(value, 15.0f);
  // Closing drops the 50 written above, so the same camera opened again reads 15.
  ASSERT_NE(vc.close(colour), 0u);
  colour = Open(1);
  ASSERT_EQ(vendorcam_sim_get_property(colour, 20, &value), 0);
  EXPECT_EQ(value, 15.0f) << "a new open starts from the defaults";
}

TEST_F(PropsTest, DirectPropertyAccess) {
  EXPECT_EQ(vendorcam_sim_set_property(colour, 20, 12345.0f), 0) << "direct writes are not clamped";
  float value = 0;
  uint32_t flags = 0;
  ASSERT_NE(vc.readProperty(colour, 20, &value, &flags), 0u);
  EXPECT_EQ(value, 12345.0f);
  // The direct functions skip the range but still need an open handle and a property that the
  // model has; otherwise they return -1.
  EXPECT_EQ(vendorcam_sim_set_property(mono, 41, 1.0f), -1);
  EXPECT_EQ(vendorcam_sim_get_property(0x77, 20, &value), -1);
}

TEST_F(PropsTest, RateListCountsThenFills) {
  // Capacity 0 with a null pointer asks for the number of rates. With a buffer, the result is the
  // number filled in: 2 for a capacity of 2, and 4 for a capacity of 8. A null pointer with a
  // non-zero capacity is an argument error.
  ASSERT_EQ(vc.listRates(colour, 0, nullptr), 4u);
  float rates[8] = {};
  EXPECT_EQ(vc.listRates(colour, 2, rates), 2u);
  EXPECT_EQ(vc.listRates(colour, 8, rates), 4u);
  EXPECT_EQ(rates[0], 3.75f);
  EXPECT_EQ(rates[3], 30.0f);
  EXPECT_EQ(vc.listRates(colour, 2, nullptr), 0u);
  EXPECT_EQ(vc.lastError(), 21u);
}

TEST_F(PropsTest, FormatAfterOpenIsTheFullSensor) {
  WireFormat format{};
  float rate = 0;
  ASSERT_NE(vc.readFrameFormat(colour, &format, &rate), 0u);
  EXPECT_EQ(format.offsetX, 0u);
  EXPECT_EQ(format.offsetY, 0u);
  EXPECT_EQ(format.width, 2592u);
  EXPECT_EQ(format.height, 1944u);
  EXPECT_EQ(format.pixelDepth, 0u);
  EXPECT_EQ(format.binX, 1);
  EXPECT_EQ(format.binY, 1);
  EXPECT_EQ(rate, 30.0f);
}

TEST_F(PropsTest, ValidFormatsAreStoredWithTheNearestRate) {
  struct Row {
    WireFormat format;
    float rate, stored;
  };
  // The stored rate is the closest supported one: 8 becomes 7.5, 0 becomes 3.75 and 1250000
  // becomes 30. The third row is a single pixel in the last corner, 2591 + 1 = 2592, and the
  // fourth shows that binning by 3 and 4 is accepted.
  const Row rows[] = {
      {Format(16, 8, 640, 480, 1, 2, 2), 1250000.0f, 30.0f},
      {Format(0, 0, 2592, 1944, 0, 8, 8), 8.0f, 7.5f},
      {Format(2591, 1943, 1, 1), 0.0f, 3.75f},
      {Format(0, 0, 999, 1000, 1, 3, 4), 15.0f, 15.0f},
  };
  for (const Row &row : rows) {
    ASSERT_NE(vc.writeFrameFormat(colour, &row.format, row.rate), 0u) << vc.lastError();
    WireFormat back{};
    float rate = 0;
    ASSERT_NE(vc.readFrameFormat(colour, &back, &rate), 0u);
    EXPECT_EQ(std::memcmp(&back, &row.format, sizeof back), 0);
    EXPECT_EQ(rate, row.stored);
  }
}

TEST_F(PropsTest, InvalidFormatsAreRefusedAndChangeNothing) {
  const WireFormat good = Format(0, 0, 640, 480);
  ASSERT_NE(vc.writeFrameFormat(colour, &good, 30.0f), 0u);
  // The limits are passed by one where possible: width 2593, or 1900 + 45 = 1945 rows of 1944. A
  // width of 2 binned by 4 leaves no pixel. In the last entry offset plus width wraps to 16 in 32
  // bits, so a plain sum would look valid.
  const WireFormat bad[] = {
      Format(0, 0, 2593, 16),        Format(2000, 0, 600, 16),
      Format(0, 1900, 16, 45),       Format(0, 0, 0, 16),
      Format(0, 0, 16, 16, 2),       Format(0, 0, 16, 16, 0, 5),
      Format(0, 0, 16, 16, 0, 1, 0), Format(0, 0, 16, 16, 0, 16),
      Format(0, 0, 2, 16, 0, 4),     Format(0xFFFFFFF0u, 0, 32, 16),
  };
  for (const WireFormat &format : bad) {
    EXPECT_EQ(vc.writeFrameFormat(colour, &format, 30.0f), 0u)
        << format.offsetX << "," << format.offsetY << " " << format.width << "x" << format.height;
    EXPECT_EQ(vc.lastError(), 21u);
  }
  EXPECT_EQ(vc.writeFrameFormat(colour, nullptr, 30.0f), 0u);
  WireFormat back{};
  // The stored format must still be the good one after all the refusals, the null pointer
  // included.
  ASSERT_EQ(vendorcam_sim_get_format(colour, &back), 0);
  EXPECT_EQ(std::memcmp(&back, &good, sizeof back), 0);
}

TEST_F(PropsTest, FormatCannotChangeWhileStreaming) {
  const WireFormat format = Format(0, 0, 640, 480);
  // The same format is refused with 22 while the stream runs and accepted once it stops, so the
  // refusal comes from the state and not from the format.
  ASSERT_NE(vc.setVideoStream(colour, 1, 0), 0u);
  EXPECT_EQ(vc.writeFrameFormat(colour, &format, 30.0f), 0u);
  EXPECT_EQ(vc.lastError(), 22u);
  ASSERT_NE(vc.setVideoStream(colour, 0, 0), 0u);
  EXPECT_NE(vc.writeFrameFormat(colour, &format, 30.0f), 0u);
}

}  // namespace
}  // namespace simcam::test
