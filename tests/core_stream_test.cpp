// core_stream_test.cpp: SetStreamState with the video and snapshot streams,
// checked against the simulator's call log and its own stream state.
#include <gtest/gtest.h>

#include <vector>

#include "core/camera_table.h"
#include "core/stream_state.h"
#include "support/sim_fixture.h"

namespace orlo {
namespace {

using test::OpenCameraFixture;

// Injected as the vendor's error code. The failure tests expect Orlo_ErrStreamFailed, so this
// number must not reach the caller.
constexpr uint32_t kSimError = 99;

class StreamTest : public OpenCameraFixture {
 protected:
  void SetUp() override {
    OpenCameraFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(OpenFirstCamera());
    ASSERT_EQ(ReadStreamState(*entry_), kStreamIdle);
    // Comes last so that each test's log starts empty and holds only the calls that test causes.
    ClearLog();
  }
};

TEST_F(StreamTest, AStartWithoutSoftwareTriggerRunsTheVideoStream) {
  ASSERT_EQ(SetStreamState(handle_, 1), Orlo_Success);
  EXPECT_EQ(ReadStreamState(*entry_), kStreamVideo);
  const std::vector<vendorcam_sim_call> log = Log();
  // An ASSERT, because log[0] is read next and must exist.
  ASSERT_EQ(test::OrdinalsOf(log), (std::vector<uint32_t>{271}));
  EXPECT_EQ(log[0].arg[0], handle_);
  EXPECT_EQ(log[0].arg[1], 1u);
  EXPECT_EQ(log[0].arg[2], 0u);
  // The simulator's own state is checked besides the entry's: 1 for video, 2 for snapshot, 0 when
  // stopped.
  EXPECT_EQ(vendorcam_sim_stream_state(handle_), 1u);
}

TEST_F(StreamTest, AStartWithSoftwareTriggerRunsTheSnapshotStream) {
  entry_->current.softTrigger = 1;
  entry_->current.request.reqExposure = 40.0f;
  // A stale timeout, planted to show that the start recomputes it from the exposure: 40 + 3000 =
  // 3040.
  entry_->current.request.reqTimeout = 1.0f;
  ASSERT_EQ(SetStreamState(handle_, 7), Orlo_Success);  // any non-zero value starts
  EXPECT_EQ(ReadStreamState(*entry_), kStreamSnapshot);
  EXPECT_EQ(entry_->current.request.reqTimeout, 3040.0f);
  const std::vector<vendorcam_sim_call> log = Log();
  ASSERT_EQ(test::OrdinalsOf(log), (std::vector<uint32_t>{178}));
  // The vendor is handed the address of the request inside the entry, not of a temporary copy.
  EXPECT_EQ(log[0].arg[1], reinterpret_cast<uintptr_t>(&entry_->current.request));
  EXPECT_EQ(vendorcam_sim_stream_state(handle_), 2u);
}

TEST_F(StreamTest, AStartOfARunningStreamCallsTheVendorAgain) {
  ASSERT_EQ(SetStreamState(handle_, 1), Orlo_Success);
  EXPECT_EQ(SetStreamState(handle_, 1), Orlo_Success);
  EXPECT_EQ(ReadStreamState(*entry_), kStreamVideo);
  // A running stream does not short-cut the start: the second call goes to the vendor too.
  EXPECT_EQ(Ordinals(), (std::vector<uint32_t>{271, 271}));
}

// Video is started and stopped by the same ordinal, 271, whose second argument is 1 or 0. Snapshot
// uses two, 178 to start and 173 to stop.
struct StopCase {
  const char *name;
  uint32_t softTrigger;
  uint32_t stopOrdinal;
};

class StreamStopTest : public StreamTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StreamStopTest, AStopEndsTheRunningStream) {
  entry_->current.softTrigger = GetParam().softTrigger;
  ASSERT_EQ(SetStreamState(handle_, 1), Orlo_Success);
  // Needed for video above all, where the start would leave another 271 in the log.
  ClearLog();
  EXPECT_EQ(SetStreamState(handle_, 0), Orlo_Success);
  EXPECT_EQ(ReadStreamState(*entry_), kStreamIdle);
  const std::vector<vendorcam_sim_call> log = Log();
  ASSERT_EQ(test::OrdinalsOf(log), (std::vector<uint32_t>{GetParam().stopOrdinal}));
  EXPECT_EQ(log[0].arg[0], handle_);
  if (GetParam().stopOrdinal == 271) {
    EXPECT_EQ(log[0].arg[1], 0u);
  }
  EXPECT_EQ(vendorcam_sim_stream_state(handle_), 0u);
}

TEST_P(StreamStopTest, AFailedStopKeepsTheStateAndAnswers15) {
  entry_->current.softTrigger = GetParam().softTrigger;
  ASSERT_EQ(SetStreamState(handle_, 1), Orlo_Success);
  const uint32_t running = ReadStreamState(*entry_);
  // Armed only after the start: the video start is also a 271 and would use up the single failure.
  vendorcam_sim_fail(GetParam().stopOrdinal, VENDORCAM_SIM_FAIL_ONCE, 1, kSimError);
  ClearLog();
  EXPECT_EQ(SetStreamState(handle_, 0), Orlo_ErrStreamFailed);
  // The entry still names the running stream after the failure, so a later stop does not take it
  // for idle.
  EXPECT_EQ(ReadStreamState(*entry_), running);
  // The failed call is followed by one more vendor call, 192, as in the failed start below.
  EXPECT_EQ(Ordinals(), (std::vector<uint32_t>{GetParam().stopOrdinal, 192}));
}

TEST_P(StreamStopTest, AFailedStartKeepsTheStateAndAnswers15) {
  entry_->current.softTrigger = GetParam().softTrigger;
  // The start ordinal follows from the trigger; StopCase carries only the one for stopping.
  const uint32_t startOrdinal = GetParam().softTrigger ? 178 : 271;
  vendorcam_sim_fail(startOrdinal, VENDORCAM_SIM_FAIL_ONCE, 1, kSimError);
  EXPECT_EQ(SetStreamState(handle_, 1), Orlo_ErrStreamFailed);
  EXPECT_EQ(ReadStreamState(*entry_), kStreamIdle);
  EXPECT_EQ(Ordinals(), (std::vector<uint32_t>{startOrdinal, 192}));
}

INSTANTIATE_TEST_SUITE_P(Streams, StreamStopTest,
                         ::testing::Values(StopCase{"video", 0, 271}, StopCase{"snapshot", 1, 173}),
                         [](const ::testing::TestParamInfo<StopCase> &info) { return std::string(info.param.name); });

TEST_F(StreamTest, AStopWithoutAStreamAnswers24AndForcesIdle) {
  // States that name neither stream count as not streaming, even out-of-range ones such as 3, and
  // the stop resets them to idle.
  for (uint32_t state : {0u, 3u, 0xFFFFFFFFu}) {
    WriteStreamState(*entry_, state);
    EXPECT_EQ(SetStreamState(handle_, 0), Orlo_ErrNotStreaming) << state;
    EXPECT_EQ(ReadStreamState(*entry_), kStreamIdle) << state;
  }
  // Checked once after the loop, this covers all three rounds: no stop reached the vendor.
  EXPECT_TRUE(Log().empty());
}

TEST_F(StreamTest, TheSoftwareTriggerAtTheStopDoesNotChooseTheStream) {
  ASSERT_EQ(SetStreamState(handle_, 1), Orlo_Success);  // video
  // Changed while video runs. The stop goes by the recorded stream state, so it must send 271 and
  // not the snapshot's 173.
  entry_->current.softTrigger = 1;
  ClearLog();
  EXPECT_EQ(SetStreamState(handle_, 0), Orlo_Success);
  EXPECT_EQ(Ordinals(), (std::vector<uint32_t>{271}));
}

}  // namespace
}  // namespace orlo
