// simcam_one_shot_test.cpp: the simulated library's one-shot exposure (207)
// and white balance (210): what they drive, and their honest failures.
#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "simcam_fixture.h"

namespace simcam::test {
namespace {

// The tests open these by position as cameras 1, 2 and 3: a colour camera, a monochrome one
// (pattern 0), and a colour camera that lacks properties 20 and 42. The first two serve calls that
// can succeed; the third makes both one-shot calls fail with error 25.
constexpr const char *kCameras =
    "model=485,serial=48501,pattern=8,width=64,height=48,bits=8;"
    "model=139,serial=13901,pattern=0,width=64,height=48,bits=8;"
    "model=485,serial=48502,pattern=8,width=64,height=48,bits=8,absent=20/42";

// The levels of the next video frame, sorted.
std::vector<uint8_t> FrameLevels(Ordinals &vc, uint32_t handle) {
  // The size matches width=64, height=48, bits=8 in kCameras, 3072 bytes for a frame; a larger
  // format there needs a larger buffer here.
  std::vector<uint8_t> frame(64 * 48);
  EXPECT_NE(vc.readFrames(handle, 1, frame.data()), 0u);
  std::sort(frame.begin(), frame.end());
  return frame;
}

double Mean(const std::vector<uint8_t> &levels) {
  double sum = 0;
  for (uint8_t level : levels) sum += level;
  return sum / static_cast<double>(levels.size());
}

// Only the exact level 255 counts as clipped. An empty vector would divide zero by zero, here as
// in Mean, so both need a frame that holds samples.
double ClippedShare(const std::vector<uint8_t> &levels) {
  return static_cast<double>(std::count(levels.begin(), levels.end(), 255)) / static_cast<double>(levels.size());
}

class SimcamOneShotTest : public SimcamTest {
 protected:
  // The base set-up resets the simulator, so the cameras have to be attached after it.
  void SetUp() override {
    SimcamTest::SetUp();
    Attach(kCameras);
  }
};

// The default scene's bright bars clip long before its mean reaches 175: the
// one-shot goes as far as its brightest percent allows (with room for a white
// balance) and no further.
TEST_F(SimcamOneShotTest, ExposureRaisesTheRegionTowardsTheTargetWithoutClipping) {
  const uint32_t handle = Open(1);
  ASSERT_NE(vc.setVideoStream(handle, 1, 0), 0u);
  const std::vector<uint8_t> before = FrameLevels(vc, handle);
  ASSERT_NE(vc.oneShotExposure(handle, 175, 0, 0, 64, 48), 0u);
  const std::vector<uint8_t> after = FrameLevels(vc, handle);
  EXPECT_GT(Mean(after), Mean(before) * 1.3) << "the camera starts under-exposed";
  EXPECT_LE(ClippedShare(after), 0.01);
  // This relies on FrameLevels having sorted the samples: 3072 * 99 / 100 is index 3041, which
  // leaves 30 samples above it. The clipping limit just before agrees with that, as 0.01 of 3072
  // allows 30 samples at 255.
  const uint8_t p99 = after[after.size() * 99 / 100];
  EXPECT_GE(p99, 180) << "stopped short of what clipping allows";
  EXPECT_LE(p99, 215) << "no room left for a white balance";
  float exposure = 0;
  ASSERT_EQ(vendorcam_sim_get_property(handle, 20, &exposure), 0);
  EXPECT_GT(exposure, 15.0f);
}

// A target the scene reaches without clipping is reached.
TEST_F(SimcamOneShotTest, ExposureReachesALowTarget) {
  const uint32_t handle = Open(1);
  ASSERT_NE(vc.setVideoStream(handle, 1, 0), 0u);
  ASSERT_NE(vc.oneShotExposure(handle, 40, 0, 0, 64, 48), 0u);
  EXPECT_NEAR(Mean(FrameLevels(vc, handle)), 40.0, 4.0);
}

TEST_F(SimcamOneShotTest, WhiteBalanceMovesTheGainsApart) {
  const uint32_t handle = Open(1);
  ASSERT_NE(vc.setVideoStream(handle, 1, 0), 0u);
  ASSERT_NE(vc.oneShotWhiteBalance(handle, 0, 0, 64, 48), 0u);
  float red = 0, blue = 0;
  ASSERT_EQ(vendorcam_sim_get_property(handle, 41, &red), 0);
  ASSERT_EQ(vendorcam_sim_get_property(handle, 42, &blue), 0);
  EXPECT_NE(red, blue) << "the scene is not grey to begin with";
}

struct FailureCase {
  const char *name;
  uint32_t camera;
  bool streaming;
  uint32_t x, y, width, height;
  uint32_t exposureError;  // of 207; 0: it succeeds
  uint32_t balanceError;   // of 210
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FailureCase; a failing case then prints its name instead of its raw bytes.
void PrintTo(const FailureCase &c, std::ostream *out) { *out << c.name; }

class SimcamOneShotFailureTest : public SimcamOneShotTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SimcamOneShotFailureTest, FailsWithItsErrorAndChangesNothing) {
  const FailureCase &c = GetParam();
  const uint32_t handle = Open(c.camera);
  if (c.streaming) {
    ASSERT_NE(vc.setVideoStream(handle, 1, 0), 0u);
  }
  // Both variables start at the same value, so a read that stores nothing in either also compares
  // equal at the end.
  float before = 0, after = 0;
  vendorcam_sim_get_property(handle, 41, &before);
  const uint32_t exposed = vc.oneShotExposure(handle, 175, c.x, c.y, c.width, c.height);
  if (c.exposureError == 0) {
    EXPECT_NE(exposed, 0u);
  } else {
    EXPECT_EQ(exposed, 0u);
    // The error is read before the white balance call, which sets its own. For the monochrome
    // camera the exposure succeeds and only the balance fails, with 25.
    EXPECT_EQ(vc.lastError(), c.exposureError);
  }
  EXPECT_EQ(vc.oneShotWhiteBalance(handle, c.x, c.y, c.width, c.height), 0u);
  EXPECT_EQ(vc.lastError(), c.balanceError);
  vendorcam_sim_get_property(handle, 41, &after);
  EXPECT_EQ(before, after);
}

// A 64-pixel-wide frame has columns 0 to 63, so a region starting at x = 64 lies just past its
// edge.
INSTANTIATE_TEST_SUITE_P(Cases, SimcamOneShotFailureTest,
                         ::testing::Values(FailureCase{"OutsideAStream", 1, false, 0, 0, 64, 48, 22, 22},
                                           FailureCase{"EmptyRegion", 1, true, 0, 0, 0, 48, 21, 21},
                                           FailureCase{"RegionOutsideTheFrame", 1, true, 64, 0, 8, 8, 21, 21},
                                           FailureCase{"MonochromeHasNoGains", 2, true, 0, 0, 64, 48, 0, 25},
                                           FailureCase{"MissingProperties", 3, true, 0, 0, 64, 48, 25, 25}),
                         [](const ::testing::TestParamInfo<FailureCase> &info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace simcam::test
