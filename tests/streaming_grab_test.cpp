// streaming_grab_test.cpp: Orlo_SetStreaming (idempotence, the settling
// sequence and its failures) and Orlo_GrabFrame (idle and streaming cameras,
// snapshot grabs, the refusals, a failed capture, conversion and stop).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "acquisition/job_queue.h"
#include "core/camera_table.h"
#include "core/stream_state.h"
#include "queue_fixture.h"

namespace orlo::test {
namespace {

constexpr uint32_t kSimError = 99;  // an error number the simulator never reports itself
constexpr float kSettleRate = 1250000.0f;

std::string Describe(const std::vector<vendorcam_sim_call> &log) {
  std::string text;
  for (const auto &c : log) text += std::to_string(c.ordinal) + "(" + std::to_string(c.arg[1]) + ") ";
  return text;
}

// Camera 1 colour (model 485), camera 2 monochrome (model 139), both 32 x 24
// with 8-bit samples; camera 1 open and idle, free running.
class StreamingTest : public SimFixture {
 protected:
  void SetUp() override {
    SimFixture::SetUp();
    Attach(
        "model=485,serial=48501,width=32,height=24,pattern=8,bits=8,range.20=0.5/900/20;"
        "model=139,serial=13901,width=32,height=24,pattern=0,bits=8");
    camera_ = Open(1);
    ASSERT_NE(camera_, 0u);
    ClearLog();
  }
  void TearDown() override {
    vendorcam_sim_block_captures(0);
    EXPECT_TRUE(Eventually([] { return LiveWorkerCount() == 0; }));
    SimFixture::TearDown();
  }

  CameraEntry &Entry() { return *FindEntry(camera_); }
  uint32_t State() { return ReadStreamState(Entry()); }

  // Software-trigger mode, sent the way a host selects it.
  void SelectSoftTrigger() {
    Orlo_Settings blob{};
    ASSERT_EQ(Orlo_ReadSettingsFromCam(camera_, &blob), Orlo_Success);
    ASSERT_EQ(Orlo_SetParam(&blob, ParamTriggerMode, 5), Orlo_Success);
    ASSERT_EQ(Orlo_SendSettingsToCam(camera_, &blob), Orlo_Success);
    ClearLog();
  }

  Orlo_Handle camera_ = 0;
};

TEST_F(StreamingTest, AnUnknownCameraIsRefused) {
  EXPECT_EQ(Orlo_SetStreaming(0, 1), Orlo_ErrInvalidHandle);
  EXPECT_EQ(Orlo_SetStreaming(camera_ + 1000, 1), Orlo_ErrInvalidHandle);
  EXPECT_TRUE(Log().empty());
}

// enable 0 never stops a stream, and a running stream is never started again.
TEST_F(StreamingTest, SetStreamingNeverStopsNorRestartsAStream) {
  EXPECT_EQ(Orlo_SetStreaming(camera_, 0), Orlo_Success);
  EXPECT_EQ(State(), kStreamIdle);
  EXPECT_TRUE(Log().empty());
  ASSERT_EQ(Orlo_SetStreaming(camera_, 1), Orlo_Success);
  ASSERT_EQ(State(), kStreamVideo);
  ClearLog();
  EXPECT_EQ(Orlo_SetStreaming(camera_, 1), Orlo_Success);
  EXPECT_EQ(Orlo_SetStreaming(camera_, 0), Orlo_Success);
  EXPECT_TRUE(Log().empty()) << Describe(Log());
  EXPECT_EQ(State(), kStreamVideo);
  EXPECT_EQ(vendorcam_sim_stream_state(camera_), 1u);
}

struct SettleCase {
  const char *name;
  bool softTrigger;
  uint32_t startOrdinal;
  uint32_t state;
};

class SettleTest : public StreamingTest, public ::testing::WithParamInterface<SettleCase> {};

// Exposure down to the minimum, the format resent at the fastest rate and read
// back, the stream started, exposure back up, two frames discarded.
TEST_P(SettleTest, TheStartSettlesInItsFixedOrder) {
  if (GetParam().softTrigger) SelectSoftTrigger();
  Entry().current.exposure = 6.5f;
  ASSERT_EQ(Orlo_SetStreaming(camera_, 1), Orlo_Success);
  const std::vector<vendorcam_sim_call> log = Log();
  ASSERT_EQ(OrdinalsOf(log), (std::vector<uint32_t>{256, 255, 189, GetParam().startOrdinal, 256, 277}))
      << Describe(log);
  EXPECT_EQ(log[0].arg[1], 20u);
  EXPECT_EQ(log[0].value, 0.5f);  // the minimum record's exposure
  EXPECT_EQ(log[1].value, kSettleRate);
  EXPECT_EQ(log[1].format[2], 32u);  // the current format's width
  EXPECT_EQ(log[4].arg[1], 20u);
  EXPECT_EQ(log[4].value, 6.5f);  // the current record's exposure
  EXPECT_EQ(log[5].arg[1], 2u);   // two frames
  EXPECT_EQ(State(), GetParam().state);
  EXPECT_EQ(vendorcam_sim_stream_state(camera_), GetParam().state);
}

INSTANTIATE_TEST_SUITE_P(Modes, SettleTest,
                         ::testing::Values(SettleCase{"FreeRunning", false, 271, kStreamVideo},
                                           SettleCase{"SoftwareTrigger", true, 178, kStreamSnapshot}),
                         [](const ::testing::TestParamInfo<SettleCase> &info) { return info.param.name; });

// The suite runs without the settle pause; here it has its real length. It
// lies between the stream start's return and the exposure going back, both
// when the host starts the stream and when a format change restarts it.
TEST_F(StreamingTest, TheSettlePauseIsRealAfterEveryStreamStart) {
  const ScopedModuleTimes real(kModuleTimes);
  auto restartForAFormat = [this] {
    Orlo_Settings blob{};
    ASSERT_EQ(Orlo_ReadSettingsFromCam(camera_, &blob), Orlo_Success);
    ASSERT_EQ(Orlo_SetParam(&blob, ParamRoiWidth, 16), Orlo_Success);
    ClearLog();
    ASSERT_EQ(Orlo_SendSettingsToCam(camera_, &blob), Orlo_Success);
  };
  auto startByTheHost = [this] {
    ClearLog();
    ASSERT_EQ(Orlo_SetStreaming(camera_, 1), Orlo_Success);
  };
  const std::function<void()> starts[] = {startByTheHost, restartForAFormat};  // in this order: idle, then streaming
  for (const std::function<void()> &start : starts) {
    start();
    if (HasFatalFailure()) return;
    const std::vector<vendorcam_sim_call> log = Log();
    size_t on = 0;
    while (on < log.size() && !(log[on].ordinal == 271 && log[on].arg[1] == 1)) ++on;  // the stream turned on
    ASSERT_LT(on + 1, log.size()) << Describe(log);
    const vendorcam_sim_call &exposure = log[on + 1];
    ASSERT_EQ(exposure.ordinal, 256u) << Describe(log);
    ASSERT_EQ(exposure.arg[1], 20u);
    const uint64_t pauseUs = exposure.beganUs - log[on].endedUs;
    EXPECT_GE(pauseUs, (kModuleTimes.settleMs - 1) * uint64_t{1000}) << Describe(log);
  }
}

TEST_F(StreamingTest, AFailedReadBackIsQueriedAndTheStartGoesOn) {
  vendorcam_sim_fail(189, VENDORCAM_SIM_FAIL_ONCE, 1, kSimError);
  EXPECT_EQ(Orlo_SetStreaming(camera_, 1), Orlo_Success);
  EXPECT_EQ(Ordinals(), (std::vector<uint32_t>{256, 255, 189, 192, 271, 256, 277}));
  EXPECT_EQ(State(), kStreamVideo);
}

TEST_F(StreamingTest, AFailedStartIsReportedAfterTheWholeSequence) {
  vendorcam_sim_fail(271, VENDORCAM_SIM_FAIL_ONCE, 1, kSimError);
  EXPECT_EQ(Orlo_SetStreaming(camera_, 1), Orlo_ErrStreamFailed);
  EXPECT_EQ(Ordinals(), (std::vector<uint32_t>{256, 255, 189, 271, 192, 256, 277}));
  EXPECT_EQ(State(), kStreamIdle);
}

// Property 20 that cannot be set back gives 3, also over a failed start.
TEST_F(StreamingTest, AnExposureThatCannotBeSetBackGivesBadSettings) {
  vendorcam_sim_fail(256, VENDORCAM_SIM_FAIL_ONCE, 2, kSimError);
  EXPECT_EQ(Orlo_SetStreaming(camera_, 1), Orlo_ErrBadSettings);
  EXPECT_EQ(State(), kStreamVideo);
  ASSERT_EQ(SetStreamState(camera_, 0), Orlo_Success);
  vendorcam_sim_fail(271, VENDORCAM_SIM_FAIL_ONCE, 1, kSimError);
  vendorcam_sim_fail(256, VENDORCAM_SIM_FAIL_ONCE, 2, kSimError);
  EXPECT_EQ(Orlo_SetStreaming(camera_, 1), Orlo_ErrBadSettings);
  EXPECT_EQ(State(), kStreamIdle);
}

// --- Orlo_GrabFrame ---------------------------------------------------------

using GrabTest = StreamingTest;

void ExpectFilled(const Orlo_Frame &f, Orlo_Handle camera, uint32_t format) {
  EXPECT_EQ(f.result, Orlo_Success);
  EXPECT_EQ(f.camera, camera);
  EXPECT_EQ(f.captureMark, 3u);
  EXPECT_EQ(f.width, kWidth);
  EXPECT_EQ(f.height, kHeight);
  EXPECT_EQ(f.size, kWidth * kHeight);
  EXPECT_EQ(f.format, format);
  EXPECT_EQ(f.bits, 8u);
}

TEST_F(GrabTest, AGrabOnAnIdleCameraStartsCapturesAndStops) {
  TestFrame f;
  ASSERT_EQ(Orlo_GrabFrame(camera_, &f.frame), Orlo_Success);
  const std::vector<vendorcam_sim_call> log = Log();
  ASSERT_EQ(OrdinalsOf(log), (std::vector<uint32_t>{256, 255, 189, 271, 256, 277, 277, 271})) << Describe(log);
  EXPECT_EQ(log[5].arg[1], 2u);  // the start's flush
  EXPECT_EQ(log[6].arg[1], 1u);  // the frame
  EXPECT_EQ(log[7].arg[1], 0u);  // the stop
  ExpectFilled(f.frame, camera_, Orlo_FormatBayer8);
  EXPECT_EQ(f.frame.bayerPattern, 0u);
  EXPECT_EQ(State(), kStreamIdle);
  EXPECT_EQ(vendorcam_sim_stream_state(camera_), 0u);
}

TEST_F(GrabTest, AGrabOnAStreamingCameraLeavesItStreaming) {
  ASSERT_EQ(Orlo_SetStreaming(camera_, 1), Orlo_Success);
  ClearLog();
  TestFrame f;
  ASSERT_EQ(Orlo_GrabFrame(camera_, &f.frame), Orlo_Success);
  EXPECT_EQ(Ordinals(), (std::vector<uint32_t>{277}));
  ExpectFilled(f.frame, camera_, Orlo_FormatBayer8);
  EXPECT_EQ(State(), kStreamVideo);
  EXPECT_EQ(vendorcam_sim_stream_state(camera_), 1u);
}

TEST_F(GrabTest, AMonochromeGrabDeliversFormatTwo) {
  Orlo_Handle mono = 0;
  ASSERT_EQ(Orlo_OpenCamera(2, &mono), Orlo_Success);
  TestFrame f;
  ASSERT_EQ(Orlo_GrabFrame(mono, &f.frame), Orlo_Success);
  ExpectFilled(f.frame, mono, Orlo_FormatMono8);
  EXPECT_EQ(f.frame.bayerPattern, 4u);
}

TEST_F(GrabTest, GrabsInSoftwareTriggerModeUseTheSnapshotCall) {
  SelectSoftTrigger();
  TestFrame idle;
  ASSERT_EQ(Orlo_GrabFrame(camera_, &idle.frame), Orlo_Success);
  EXPECT_EQ(Ordinals(), (std::vector<uint32_t>{256, 255, 189, 178, 256, 277, 273, 173}));
  EXPECT_EQ(State(), kStreamIdle);
  ExpectFilled(idle.frame, camera_, Orlo_FormatBayer8);

  ASSERT_EQ(Orlo_SetStreaming(camera_, 1), Orlo_Success);
  ASSERT_EQ(State(), kStreamSnapshot);
  ClearLog();
  TestFrame streaming;
  ASSERT_EQ(Orlo_GrabFrame(camera_, &streaming.frame), Orlo_Success);
  EXPECT_EQ(Ordinals(), (std::vector<uint32_t>{273}));
  EXPECT_EQ(State(), kStreamSnapshot);
}

// Refusals before anything is sent: the descriptor stays untouched.
struct RefusalCase {
  const char *name;
  void (*prepare)(CameraEntry &entry, TestFrame &frame);
  Orlo_Result result;
};

const RefusalCase kRefusals[] = {
    {"BufferOneByteShort", [](CameraEntry &, TestFrame &f) { f.frame.bufferSize = kWidth * kHeight - 1; },
     Orlo_ErrBufferTooSmall},
    {"NullBuffer", [](CameraEntry &, TestFrame &f) { f.frame.buffer = nullptr; }, Orlo_ErrBufferTooSmall},
    {"ConvertedImageTooLarge",
     [](CameraEntry &e, TestFrame &) {
       e.current.convert = 1;
       e.current.outputFormat = Orlo_FormatRgb24;
     },
     Orlo_ErrBufferTooSmall},
    {"ScaledCaptureWithSoftwareTrigger",
     [](CameraEntry &e, TestFrame &f) {
       e.current.mode24 = 2;
       e.current.factor41 = 1;
       e.current.softTrigger = 1;
       f.frame.bufferSize = 3 * kWidth * kHeight;
     },
     Orlo_ErrInvalidState},
    {"ZeroBinning", [](CameraEntry &e, TestFrame &) { e.current.format.binX = 0; }, Orlo_ErrBadSettings},
};

class GrabRefusalTest : public StreamingTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(GrabRefusalTest, IsRefusedBeforeAnyVendorCall) {
  TestFrame f(3 * kWidth * kHeight);
  f.frame.bufferSize = kWidth * kHeight;
  GetParam().prepare(Entry(), f);
  const Orlo_Frame before = f.frame;
  EXPECT_EQ(Orlo_GrabFrame(camera_, &f.frame), GetParam().result);
  EXPECT_TRUE(Log().empty()) << Describe(Log());
  EXPECT_EQ(std::memcmp(&before, &f.frame, sizeof before), 0);
  EXPECT_EQ(State(), kStreamIdle);
}

INSTANTIATE_TEST_SUITE_P(Cases, GrabRefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<RefusalCase> &info) { return info.param.name; });

// The start reads the camera's format back; a camera that kept a larger format
// than the record planned for (its format write failed) would overflow the
// buffer, so the grab plans again, refuses with 18 and stops the stream.
TEST_F(GrabTest, AFormatReadBackLargerThanPlannedIsRefusedAfterTheStart) {
  Entry().current.format.width = kWidth / 2;
  vendorcam_sim_fail(255, VENDORCAM_SIM_FAIL_ONCE, 1, kSimError);
  TestFrame f(kWidth / 2 * kHeight);
  EXPECT_EQ(Orlo_GrabFrame(camera_, &f.frame), Orlo_ErrBufferTooSmall);
  EXPECT_EQ(Entry().current.format.width, kWidth);
  EXPECT_EQ(Ordinals(), (std::vector<uint32_t>{256, 255, 189, 271, 256, 277, 271}));
  EXPECT_EQ(f.frame.result, TestFrame::kUntouched);
  EXPECT_EQ(State(), kStreamIdle);
}

TEST_F(GrabTest, UnknownCamerasAndANullFrameAreRefused) {
  TestFrame f;
  EXPECT_EQ(Orlo_GrabFrame(0, &f.frame), Orlo_ErrInvalidHandle);
  EXPECT_EQ(Orlo_GrabFrame(camera_ + 1000, &f.frame), Orlo_ErrInvalidHandle);
  EXPECT_EQ(Orlo_GrabFrame(camera_, nullptr), Orlo_ErrInvalidHandle);
  EXPECT_TRUE(Log().empty());
  EXPECT_EQ(f.frame.result, TestFrame::kUntouched);
}

TEST_F(GrabTest, AStreamThatCannotStartIsReportedAndNothingIsCaptured) {
  vendorcam_sim_fail(271, VENDORCAM_SIM_FAIL_ONCE, 1, kSimError);
  TestFrame f;
  EXPECT_EQ(Orlo_GrabFrame(camera_, &f.frame), Orlo_ErrStreamFailed);
  EXPECT_EQ(Ordinals(), (std::vector<uint32_t>{256, 255, 189, 271, 192, 256, 277}));
  EXPECT_EQ(f.frame.result, TestFrame::kUntouched);
  EXPECT_EQ(State(), kStreamIdle);
}

// The start leaves the stream running but cannot set property 20 back: the
// grab reports 3, captures nothing and stops the stream it started.
TEST_F(GrabTest, AStartThatCannotSetTheExposureBackIsReportedAndTheStreamStopped) {
  vendorcam_sim_fail(256, VENDORCAM_SIM_FAIL_ONCE, 2, kSimError);
  TestFrame f;
  EXPECT_EQ(Orlo_GrabFrame(camera_, &f.frame), Orlo_ErrBadSettings);
  const std::vector<vendorcam_sim_call> log = Log();
  ASSERT_EQ(OrdinalsOf(log), (std::vector<uint32_t>{256, 255, 189, 271, 256, 277, 271})) << Describe(log);
  EXPECT_EQ(log.back().arg[1], 0u);
  EXPECT_EQ(f.frame.result, TestFrame::kUntouched);
  EXPECT_EQ(State(), kStreamIdle);
  EXPECT_EQ(vendorcam_sim_stream_state(camera_), 0u);
}

// The capture and its one repeat fail: the stream the grab started is stopped.
TEST_F(GrabTest, AFailedCaptureGivesTimeoutAndStopsTheStream) {
  vendorcam_sim_fail(277, VENDORCAM_SIM_FAIL_FROM, 2, kSimError);  // after the start's flush
  TestFrame f;
  EXPECT_EQ(Orlo_GrabFrame(camera_, &f.frame), Orlo_ErrTimeout);
  EXPECT_EQ(Ordinals(), (std::vector<uint32_t>{256, 255, 189, 271, 256, 277, 277, 192, 277, 192, 271}));
  EXPECT_EQ(f.frame.result, TestFrame::kUntouched);
  EXPECT_EQ(State(), kStreamIdle);
  EXPECT_EQ(vendorcam_sim_stream_state(camera_), 0u);
}

TEST_F(GrabTest, OneFailedCaptureIsRepeatedOnce) {
  ASSERT_EQ(Orlo_SetStreaming(camera_, 1), Orlo_Success);
  ClearLog();
  vendorcam_sim_fail(277, VENDORCAM_SIM_FAIL_ONCE, 1, kSimError);
  TestFrame f;
  EXPECT_EQ(Orlo_GrabFrame(camera_, &f.frame), Orlo_Success);
  EXPECT_EQ(Ordinals(), (std::vector<uint32_t>{277, 192, 277}));
  EXPECT_EQ(f.frame.result, Orlo_Success);
}

// The stream the grab started cannot be stopped: 15 and an unfinished frame,
// the camera left streaming. The grab converts, so it holds a scratch buffer
// that must be released on this path too (the sanitizer builds check).
TEST_F(GrabTest, AStreamThatCannotBeStoppedIsReported) {
  Entry().current.convert = 1;
  Entry().current.outputFormat = Orlo_FormatRgb24;
  vendorcam_sim_fail(271, VENDORCAM_SIM_FAIL_ONCE, 2, kSimError);  // the start succeeds, the stop fails
  TestFrame f(3 * kWidth * kHeight);
  EXPECT_EQ(Orlo_GrabFrame(camera_, &f.frame), Orlo_ErrStreamFailed);
  const std::vector<uint32_t> ordinals = Ordinals();
  ASSERT_GE(ordinals.size(), 2u);
  EXPECT_EQ(ordinals[ordinals.size() - 2], 271u);
  EXPECT_EQ(ordinals.back(), 192u);
  EXPECT_EQ(f.frame.result, TestFrame::kUntouched);
  EXPECT_NE(f.frame.captureMark, 3u);
  EXPECT_EQ(State(), kStreamVideo);
}

// A failed conversion call: 26 in the result and the descriptor, no error
// query, the descriptor otherwise filled.
TEST_F(GrabTest, AFailedConversionGivesFrameFailedWithoutAnErrorQuery) {
  Entry().current.convert = 1;
  Entry().current.outputFormat = Orlo_FormatRgb24;
  ASSERT_EQ(Orlo_SetStreaming(camera_, 1), Orlo_Success);
  ClearLog();
  vendorcam_sim_fail(162, VENDORCAM_SIM_FAIL_ONCE, 1, kSimError);
  TestFrame f(3 * kWidth * kHeight);
  EXPECT_EQ(Orlo_GrabFrame(camera_, &f.frame), Orlo_ErrFrameFailed);
  EXPECT_EQ(Ordinals(), (std::vector<uint32_t>{277, 162}));
  EXPECT_EQ(f.frame.result, Orlo_ErrFrameFailed);
  EXPECT_EQ(f.frame.format, Orlo_FormatRgb24);
  EXPECT_EQ(f.frame.size, 3 * kWidth * kHeight);
  EXPECT_EQ(f.frame.captureMark, 3u);
}

TEST_F(GrabTest, AConvertedGrabDeliversTheOutputFormat) {
  Entry().current.convert = 1;
  Entry().current.outputFormat = Orlo_FormatRgb24;
  TestFrame f(3 * kWidth * kHeight);
  ASSERT_EQ(Orlo_GrabFrame(camera_, &f.frame), Orlo_Success);
  EXPECT_EQ(f.frame.format, Orlo_FormatRgb24);
  EXPECT_EQ(f.frame.size, 3 * kWidth * kHeight);
  EXPECT_EQ(f.frame.bits, 8u);
  EXPECT_EQ(State(), kStreamIdle);
}

}  // namespace
}  // namespace orlo::test
