// params_limits_test.cpp: the six Min and Max operations: the minimum and
// maximum records in each parameter's unit, the results of 1 by model and
// colour, unsupported numbers, the check order and the tagged form.
#include <cstring>

#include "params_fixture.h"

namespace orlo::test {
namespace {

constexpr Orlo_Handle kHandle = 0x3C;
// Put in an output before a call, so that a call that leaves the output alone can be told from one
// that writes 0.
constexpr uint32_t kUntouched = 0xDEADBEEFu;

// One camera and one parameter number, asked for both ends. Value and result stand apart because a
// refusal can still carry a value: capture mode on 139 expects 1 as its maximum along with
// Orlo_ErrNotSupported.
struct LimitCase {
  const char *label;
  CameraKind camera;
  uint32_t param;
  uint32_t min;
  Orlo_Result minResult;
  uint32_t max;
  Orlo_Result maxResult;
};

// Model, colour, sensor width and height. The sensor size sets the region limits: with a smallest
// width of 16 the largest roi-x is 2048 - 16 = 2032, and the largest roi-y is 1536 - 16 = 1520.
constexpr CameraKind kColour139{139, true, 2048, 1536};
constexpr CameraKind kMono139{139, false, 2048, 1536};
constexpr Orlo_Result kOk = Orlo_Success;
constexpr Orlo_Result kNo = Orlo_ErrNotSupported;

// clang-format off
const LimitCase kLimitCases[] = {
  {"exposure", kColour139, 2, 10, kOk, 10000, kOk},
  {"binning A", kColour139, 3, 1, kOk, 8, kOk},
  {"binning-x C", {453, true, 2592, 1944}, 4, 1, kOk, 4, kOk},
  {"binning-y 239", {239, true, 1280, 1024}, 5, 1, kOk, 2, kOk},
  {"binning other", {kModelOther, true, 640, 480}, 3, 1, kOk, 2, kOk},
  {"model class", {485, true, 2592, 1944}, 6, 5, kOk, 5, kOk},
  {"trigger mode", kColour139, 7, 0, kOk, 0, kOk},
  {"camera format colour", kColour139, 12, 4, kOk, 5, kOk},
  {"camera format monochrome", kMono139, 12, 2, kOk, 3, kOk},
  {"roi-x: sensor width minus the smallest width", kColour139, 13, 0, kOk, 2032, kOk},
  {"roi-x C", {428, true, 2592, 1944}, 13, 0, kOk, 2568, kOk},
  {"roi-y", kColour139, 14, 0, kOk, 1520, kOk},
  {"roi-width", kColour139, 15, 16, kOk, 2048, kOk},
  {"roi-width C smallest 24", {428, true, 2592, 1944}, 15, 24, kOk, 2592, kOk},
  {"roi-height", kColour139, 16, 16, kOk, 1536, kOk},
  {"capture mode on 160", {160, true, 1280, 1024}, 24, 0, kNo, 2, kNo},
  {"capture mode on 224", {224, true, 1280, 1024}, 24, 0, kOk, 2, kOk},
  {"capture mode on 139", kColour139, 24, 0, kNo, 1, kNo},
  {"property40 millionths", kColour139, 25, 1250000, kOk, 3500000, kOk},
  {"convert", kMono139, 27, 0, kOk, 1, kOk},
  {"wb41 colour", kColour139, 28, 250, kOk, 4000, kOk},
  {"wb41 monochrome", kMono139, 28, 250, kNo, 4000, kNo},
  {"wb4344 monochrome", kMono139, 29, 250, kNo, 4000, kNo},
  {"wb42 colour", kColour139, 30, 250, kOk, 4000, kOk},
  {"property64 vendor codes", kColour139, 31, 1, kOk, 8, kOk},
  {"output format colour", kColour139, 32, 4, kOk, 5, kOk},
  {"output format monochrome", kMono139, 32, 2, kOk, 3, kOk},
  {"scale factor on 416", {416, true, 1280, 1024}, 41, 1, kOk, 4, kOk},
  {"scale factor on 139", kColour139, 41, 1, kNo, 4, kNo},
  {"unsupported 8", kColour139, 8, 0, kNo, 0, kNo},
  {"unsupported 26", kColour139, 26, 0, kNo, 0, kNo},
  {"unsupported 42", kColour139, 42, 0, kNo, 0, kNo},
  {"unsupported 1", kColour139, 1, 0, kNo, 0, kNo},
  {"unsupported huge", kColour139, 0xFFFFFFFFu, 0, kNo, 0, kNo},
};
// clang-format on

class LimitsTest : public ParamTableTest {};

TEST_F(LimitsTest, MinimumAndMaximumRecordsInTheParametersUnit) {
  for (const LimitCase &c : kLimitCases) {
    SCOPED_TRACE(c.label);
    // The rows share one handle, so the table is emptied before the next camera goes in; otherwise
    // the lookup could meet an earlier row's camera.
    CurrentCameraTable()->count = 0;
    Orlo_Settings blob = BlobOf(AddCamera(kHandle, c.camera));
    uint32_t value = kUntouched;
    EXPECT_EQ(Orlo_GetParamMin(&blob, c.param, &value), c.minResult);
    // Checked on refusals too: unsupported numbers must overwrite the marker with 0.
    EXPECT_EQ(value, c.min);
    // Filled again, or a maximum that wrote nothing could pass on the value left by the minimum.
    value = kUntouched;
    EXPECT_EQ(Orlo_GetParamMax(&blob, c.param, &value), c.maxResult);
    EXPECT_EQ(value, c.max);
  }
}

TEST_F(LimitsTest, TheBlobsOwnValuesPlayNoPart) {
  CameraEntry &cam = AddCamera(kHandle, kColour139);
  Orlo_Settings blob = BlobOf(cam);
  RecordOf(blob).format.binX = 0;  // no division: region limits are in sensor pixels
  // 224 supports capture mode, so if the blob's model counted, the capture mode call below would
  // succeed instead of being refused for the 139 in the limit record.
  RecordOf(blob).model = 224;
  // Zero marks the blob as monochrome, which would refuse the white balance maximum if it were
  // looked at.
  RecordOf(blob).colourPattern = 0.0f;
  uint32_t value = 0;
  EXPECT_EQ(Orlo_GetParamMax(&blob, ParamRoiWidth, &value), Orlo_Success);
  EXPECT_EQ(value, 2048u);
  EXPECT_EQ(Orlo_GetParamMax(&blob, ParamCaptureMode, &value), Orlo_ErrNotSupported);
  EXPECT_EQ(Orlo_GetParamMax(&blob, ParamWbGain41, &value), Orlo_Success);
  // The model of parameter 24 and 41 is the limit record's.
  cam.maximum.model = 224;
  EXPECT_EQ(Orlo_GetParamMax(&blob, ParamCaptureMode, &value), Orlo_Success);
  // The minimum record still says 139, so this end is refused while the other succeeds: support is
  // decided for each end by its own record.
  EXPECT_EQ(Orlo_GetParamMin(&blob, ParamCaptureMode, &value), Orlo_ErrNotSupported);
  // Trigger mode and camera format follow the limit record's fields.
  cam.minimum.softTrigger = 1;
  // With pixelDepth 1 the colour minimum of the camera format goes from 4 to 5, while softTrigger
  // takes the trigger mode minimum from 0 to 5.
  cam.minimum.format.pixelDepth = 1;
  EXPECT_EQ(Orlo_GetParamMin(&blob, ParamTriggerMode, &value), Orlo_Success);
  EXPECT_EQ(value, 5u);
  EXPECT_EQ(Orlo_GetParamMin(&blob, ParamCameraFormat, &value), Orlo_Success);
  EXPECT_EQ(value, 5u);
}

TEST_F(LimitsTest, LimitsAreNotTheSettersCaps) {
  CameraEntry &cam = AddCamera(kHandle, kColour139);
  // 8000 times 1000 is 8000000, returned as it is: the limit reads report the record and do not
  // apply the cap that a write goes through.
  cam.maximum.exposure = 8000.0f;
  Orlo_Settings blob = BlobOf(cam);
  uint32_t value = 0;
  EXPECT_EQ(Orlo_GetParamMax(&blob, ParamExposure, &value), Orlo_Success);
  EXPECT_EQ(value, 8000000u);  // above the setter's 6986923
}

TEST_F(LimitsTest, WideFamilies) {
  CameraEntry &cam = AddCamera(kHandle, kColour139);
  cam.minimum.prop40 = -0.5f;
  // 5000 times 1000000 is 5000000000, past the 4294967295 that 32 bits hold, so the whole value
  // must travel in 64 bits.
  cam.maximum.exposure = 5000.0f;
  Orlo_Settings blob = BlobOf(cam);
  int32_t s32 = 0;
  uint64_t u64 = 0;
  EXPECT_EQ(Orlo_GetParamS32Min(&blob, ParamS32Property40, &s32), Orlo_Success);
  EXPECT_EQ(s32, -500000);
  EXPECT_EQ(Orlo_GetParamS32Max(&blob, ParamS32Property40, &s32), Orlo_Success);
  EXPECT_EQ(s32, 3500000);
  EXPECT_EQ(Orlo_GetParam64Min(&blob, Param64Exposure, &u64), Orlo_Success);
  EXPECT_EQ(u64, 10499u);  // 0.0105 as a float lies just below it
  EXPECT_EQ(Orlo_GetParam64Max(&blob, Param64Exposure, &u64), Orlo_Success);
  EXPECT_EQ(u64, 5000000000u);
  // Non-zero before the refused calls, so the zeros checked after them must have been written by
  // those calls.
  s32 = 7;
  u64 = 7;
  EXPECT_EQ(Orlo_GetParamS32Min(&blob, 1, &s32), Orlo_ErrNotSupported);
  EXPECT_EQ(s32, 0);
  EXPECT_EQ(Orlo_GetParam64Max(&blob, 3, &u64), Orlo_ErrNotSupported);
  EXPECT_EQ(u64, 0u);
}

TEST_F(LimitsTest, SizeIsCheckedBeforeTheCamera) {
  Orlo_Settings blob = BlobOf(AddCamera(kHandle, kColour139));
  uint32_t value = kUntouched;
  int32_t s32 = 7;
  uint64_t u64 = 7;
  // A handle missing from the table. Unlike the wide reads, the wide limit calls need the camera,
  // since the limits are in its table entry and not in the blob.
  RecordOf(blob).camera = 0x999;
  EXPECT_EQ(Orlo_GetParamMin(&blob, ParamExposure, &value), Orlo_ErrInvalidHandle);
  EXPECT_EQ(Orlo_GetParamS32Max(&blob, ParamS32Property40, &s32), Orlo_ErrInvalidHandle);
  EXPECT_EQ(Orlo_GetParam64Min(&blob, Param64Exposure, &u64), Orlo_ErrInvalidHandle);
  // words[0] holds the size, and 252 is accepted where 251 is not. Both faults are now present,
  // and the size error must win.
  blob.words[0] = 251;
  EXPECT_EQ(Orlo_GetParamMax(&blob, ParamExposure, &value), Orlo_ErrBadSettings);
  EXPECT_EQ(Orlo_GetParamS32Min(&blob, ParamS32Property40, &s32), Orlo_ErrBadSettings);
  EXPECT_EQ(Orlo_GetParam64Max(&blob, Param64Exposure, &u64), Orlo_ErrBadSettings);
  // Neither kind of refusal may touch the outputs, unlike an unsupported number, which writes 0.
  EXPECT_EQ(value, kUntouched);
  EXPECT_EQ(s32, 7);
  EXPECT_EQ(u64, 7u);
  RecordOf(blob).camera = kHandle;
  EXPECT_EQ(Orlo_GetParamMax(&blob, ParamExposure, &value), Orlo_ErrBadSettings);
  blob.words[0] = 252;
  EXPECT_EQ(Orlo_GetParamMax(&blob, ParamExposure, nullptr), Orlo_ErrInvalidValue);
  EXPECT_EQ(Orlo_GetParamS32Max(&blob, ParamS32Property40, nullptr), Orlo_ErrInvalidValue);
  EXPECT_EQ(Orlo_GetParam64Max(&blob, Param64Exposure, nullptr), Orlo_ErrInvalidValue);
}

TEST_F(LimitsTest, TaggedFormFindsTheCameraInTheBodyAndWritesNothing) {
  CameraEntry &cam = AddCamera(kHandle, kColour139);
  Orlo_Settings blob;
  unsigned char body[kSettingsBodySize];
  MakeTagged(blob, body, cam.current);
  // Both copies are taken after MakeTagged has filled blob and body, so a difference found at the
  // end comes from the calls.
  const Orlo_Settings blobBefore = blob;
  unsigned char bodyBefore[kSettingsBodySize];
  std::memcpy(bodyBefore, body, sizeof body);
  uint32_t value = 0;
  uint64_t u64 = 0;
  EXPECT_EQ(Orlo_GetParamMax(&blob, ParamRoiHeight, &value), Orlo_Success);
  EXPECT_EQ(value, 1536u);
  EXPECT_EQ(Orlo_GetParam64Max(&blob, Param64Exposure, &u64), Orlo_Success);
  EXPECT_EQ(u64, 10000000u);
  EXPECT_EQ(std::memcmp(&blob, &blobBefore, sizeof blob), 0);
  EXPECT_EQ(std::memcmp(body, bodyBefore, sizeof body), 0);
}

}  // namespace
}  // namespace orlo::test
