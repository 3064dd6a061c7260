// params_sim_test.cpp: the parameter operations end to end on cameras opened
// through the simulated vendor library: the records an open leaves behind,
// and no vendor call from any parameter operation.
#include <ostream>
#include <string>
#include <vector>

#include "support/sim_fixture.h"

namespace orlo::test {
namespace {

// Adds nothing to the fixture, but gives the tests a suite name of their own and the parameterized
// class a base.
class ParamsSimTest : public SimFixture {};

// One parameter operation on the blob and what it must answer: the result,
// and for reads (and the sparse list's count) the value.
enum class Op { Get, Min, Max, Set, Supported, RangeTable, ListCount };
struct Step {
  Op op;
  uint32_t param;
  uint32_t value;  // written by Set; expected from Get, Min, Max and ListCount
  Orlo_Result result;
};

struct CameraCase {
  // Also becomes part of the test name, where GoogleTest accepts letters, digits and underscores.
  const char *name;
  uint32_t cameraNumber;
  bool defaults;  // the blob from Orlo_ReadDefaultSettings, else from Orlo_ReadSettingsFromCam
  std::vector<Step> steps;
};

// GoogleTest finds this by argument-dependent lookup and prints the name on a failure instead of
// the bytes of the struct.
void PrintTo(const CameraCase &c, std::ostream *out) { *out << c.name; }

// Turns one step into one library call. Reads and list counts fill value; Supported and RangeTable
// leave it as the caller set it, so the test does not compare it for them.
Orlo_Result RunStep(const Step &step, Orlo_Handle handle, Orlo_Settings &blob, uint32_t &value) {
  switch (step.op) {
    case Op::Get:
      return Orlo_GetParam(&blob, step.param, &value);
    case Op::Min:
      return Orlo_GetParamMin(&blob, step.param, &value);
    case Op::Max:
      return Orlo_GetParamMax(&blob, step.param, &value);
    case Op::Set:
      value = step.value;
      return Orlo_SetParam(&blob, step.param, step.value);
    case Op::Supported:
      // Takes the handle and not the blob, so earlier Set steps on the blob are not passed to this
      // query.
      return Orlo_IsParamSupported(handle, step.param);
    case Op::RangeTable:
      return Orlo_IsRangeTable(&blob, step.param);
    case Op::ListCount: {
      uint32_t list[8] = {};
      // Room going in, number of entries coming out. It has to match the array size, and a list
      // longer than 8 would be reported as 8; the binning list of the 485 has 3.
      int32_t count = 8;
      const Orlo_Result r = Orlo_GetParamSparseTable(&blob, step.param, list, &count);
      value = static_cast<uint32_t>(count);
      return r;
    }
  }
  // Reached by no listed Op; it gives the function a return value on the path after the switch.
  return Orlo_ErrNotSupported;
}

class CameraAfterOpen : public ParamsSimTest, public ::testing::WithParamInterface<CameraCase> {};

// The default simulator: camera 1 a colour model 485 (2592 x 1944), camera 2 a
// monochrome model 139 (2048 x 1536). Steps run in order on one blob; none
// calls the vendor library.
TEST_P(CameraAfterOpen, ParametersAnswerFromTheRecordsOfTheOpen) {
  // GoogleTest's GetParam, which hands over the current CameraCase; it is unrelated to
  // Orlo_GetParam.
  const CameraCase &c = GetParam();
  const Orlo_Handle handle = Open(c.cameraNumber);
  Orlo_Settings blob{};
  // Stops here on failure, since the steps would otherwise run on a blob that was not filled.
  ASSERT_EQ(c.defaults ? Orlo_ReadDefaultSettings(handle, &blob) : Orlo_ReadSettingsFromCam(handle, &blob),
            Orlo_Success);
  // Opening a camera and reading its settings may call the vendor library, so the log is emptied
  // here; what it holds at the end then comes from the steps alone.
  ClearLog();
  for (size_t i = 0; i < c.steps.size(); ++i) {
    const Step &step = c.steps[i];
    uint32_t value = 0;
    EXPECT_EQ(RunStep(step, handle, blob, value), step.result) << "step " << i << ", parameter " << step.param;
    if (step.op == Op::Get || step.op == Op::Min || step.op == Op::Max || step.op == Op::ListCount) {
      EXPECT_EQ(value, step.value) << "step " << i << ", parameter " << step.param;
    }
  }
  EXPECT_TRUE(Ordinals().empty());
}

constexpr Orlo_Result kOk = Orlo_Success;
constexpr Orlo_Result kNo = Orlo_ErrNotSupported;

// Order matters in the first list: with binning set to 2, a roi-width of 640 goes in and comes
// back as 640, so the write counts binned pixels just as the read does, 1280 on the sensor. The
// trigger mode maximum of 0 does not stop the write of 5. In the second list the white balance
// write is refused, while the exposure write is accepted but capped.
INSTANTIATE_TEST_SUITE_P(Cameras, CameraAfterOpen,
                         ::testing::Values(CameraCase{"Colour485",
                                                      1,
                                                      false,
                                                      {{Op::Get, ParamCameraFormat, 4, kOk},
                                                       {Op::Get, ParamTriggerMode, 0, kOk},
                                                       {Op::Get, ParamModelClass, 6, kOk},
                                                       {Op::Max, ParamBinning, 4, kOk},
                                                       {Op::Min, ParamBinning, 1, kOk},
                                                       {Op::Min, ParamRoiWidth, 24, kOk},
                                                       {Op::Max, ParamRoiX, 2592 - 24, kOk},
                                                       {Op::Max, ParamCameraFormat, 5, kOk},
                                                       {Op::Max, ParamTriggerMode, 0, kOk},
                                                       {Op::Set, ParamBinning, 2, kOk},
                                                       {Op::Set, ParamRoiWidth, 640, kOk},
                                                       {Op::Set, ParamExposure, 12345, kOk},
                                                       {Op::Set, ParamTriggerMode, 5, kOk},
                                                       {Op::Get, ParamRoiWidth, 640, kOk},
                                                       {Op::Get, ParamExposure, 12345, kOk},
                                                       {Op::Supported, ParamWbGain41, 0, kOk},
                                                       {Op::RangeTable, ParamWbGain41, 0, kOk},
                                                       {Op::ListCount, ParamBinning, 3, kOk}}},
                                           CameraCase{"Monochrome139",
                                                      2,
                                                      true,
                                                      {{Op::Get, ParamCameraFormat, 2, kOk},
                                                       {Op::Get, ParamRoiWidth, 2048, kOk},
                                                       {Op::Get, ParamRoiHeight, 1536, kOk},
                                                       {Op::Max, ParamBinning, 8, kOk},
                                                       {Op::Max, ParamCaptureMode, 1, kNo},
                                                       {Op::Supported, ParamWbGain41, 0, kNo},
                                                       {Op::RangeTable, ParamWbGain41, 0, kNo},
                                                       {Op::Set, ParamWbGain41, 1200, kNo},
                                                       {Op::Set, ParamExposure, 9000000, kOk},
                                                       // the group-A cap, one lower through the float
                                                       {Op::Get, ParamExposure, 6986922, kOk}}}),
                         [](const ::testing::TestParamInfo<CameraCase> &info) { return std::string(info.param.name); });

TEST_F(ParamsSimTest, ClosedCameraIsNotFound) {
  const Orlo_Handle handle = Open(1);
  Orlo_Settings blob{};
  // The blob keeps the settings and the handle after the close; what can no longer be found is the
  // camera.
  ASSERT_EQ(Orlo_ReadSettingsFromCam(handle, &blob), Orlo_Success);
  ASSERT_EQ(Orlo_CloseCamera(handle), Orlo_Success);
  uint32_t value = 0;
  EXPECT_EQ(Orlo_GetParam(&blob, ParamExposure, &value), Orlo_ErrInvalidHandle);
  EXPECT_EQ(Orlo_SetParam(&blob, ParamExposure, 1000), Orlo_ErrInvalidHandle);
  EXPECT_EQ(Orlo_GetParamMax(&blob, ParamExposure, &value), Orlo_ErrInvalidHandle);
  int32_t count = 4;
  // The refusal must come before the list is written: value has room for one entry, though count
  // says 4.
  EXPECT_EQ(Orlo_GetParamSparseTable(&blob, ParamBinning, &value, &count), Orlo_ErrInvalidHandle);
  uint64_t u64 = 0;
  // The 64-bit read takes the exposure from the blob without looking up the camera, so a closed
  // one makes no difference.
  EXPECT_EQ(Orlo_GetParam64(&blob, Param64Exposure, &u64), Orlo_Success);
}

}  // namespace
}  // namespace orlo::test
