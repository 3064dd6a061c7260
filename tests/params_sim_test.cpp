// params_sim_test.cpp: the parameter operations end to end on cameras opened
// through the simulated vendor library: the records an open leaves behind,
// and no vendor call from any parameter operation.
#include "support/sim_fixture.h"

namespace orlo::test {
namespace {

class ParamsSimTest : public SimFixture {};

// The default simulator: camera 1 a colour model 485 (2592 x 1944), camera 2 a
// monochrome model 139 (2048 x 1536).
TEST_F(ParamsSimTest, ColourCameraAfterOpen) {
  const Orlo_Handle handle = Open(1);
  Orlo_Settings blob{};
  ASSERT_EQ(Orlo_ReadSettingsFromCam(handle, &blob), Orlo_Success);
  // Drops the vendor calls made by opening the camera and reading its settings. The check for an
  // empty log at the end then covers the parameter operations alone.
  ClearLog();

  uint32_t value = 0;
  EXPECT_EQ(Orlo_GetParam(&blob, ParamCameraFormat, &value), Orlo_Success);
  EXPECT_EQ(value, 4u);
  EXPECT_EQ(Orlo_GetParam(&blob, ParamTriggerMode, &value), Orlo_Success);
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(Orlo_GetParam(&blob, ParamModelClass, &value), Orlo_Success);
  EXPECT_EQ(value, 6u);
  EXPECT_EQ(Orlo_GetParamMax(&blob, ParamBinning, &value), Orlo_Success);
  EXPECT_EQ(value, 4u);
  EXPECT_EQ(Orlo_GetParamMin(&blob, ParamBinning, &value), Orlo_Success);
  EXPECT_EQ(value, 1u);
  EXPECT_EQ(Orlo_GetParamMin(&blob, ParamRoiWidth, &value), Orlo_Success);
  EXPECT_EQ(value, 24u);
  EXPECT_EQ(Orlo_GetParamMax(&blob, ParamRoiX, &value), Orlo_Success);
  // The largest offset leaves room for the narrowest region: 2592 - 24 = 2568.
  EXPECT_EQ(value, 2592u - 24u);
  EXPECT_EQ(Orlo_GetParamMax(&blob, ParamCameraFormat, &value), Orlo_Success);
  EXPECT_EQ(value, 5u);
  EXPECT_EQ(Orlo_GetParamMax(&blob, ParamTriggerMode, &value), Orlo_Success);
  // The reported maximum is 0 although value 5 is accepted further down, so this query does not
  // tell which trigger modes exist.
  EXPECT_EQ(value, 0u);

  // Binning is set first because the width is then given in binned units: 640 x 2 = 1280 sensor
  // pixels, a multiple of 8 x 2, so nothing is rounded and 640 reads back.
  ASSERT_EQ(Orlo_SetParam(&blob, ParamBinning, 2), Orlo_Success);
  ASSERT_EQ(Orlo_SetParam(&blob, ParamRoiWidth, 640), Orlo_Success);
  ASSERT_EQ(Orlo_SetParam(&blob, ParamExposure, 12345), Orlo_Success);
  ASSERT_EQ(Orlo_SetParam(&blob, ParamTriggerMode, 5), Orlo_Success);
  EXPECT_EQ(Orlo_GetParam(&blob, ParamRoiWidth, &value), Orlo_Success);
  EXPECT_EQ(value, 640u);
  EXPECT_EQ(Orlo_GetParam(&blob, ParamExposure, &value), Orlo_Success);
  // Survives the trip through a float because the float nearest to 12.345 lies slightly above it;
  // one slightly below would read back as 12344.
  EXPECT_EQ(value, 12345u);
  EXPECT_EQ(Orlo_IsParamSupported(handle, ParamWbGain41), Orlo_Success);
  EXPECT_EQ(Orlo_IsRangeTable(&blob, ParamWbGain41), Orlo_Success);
  uint32_t list[8] = {};
  // Carries the capacity in and the number of entries out: 8 becomes 3 for the factors 1, 2 and 4.
  int32_t count = 8;
  EXPECT_EQ(Orlo_GetParamSparseTable(&blob, ParamBinning, list, &count), Orlo_Success);
  EXPECT_EQ(count, 3);
  EXPECT_TRUE(Ordinals().empty());
}

TEST_F(ParamsSimTest, MonochromeCameraAfterOpen) {
  const Orlo_Handle handle = Open(2);
  Orlo_Settings blob{};
  ASSERT_EQ(Orlo_ReadDefaultSettings(handle, &blob), Orlo_Success);
  // As in the colour test, the log is emptied after the set-up calls, so that it speaks for the
  // parameter operations that follow.
  ClearLog();

  uint32_t value = 0;
  EXPECT_EQ(Orlo_GetParam(&blob, ParamCameraFormat, &value), Orlo_Success);
  EXPECT_EQ(value, 2u);
  EXPECT_EQ(Orlo_GetParam(&blob, ParamRoiWidth, &value), Orlo_Success);
  EXPECT_EQ(value, 2048u);
  EXPECT_EQ(Orlo_GetParam(&blob, ParamRoiHeight, &value), Orlo_Success);
  EXPECT_EQ(value, 1536u);
  EXPECT_EQ(Orlo_GetParamMax(&blob, ParamBinning, &value), Orlo_Success);
  EXPECT_EQ(value, 8u);
  EXPECT_EQ(Orlo_GetParamMax(&blob, ParamCaptureMode, &value), Orlo_ErrNotSupported);
  // The refused maximum still writes its output, so 1 replaces the 1536 or 8 left by earlier
  // reads.
  EXPECT_EQ(value, 1u);
  EXPECT_EQ(Orlo_IsParamSupported(handle, ParamWbGain41), Orlo_ErrNotSupported);
  EXPECT_EQ(Orlo_IsRangeTable(&blob, ParamWbGain41), Orlo_ErrNotSupported);
  // The support query, the range query and the setter must agree that a monochrome camera has no
  // white-balance gain.
  EXPECT_EQ(Orlo_SetParam(&blob, ParamWbGain41, 1200), Orlo_ErrNotSupported);
  EXPECT_EQ(Orlo_SetParam(&blob, ParamExposure, 9000000), Orlo_Success);
  EXPECT_EQ(Orlo_GetParam(&blob, ParamExposure, &value), Orlo_Success);
  EXPECT_EQ(value, 6986922u);  // the group-A cap, one lower through the float
  EXPECT_TRUE(Ordinals().empty());
}

TEST_F(ParamsSimTest, ClosedCameraIsNotFound) {
  const Orlo_Handle handle = Open(1);
  Orlo_Settings blob{};
  ASSERT_EQ(Orlo_ReadSettingsFromCam(handle, &blob), Orlo_Success);
  // The blob is read before the close and stays intact. What fails afterwards is the lookup of its
  // handle, not the settings.
  ASSERT_EQ(Orlo_CloseCamera(handle), Orlo_Success);
  uint32_t value = 0;
  EXPECT_EQ(Orlo_GetParam(&blob, ParamExposure, &value), Orlo_ErrInvalidHandle);
  EXPECT_EQ(Orlo_SetParam(&blob, ParamExposure, 1000), Orlo_ErrInvalidHandle);
  EXPECT_EQ(Orlo_GetParamMax(&blob, ParamExposure, &value), Orlo_ErrInvalidHandle);
  int32_t count = 4;
  EXPECT_EQ(Orlo_GetParamSparseTable(&blob, ParamBinning, &value, &count), Orlo_ErrInvalidHandle);
  uint64_t u64 = 0;
  // The 64-bit getter does not look up the camera, so it still works from the blob after the
  // close.
  EXPECT_EQ(Orlo_GetParam64(&blob, Param64Exposure, &u64), Orlo_Success);
}

}  // namespace
}  // namespace orlo::test
