// stop_streaming_test.cpp: OrloExt_StopStreaming: the vendor call that stops
// each kind of stream, the camera left open and usable, the refusals (no
// camera, no stream, queued work) and a failed vendor stop.
#include <atomic>
#include <cstdint>
#include <vector>

#include "orlo_ext.h"
#include "queue_fixture.h"

namespace orlo::test {
namespace {

constexpr uint32_t kSimError = 99;

class StopStreaming : public SimFixture {
 protected:
  void SetUp() override {
    SimFixture::SetUp();
    Attach(kSmallColourAndMono);
    camera_ = Open(1);
    ASSERT_NE(camera_, 0u);
  }
  void TearDown() override {
    Orlo_Abort(camera_);
    EXPECT_TRUE(Eventually([] { return LiveWorkerCount() == 0; }));
    SimFixture::TearDown();
  }

  void SendTriggerMode(uint32_t mode) {
    Orlo_Settings blob{};
    ASSERT_EQ(Orlo_ReadSettingsFromCam(camera_, &blob), Orlo_Success);
    ASSERT_EQ(Orlo_SetParam(&blob, ParamTriggerMode, mode), Orlo_Success);
    ASSERT_EQ(Orlo_SendSettingsToCam(camera_, &blob), Orlo_Success);
  }

  uint32_t ModuleState() { return ReadStreamState(*FindEntry(camera_)); }

  Orlo_Handle camera_ = 0;
};

// Each kind of stream is stopped by its own vendor call and nothing else;
// the camera stays open, grabs, and streams again on request.
TEST_F(StopStreaming, StopsEitherStreamWithItsOwnVendorCall) {
  struct Case {
    uint32_t triggerMode;
    uint32_t runningState;
    std::vector<uint32_t> calls;
  };
  for (const Case &c : {Case{0, kStreamVideo, {271}}, Case{5, kStreamSnapshot, {173}}}) {
    SCOPED_TRACE(c.triggerMode);
    SendTriggerMode(c.triggerMode);
    ASSERT_EQ(Orlo_SetStreaming(camera_, 1), Orlo_Success);
    ASSERT_EQ(vendorcam_sim_stream_state(camera_), c.runningState);
    ClearLog();
    EXPECT_EQ(OrloExt_StopStreaming(camera_), Orlo_Success);
    EXPECT_EQ(Ordinals(), c.calls);
    if (c.runningState == kStreamVideo) {
      ASSERT_EQ(Log().size(), 1u);
      EXPECT_EQ(Log()[0].arg[0], camera_);
      EXPECT_EQ(Log()[0].arg[1], 0u);
    }
    EXPECT_EQ(vendorcam_sim_stream_state(camera_), 0u);
    EXPECT_EQ(ModuleState(), kStreamIdle);
    uint32_t serial = 0;
    EXPECT_EQ(Orlo_GetInfo(camera_, InfoSerialNumber, &serial), Orlo_Success);
    EXPECT_EQ(serial, 48501u);
    if (c.triggerMode == 0) {
      TestFrame f(kWidth * kHeight);
      EXPECT_EQ(Orlo_GrabFrame(camera_, &f.frame), Orlo_Success);
      EXPECT_EQ(vendorcam_sim_stream_state(camera_), 0u);
    }
    ASSERT_EQ(Orlo_SetStreaming(camera_, 1), Orlo_Success);
    EXPECT_EQ(vendorcam_sim_stream_state(camera_), c.runningState);
    ASSERT_EQ(OrloExt_StopStreaming(camera_), Orlo_Success);
  }
}

// Refusals change nothing and call nothing of the vendor library.
TEST_F(StopStreaming, RefusalsCallNoVendorFunction) {
  EXPECT_EQ(OrloExt_StopStreaming(camera_), Orlo_ErrNotStreaming);
  EXPECT_EQ(OrloExt_StopStreaming(0), Orlo_ErrInvalidHandle);
  EXPECT_EQ(OrloExt_StopStreaming(camera_ + 1000), Orlo_ErrInvalidHandle);
  ASSERT_EQ(Orlo_SetStreaming(camera_, 1), Orlo_Success);
  ClearLog();
  EXPECT_EQ(OrloExt_StopStreaming(0), Orlo_ErrInvalidHandle);
  EXPECT_TRUE(Ordinals().empty());
  EXPECT_EQ(vendorcam_sim_stream_state(camera_), 1u);
}

TEST_F(StopStreaming, ClosedCameraIsUnknown) {
  ASSERT_EQ(Orlo_SetStreaming(camera_, 1), Orlo_Success);
  ASSERT_EQ(Orlo_CloseCamera(camera_), Orlo_Success);
  ClearLog();
  EXPECT_EQ(OrloExt_StopStreaming(camera_), Orlo_ErrInvalidHandle);
  EXPECT_TRUE(Ordinals().empty());
}

// A frame waiting for its trigger is queued work: the stop is refused and the
// stream keeps running for it; once aborted, the stop goes through.
TEST_F(StopStreaming, QueuedWorkIsRefusedWithBusy) {
  SendTriggerMode(5);
  ASSERT_EQ(Orlo_SetStreaming(camera_, 1), Orlo_Success);
  CallbackLog log;
  TestFrame f;
  ASSERT_EQ(Orlo_QueueFrame(camera_, &f.frame, CallbackLog::Record, 0, &log, 1), Orlo_Success);
  ClearLog();
  EXPECT_EQ(OrloExt_StopStreaming(camera_), Orlo_ErrBusy);
  for (uint32_t ordinal : Ordinals()) EXPECT_TRUE(ordinal != 173 && ordinal != 271) << ordinal;
  EXPECT_EQ(vendorcam_sim_stream_state(camera_), 2u);
  EXPECT_EQ(ModuleState(), kStreamSnapshot);
  ASSERT_EQ(Orlo_Abort(camera_), Orlo_Success);
  EXPECT_EQ(OrloExt_StopStreaming(camera_), Orlo_Success);
  EXPECT_EQ(vendorcam_sim_stream_state(camera_), 0u);
  EXPECT_EQ(log.Count(), 0u);
}

// From a callback of its own camera: refused while a later frame is queued
// behind the one called back, done from the last one's callback.
TEST_F(StopStreaming, FromItsOwnCallbackOnceNothingIsQueued) {
  ASSERT_EQ(Orlo_SetStreaming(camera_, 1), Orlo_Success);
  CallbackLog log;
  std::atomic<Orlo_Result> inside[3] = {Orlo_ErrTimeout, Orlo_ErrTimeout, Orlo_ErrTimeout};
  log.action = [&](uint32_t tag) { inside[tag] = OrloExt_StopStreaming(camera_); };
  TestFrame first, second;
  vendorcam_sim_block_captures(1);
  ASSERT_EQ(Orlo_QueueFrame(camera_, &first.frame, CallbackLog::Record, 0, &log, 1), Orlo_Success);
  ASSERT_EQ(Orlo_QueueFrame(camera_, &second.frame, CallbackLog::Record, 0, &log, 2), Orlo_Success);
  ASSERT_EQ(vendorcam_sim_wait_blocked(1, 30000), 1);
  vendorcam_sim_block_captures(0);
  ASSERT_TRUE(log.WaitFor(2));
  ASSERT_TRUE(Eventually([] { return LiveWorkerCount() == 0; }));
  EXPECT_EQ(inside[1].load(), Orlo_ErrBusy);
  EXPECT_EQ(inside[2].load(), Orlo_Success);
  EXPECT_EQ(vendorcam_sim_stream_state(camera_), 0u);
  EXPECT_EQ(ModuleState(), kStreamIdle);
}

// A vendor stop that fails is reported and leaves both sides streaming.
TEST_F(StopStreaming, FailedVendorStopKeepsTheStream) {
  struct Case {
    uint32_t triggerMode;
    uint32_t ordinal;
    uint32_t state;
  };
  for (const Case &c : {Case{0, 271, kStreamVideo}, Case{5, 173, kStreamSnapshot}}) {
    SCOPED_TRACE(c.ordinal);
    SendTriggerMode(c.triggerMode);
    ASSERT_EQ(Orlo_SetStreaming(camera_, 1), Orlo_Success);
    ClearLog();
    vendorcam_sim_fail(c.ordinal, VENDORCAM_SIM_FAIL_ONCE, 1, kSimError);
    EXPECT_EQ(OrloExt_StopStreaming(camera_), Orlo_ErrStreamFailed);
    EXPECT_EQ(Ordinals(), (std::vector<uint32_t>{c.ordinal, 192}));
    EXPECT_EQ(vendorcam_sim_stream_state(camera_), c.state);
    EXPECT_EQ(ModuleState(), c.state);
    EXPECT_EQ(OrloExt_StopStreaming(camera_), Orlo_Success);
  }
}

}  // namespace
}  // namespace orlo::test
