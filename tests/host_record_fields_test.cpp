// host_record_fields_test.cpp: the frame rate and the Bayer arrangement read
// from a settings blob: plain and tagged forms, the capture's truncation rule,
// and what a camera of the simulator reports.
#include <gtest/gtest.h>

#include <cstring>

#include "record_fields.h"
#include "vendorcam_sim.h"

namespace orlo::host {
namespace {

TEST(RecordFields, RateOfAPlainBlobAndNoneOfATaggedOne) {
  Orlo_Settings blob{};
  blob.words[0] = ORLO_SETTINGS_RECORD_SIZE;
  const float rate = 7.5f;
  std::memcpy(reinterpret_cast<uint8_t *>(blob.words) + 136, &rate, sizeof rate);
  EXPECT_DOUBLE_EQ(SettingsFrameRate(blob), 7.5);
  blob.words[1] = ORLO_SETTINGS_TAG_WORD0;
  blob.words[2] = ORLO_SETTINGS_TAG_WORD1;
  blob.words[3] = ORLO_SETTINGS_TAG_WORD2;
  blob.words[4] = ORLO_SETTINGS_TAG_WORD3;
  EXPECT_DOUBLE_EQ(SettingsFrameRate(blob), 0.0);
  Orlo_Settings nan{};
  std::memset(reinterpret_cast<uint8_t *>(nan.words) + 136, 0xff, 4);
  EXPECT_DOUBLE_EQ(SettingsFrameRate(nan), 0.0);
}

// The rate comes from the camera: the fastest entry of its list after open.
TEST(RecordFields, RateAndArrangementTheCameraReports) {
  vendorcam_sim_reset();
  ASSERT_EQ(vendorcam_sim_set_cameras(
                "model=139,serial=13901,rates=5/12.5,timing=fast;model=485,serial=48501,pattern=10,timing=fast"),
            0);
  Orlo_CameraListEntry list[4]{};
  uint32_t count = 4;
  ASSERT_EQ(Orlo_ListCameras(list, &count), Orlo_Success);
  ASSERT_EQ(count, 2u);
  Orlo_Handle handle = 0;
  ASSERT_EQ(Orlo_OpenCamera(list[0].cameraNumber, &handle), Orlo_Success);
  Orlo_Settings blob{};
  blob.words[0] = sizeof blob;
  ASSERT_EQ(Orlo_ReadSettingsFromCam(handle, &blob), Orlo_Success);
  EXPECT_DOUBLE_EQ(SettingsFrameRate(blob), 12.5);
  EXPECT_EQ(SettingsBayerPattern(blob), 4u);  // monochrome
  EXPECT_EQ(Orlo_CloseCamera(handle), Orlo_Success);
  ASSERT_EQ(Orlo_OpenCamera(list[1].cameraNumber, &handle), Orlo_Success);
  ASSERT_EQ(Orlo_ReadSettingsFromCam(handle, &blob), Orlo_Success);
  EXPECT_EQ(SettingsBayerPattern(blob), 2u);  // GBRG
  EXPECT_EQ(Orlo_CloseCamera(handle), Orlo_Success);
  Orlo_ReleaseDriver();
  vendorcam_sim_reset();
}

struct PatternCase {
  float pattern;
  uint32_t expected;
};

TEST(RecordFields, ArrangementByTheCapturesRule) {
  const PatternCase cases[] = {{0.0f, 4},  {8.0f, 0},  {9.9f, 1},  {10.0f, 2},
                               {11.5f, 3}, {12.0f, 4}, {7.99f, 4}, {-9.0f, 4}};
  for (const PatternCase &c : cases) {
    Orlo_Settings blob{};
    std::memcpy(reinterpret_cast<uint8_t *>(blob.words) + 200, &c.pattern, sizeof c.pattern);
    EXPECT_EQ(SettingsBayerPattern(blob), c.expected) << c.pattern;
  }
}

}  // namespace
}  // namespace orlo::host
