// host_frame_stamps_sim_test.cpp: the host's frame stamps against the
// simulated camera's own frame clock (vendorcam_sim_frame_clock), through the
// module's queue as a recording host uses it: each completion stamped at its
// callback's entry lies within 2 ms of the moment the simulator handed the
// frame over, and
// when the queue runs dry the frames the camera made and nobody took are
// counted exactly, with the sequence numbers the camera's clock gives them.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "frame_meta.h"
#include "orlo.h"
#include "record_fields.h"
#include "support/sim_fixture.h"
#include "vendorcam_sim.h"

namespace orlo::host {
namespace {

constexpr uint32_t kBufferBytes = 64 * 48 * 8;

struct Seen {
  uint64_t hostNs;
  FrameStamp stamp;
  vendorcam_sim_clock sim;
};

// The frames of one run: stamped in the callback, where the simulator's
// clock still describes the frame just delivered (the worker captures the
// next one only after the callback returns).
struct StampRun {
  Orlo_Handle handle = 0;
  FrameClock clock;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Seen> seen;
  std::vector<std::vector<uint8_t>> buffers;
  std::vector<Orlo_Frame> frames;
  uint32_t requeueUntil = 0;  // queue again from the callback while fewer have come
  Orlo_Result failure = Orlo_Success;
};

void Queue(StampRun &run, uint32_t index);

void ORLO_CALL OnFrame(void *user, uint32_t index, Orlo_Result result, uint32_t) {
  const uint64_t now = MonotonicNowNs();
  StampRun &run = *static_cast<StampRun *>(user);
  std::lock_guard<std::mutex> lock(run.mutex);
  Seen seen{now, {}, {}};
  seen.stamp = run.clock.Stamp(now, UtcNowNs());
  vendorcam_sim_frame_clock(run.handle, &seen.sim);
  if (result != Orlo_Success) run.failure = result;
  run.seen.push_back(seen);
  if (run.seen.size() + 1 < run.requeueUntil) Queue(run, index);
  run.changed.notify_all();
}

void Queue(StampRun &run, uint32_t index) {
  Orlo_Frame &frame = run.frames[index];
  frame = Orlo_Frame{};
  frame.buffer = run.buffers[index].data();
  frame.bufferSize = kBufferBytes;
  const Orlo_Result r = Orlo_QueueFrame(run.handle, &frame, OnFrame, 0, &run, index);
  if (r != Orlo_Success) run.failure = r;
}

class FrameStampsSim : public orlo::test::SimFixture {
 protected:
  void SetUp() override {
    SimFixture::SetUp();
    ASSERT_EQ(vendorcam_sim_set_timing(VENDORCAM_SIM_TIMING_REAL), 0);
    Attach("model=139,serial=13901,width=64,height=48,rates=20");
    run_.handle = Open(1);
    ASSERT_EQ(Orlo_SetStreaming(run_.handle, 1), Orlo_Success);
    Orlo_Settings blob{};
    ASSERT_EQ(Orlo_ReadSettingsFromCam(run_.handle, &blob), Orlo_Success);
    uint32_t exposure = 0;
    ASSERT_EQ(Orlo_GetParam(&blob, ParamExposure, &exposure), Orlo_Success);
    // The period as a host learns it, from the settings it read.
    run_.clock = FrameClock(FramePeriodNs(SettingsFrameRate(blob), exposure));
    ASSERT_EQ(run_.clock.periodNs(), 50000000u);
    run_.buffers.assign(2, std::vector<uint8_t>(kBufferBytes));
    run_.frames.resize(2);
  }
  void TearDown() override {
    Orlo_Abort(run_.handle);
    SimFixture::TearDown();
  }

  // Waits until `count` frames have come (a limit for a machine that stalls).
  void AwaitFrames(size_t count) {
    std::unique_lock<std::mutex> lock(run_.mutex);
    ASSERT_TRUE(run_.changed.wait_for(lock, std::chrono::seconds(20), [&] { return run_.seen.size() >= count; }))
        << run_.seen.size() << " of " << count << " frames";
  }

  // The host's monotonic clock minus the simulator's, in ns: the mean of
  // the host's readings either side of one of the simulator's.
  int64_t ClockOffsetNs() {
    vendorcam_sim_clock sim{};
    const uint64_t before = MonotonicNowNs();
    vendorcam_sim_frame_clock(run_.handle, &sim);
    const uint64_t after = MonotonicNowNs();
    return int64_t(before / 2 + after / 2) - int64_t(sim.nowUs * 1000);
  }

  StampRun run_;
};

TEST_F(FrameStampsSim, CompletionStampsAreWithinTwoMsOfTheCamerasClock) {
  const int64_t offset = ClockOffsetNs();
  run_.requeueUntil = 20;
  {
    std::lock_guard<std::mutex> lock(run_.mutex);
    Queue(run_, 0);
    Queue(run_, 1);
  }
  AwaitFrames(20);
  std::lock_guard<std::mutex> lock(run_.mutex);
  ASSERT_EQ(run_.failure, Orlo_Success);
  for (size_t i = 0; i < run_.seen.size(); ++i) {
    const Seen &s = run_.seen[i];
    // The camera's completion is the moment its capture handed the frame
    // over: its due time, or later where the system's sleep overshot.
    const int64_t simNs = int64_t(s.sim.deliveredUs * 1000) + offset;
    EXPECT_LT(std::abs(int64_t(s.hostNs) - simNs), 2000000) << "frame " << i;
    EXPECT_GE(s.sim.deliveredUs, s.sim.lastDueUs) << "frame " << i;
    // The module may take frames of its own at the stream's start (a flush),
    // so numbers are compared from the first frame the host saw.
    EXPECT_EQ(s.stamp.sequence, s.sim.lastIndex - run_.seen[0].sim.lastIndex) << "frame " << i;
  }
  EXPECT_EQ(run_.clock.droppedTotal(), 0u);
  EXPECT_EQ(run_.seen.back().sim.skipped, run_.seen[0].sim.skipped);
}

// One buffer, queued again only after a pause of 3.25 periods twice: the
// camera delivers its newest finished frame, having made two that nobody
// took each time.
TEST_F(FrameStampsSim, DroppedFramesMatchTheCamerasWhenTheQueueRunsDry) {
  constexpr uint32_t kFrames = 9;
  for (uint32_t i = 0; i < kFrames; ++i) {
    if (i == 3 || i == 6) {
      vendorcam_sim_clock sim{};
      vendorcam_sim_frame_clock(run_.handle, &sim);
      const uint64_t until = sim.lastDueUs + sim.periodUs * 13 / 4;
      // The camera's clock has to run on; nothing else marks the moment.
      while (vendorcam_sim_frame_clock(run_.handle, &sim) == 0 && sim.nowUs < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    {
      std::lock_guard<std::mutex> lock(run_.mutex);
      Queue(run_, 0);
    }
    AwaitFrames(i + 1);
  }
  std::lock_guard<std::mutex> lock(run_.mutex);
  ASSERT_EQ(run_.failure, Orlo_Success);
  const vendorcam_sim_clock &last = run_.seen.back().sim;
  EXPECT_EQ(last.skipped - run_.seen[0].sim.skipped, 4u);
  EXPECT_EQ(run_.clock.droppedTotal(), last.skipped - run_.seen[0].sim.skipped);
  EXPECT_EQ(run_.clock.lateTotal(), 2u);
  for (size_t i = 0; i < run_.seen.size(); ++i)
    EXPECT_EQ(run_.seen[i].stamp.sequence, run_.seen[i].sim.lastIndex - run_.seen[0].sim.lastIndex) << "frame " << i;
  EXPECT_EQ(run_.seen[3].stamp.dropped, 2u);
  EXPECT_EQ(run_.seen[6].stamp.dropped, 2u);
}

}  // namespace
}  // namespace orlo::host
