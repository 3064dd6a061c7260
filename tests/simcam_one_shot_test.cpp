// simcam_one_shot_test.cpp: the simulated library's one-shot exposure (207)
// and white balance (210): what they drive, and their honest failures.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "simcam_fixture.h"

namespace simcam::test {
namespace {

constexpr const char *kCameras =
    "model=485,serial=48501,pattern=8,width=64,height=48,bits=8;"
    "model=139,serial=13901,pattern=0,width=64,height=48,bits=8;"
    "model=485,serial=48502,pattern=8,width=64,height=48,bits=8,absent=20/42";

// The mean 8-bit level of the next video frame.
double FrameMean(Ordinals &vc, uint32_t handle) {
  std::vector<uint8_t> frame(64 * 48);
  EXPECT_NE(vc.readFrames(handle, 1, frame.data()), 0u);
  double sum = 0;
  for (uint8_t level : frame) sum += level;
  return sum / static_cast<double>(frame.size());
}

class SimcamOneShotTest : public SimcamTest {
 protected:
  void SetUp() override {
    SimcamTest::SetUp();
    Attach(kCameras);
  }
};

TEST_F(SimcamOneShotTest, ExposureDrivesTheRegionTowardsTheTarget) {
  const uint32_t handle = Open(1);
  ASSERT_NE(vc.setVideoStream(handle, 1, 0), 0u);
  const double before = FrameMean(vc, handle);
  ASSERT_NE(vc.oneShotExposure(handle, 175, 0, 0, 64, 48), 0u);
  EXPECT_NEAR(FrameMean(vc, handle), 175.0, 10.0) << "before " << before;
  float exposure = 0;
  ASSERT_EQ(vendorcam_sim_get_property(handle, 20, &exposure), 0);
  EXPECT_GT(exposure, 15.0f) << "the camera starts under-exposed";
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

void PrintTo(const FailureCase &c, std::ostream *out) { *out << c.name; }

class SimcamOneShotFailureTest : public SimcamOneShotTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SimcamOneShotFailureTest, FailsWithItsErrorAndChangesNothing) {
  const FailureCase &c = GetParam();
  const uint32_t handle = Open(c.camera);
  if (c.streaming) {
    ASSERT_NE(vc.setVideoStream(handle, 1, 0), 0u);
  }
  float before = 0, after = 0;
  vendorcam_sim_get_property(handle, 41, &before);
  const uint32_t exposed = vc.oneShotExposure(handle, 175, c.x, c.y, c.width, c.height);
  if (c.exposureError == 0) {
    EXPECT_NE(exposed, 0u);
  } else {
    EXPECT_EQ(exposed, 0u);
    EXPECT_EQ(vc.lastError(), c.exposureError);
  }
  EXPECT_EQ(vc.oneShotWhiteBalance(handle, c.x, c.y, c.width, c.height), 0u);
  EXPECT_EQ(vc.lastError(), c.balanceError);
  vendorcam_sim_get_property(handle, 41, &after);
  EXPECT_EQ(before, after);
}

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
