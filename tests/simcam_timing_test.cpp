// simcam_timing_test.cpp: the frame clock of the simulated cameras: a real-time
// camera delivers at the rate of its format and never faster than its
// exposure allows; a stream stopped during a wait fails the capture; fast
// timing, from the default or a description's timing key, does not wait.
#include <chrono>
#include <thread>

#include "simcam_fixture.h"

namespace simcam::test {
namespace {

using Clock = std::chrono::steady_clock;

class TimingTest : public SimcamTest {
 protected:
  void SetUp() override {
    SimcamTest::SetUp();
    ASSERT_EQ(vendorcam_sim_set_timing(VENDORCAM_SIM_TIMING_REAL), 0);
  }

  // Seconds from the start of a video stream until `frames` single-frame
  // captures have returned, on a camera opened afresh.
  double StreamSeconds(uint32_t frames, float rate) {
    const uint32_t handle = Open(1);
    const WireFormat small = Format(0, 0, 64, 48);
    EXPECT_NE(vc.writeFrameFormat(handle, &small, rate), 0u);
    std::vector<uint8_t> buffer(64 * 48);
    const Clock::time_point start = Clock::now();
    EXPECT_NE(vc.setVideoStream(handle, 1, 0), 0u);
    for (uint32_t i = 0; i < frames; ++i) EXPECT_NE(vc.readFrames(handle, 1, buffer.data()), 0u) << i;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    vc.close(handle);
    return seconds;
  }
};

struct RateCase {
  const char *what;
  const char *camera;
  float formatRate;  // asked with 255, matched to the camera's list
  uint32_t frames;
  double expected;  // frames per second
};

class FrameRate : public TimingTest, public ::testing::WithParamInterface<RateCase> {};

// A frame is never early, so the rate never exceeds the expected one by more
// than the tolerance; a loaded machine can only make it slower, so a slow
// measurement gets one more try.
TEST_P(FrameRate, IsTheCamerasWithinTenPercent) {
  const RateCase &c = GetParam();
  Attach(c.camera);
  double rate = 0.0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    rate = c.frames / StreamSeconds(c.frames, c.formatRate);
    ASSERT_LE(rate, c.expected * 1.1) << c.what;
    if (rate >= c.expected * 0.9) break;
  }
  EXPECT_GE(rate, c.expected * 0.9) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, FrameRate,
                         ::testing::Values(RateCase{"15 frames/s chosen from the rate list",
                                                    "model=300,rates=3.75/7.5/15/30", 15.0f, 15, 15.0},
                                           RateCase{"a 200 ms exposure caps 30 frames/s at 5",
                                                    "model=300,rates=30,prop.20=200", 30.0f, 8, 5.0}),
                         [](const ::testing::TestParamInfo<RateCase> &info) {
                           return info.index == 0 ? "Rate15" : "Exposure200ms";
                         });

TEST_F(TimingTest, TheRateReadBackIsTheOneFramesComeAt) {
  Attach("model=300,rates=3.75/7.5/15/30");
  const uint32_t handle = Open(1);
  const WireFormat small = Format(0, 0, 64, 48);
  ASSERT_NE(vc.writeFrameFormat(handle, &small, 14.0f), 0u);
  WireFormat read{};
  float rate = 0.0f;
  ASSERT_NE(vc.readFrameFormat(handle, &read, &rate), 0u);
  EXPECT_EQ(rate, 15.0f);
}

// A capture waiting for a slow frame fails with 22 when its stream stops.
TEST_F(TimingTest, AStreamStoppedDuringTheWaitFailsTheCapture) {
  Attach("model=300,width=64,height=48,rates=30,prop.20=1000");
  const uint32_t handle = Open(1);
  ASSERT_NE(vc.setVideoStream(handle, 1, 0), 0u);
  uint32_t result = 1, error = 0;
  std::thread capture([&] {
    std::vector<uint8_t> buffer(64 * 48);
    result = vc.readFrames(handle, 1, buffer.data());
    error = vc.lastError();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_NE(vc.setVideoStream(handle, 0, 0), 0u);
  capture.join();
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(error, 22u);
}

struct TimingCase {
  const char *what;
  int32_t defaultTiming;
  const char *camera;
  bool waits;
};

const char *const kTimingNames[] = {"FastDefault", "KeyFast", "KeyReal"};

class TimingChoice : public TimingTest, public ::testing::WithParamInterface<TimingCase> {};

// Four frames at 2 frames/s take at least 2 s in real time; in fast timing
// they come at once (well under a second even on a loaded machine).
TEST_P(TimingChoice, DecidesWhetherCapturesWait) {
  const TimingCase &c = GetParam();
  ASSERT_EQ(vendorcam_sim_set_timing(c.defaultTiming), 0);
  Attach(c.camera);
  const double seconds = StreamSeconds(4, 2.0f);
  if (c.waits) {
    EXPECT_GE(seconds, 1.9) << c.what;  // the last of four frames due 2 s after the start
  } else {
    EXPECT_LT(seconds, 1.0) << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TimingChoice,
    ::testing::Values(
        TimingCase{"fast default", VENDORCAM_SIM_TIMING_FAST, "model=300,rates=2", false},
        TimingCase{"key fast over a real default", VENDORCAM_SIM_TIMING_REAL, "model=300,rates=2,timing=fast", false},
        TimingCase{"key real over a fast default", VENDORCAM_SIM_TIMING_FAST, "model=300,rates=2,timing=real", true}),
    [](const ::testing::TestParamInfo<TimingCase> &info) { return std::string(kTimingNames[info.index]); });

TEST_F(TimingTest, UnknownModesAndTimingValuesAreRefused) {
  EXPECT_EQ(vendorcam_sim_set_timing(7), -1);
  EXPECT_EQ(vendorcam_sim_set_cameras("model=300,timing=slow"), -1);
  EXPECT_EQ(vendorcam_sim_set_cameras("model=300,timing=fast"), 0);
}

}  // namespace
}  // namespace simcam::test
