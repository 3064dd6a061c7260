// queue_busy_test.cpp: the busy tests of Orlo_SendSettingsToCam and
// Orlo_GrabFrame beside the worker: a job the worker has taken out and still
// runs keeps the camera busy until its capture has returned (for a send whose
// record keeps the trigger mode; a switch stops the worker instead, see
// send_settings_test.cpp), its callback may send or grab for its own camera,
// and a grab holds off sends and queueing calls until it has captured.
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/settings_record.h"
#include "queue_fixture.h"

namespace orlo::test {
namespace {

// The operations that refuse with Orlo_ErrBusy while the camera has work.
enum class Operation { Send, Grab };

const char *NameOf(Operation op) { return op == Operation::Send ? "Send" : "Grab"; }

class BusyTest : public QueueFixture, public ::testing::WithParamInterface<Operation> {
 protected:
  // The send's blob: the camera's current record with a smaller region (the
  // change that must never meet a capture in progress) and a new exposure.
  void PrepareBlob() {
    ASSERT_EQ(Orlo_ReadSettingsFromCam(camera_, &blob_), Orlo_Success);
    auto &record = *reinterpret_cast<SettingsRecord *>(&blob_);
    record.format.width = kWidth / 2;
    record.format.height = kHeight / 2;
    record.request.reqFormat.width = kWidth / 2;
    record.request.reqFormat.height = kHeight / 2;
    record.exposure = 3.0f;
  }

  Orlo_Result Run() {
    return GetParam() == Operation::Send ? Orlo_SendSettingsToCam(camera_, &blob_)
                                         : Orlo_GrabFrame(camera_, &grabbed_.frame);
  }

  // What the refused operation left alone besides the vendor: the current
  // record, and the grab's descriptor.
  void ExpectUntouched(const SettingsRecord &before) {
    EXPECT_EQ(std::memcmp(&before, &Entry().current, sizeof before), 0);
    EXPECT_EQ(grabbed_.frame.result, TestFrame::kUntouched);
  }

  Orlo_Settings blob_{};
  TestFrame grabbed_;
};

std::string CaseName(const ::testing::TestParamInfo<Operation> &info) { return NameOf(info.param); }

// Nothing is pending while the worker captures its last job, but the job is in
// flight: the operation is refused without a vendor call until the capture
// has returned, and runs once the job has completed.
TEST_P(BusyTest, IsRefusedWhileTheLastJobIsCapturedAndRunsAfterwards) {
  PrepareBlob();
  CallbackLog log;
  TestFrame last;
  BlockCaptures();
  ASSERT_EQ(Queue(last, log, 1), Orlo_Success);
  ASSERT_TRUE(WorkerInCapture());
  ASSERT_EQ(PendingCount(camera_), 0);
  EXPECT_EQ(BusyCount(camera_), 1);
  const SettingsRecord before = Entry().current;
  ClearLog();
  Orlo_Result refused = 0xFFFF;
  {
    ExtraCaptureGuard guard;
    refused = Run();
  }
  const std::vector<vendorcam_sim_call> during = Log();
  vendorcam_sim_block_captures(0);
  EXPECT_EQ(refused, Orlo_ErrBusy);
  EXPECT_TRUE(during.empty()) << during.size() << " vendor calls";
  ExpectUntouched(before);

  ASSERT_TRUE(log.WaitFor(1));
  EXPECT_EQ(log.Calls()[0].result, Orlo_Success);
  EXPECT_EQ(last.frame.result, Orlo_Success);
  EXPECT_EQ(BusyCount(camera_), 0);
  EXPECT_EQ(Run(), Orlo_Success);
}

// Jobs still queued behind the one in flight count as well.
TEST_P(BusyTest, CountsTheJobInFlightBesideThePendingOnes) {
  PrepareBlob();
  CallbackLog log;
  TestFrame frames[3];
  BlockCaptures();
  ASSERT_EQ(Queue(frames[0], log, 1), Orlo_Success);
  ASSERT_TRUE(WorkerInCapture());
  ASSERT_EQ(Queue(frames[1], log, 2), Orlo_Success);
  ASSERT_EQ(Queue(frames[2], log, 3), Orlo_Success);
  EXPECT_EQ(PendingCount(camera_), 2);
  EXPECT_EQ(BusyCount(camera_), 3);
  const SettingsRecord before = Entry().current;
  ClearLog();
  Orlo_Result refused = 0xFFFF;
  {
    ExtraCaptureGuard guard;
    refused = Run();
  }
  const size_t calls = Log().size();
  vendorcam_sim_block_captures(0);
  EXPECT_EQ(refused, Orlo_ErrBusy);
  EXPECT_EQ(calls, 0u);
  ExpectUntouched(before);
  ASSERT_TRUE(log.WaitFor(3));
  EXPECT_EQ(BusyCount(camera_), 0);
}

// The job is no longer in flight when its callback runs: a callback that
// sends or grabs for its own camera, with nothing else queued, succeeds.
TEST_P(BusyTest, SucceedsFromWithinTheLastJobsCallback) {
  PrepareBlob();
  CallbackLog log;
  TestFrame last;
  std::atomic<Orlo_Result> fromCallback{0xFFFF};
  std::atomic<int32_t> busyInCallback{-2};
  log.action = [&](uint32_t) {
    busyInCallback = BusyCount(camera_);
    fromCallback = Run();
  };
  ASSERT_EQ(Queue(last, log, 1), Orlo_Success);
  ASSERT_TRUE(log.WaitFor(1));
  ASSERT_TRUE(Eventually([] { return LiveWorkerCount() == 0; }));
  EXPECT_EQ(busyInCallback.load(), 0);
  EXPECT_EQ(fromCallback.load(), Orlo_Success);
  if (GetParam() == Operation::Send) {
    EXPECT_EQ(Entry().current.format.width, kWidth / 2);
  } else {
    EXPECT_EQ(grabbed_.frame.result, Orlo_Success);
  }
}

// A software-triggered frame waiting for its trigger is in flight too; the
// abort that fails it with 26 leaves the camera free.
TEST_P(BusyTest, IsRefusedWhileATriggeredFrameWaitsAndRunsAfterTheAbort) {
  SelectSoftTrigger();
  PrepareBlob();
  CallbackLog log;
  TestFrame waiting;
  ASSERT_EQ(Queue(waiting, log, 1), Orlo_Success);
  ASSERT_TRUE(Eventually([this] { return PendingCount(camera_) == 0; }));
  EXPECT_EQ(BusyCount(camera_), 1);
  const SettingsRecord before = Entry().current;
  ClearLog();
  EXPECT_EQ(Run(), Orlo_ErrBusy);
  EXPECT_TRUE(Log().empty());
  ExpectUntouched(before);

  ASSERT_EQ(Orlo_Abort(camera_), Orlo_Success);
  EXPECT_EQ(waiting.frame.result, Orlo_ErrFrameFailed);
  EXPECT_EQ(BusyCount(camera_), 0);
  EXPECT_EQ(Run(), Orlo_Success);
  EXPECT_EQ(log.Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Operations, BusyTest, ::testing::Values(Operation::Send, Operation::Grab), CaseName);

// --- a grab holds off the calls that could change what it captures ----------

// A call made on another thread while a grab captures: it waits until the
// grab has returned (its first vendor call comes only then), then runs.
struct DuringGrab {
  const char *name;
  uint32_t firstOrdinal;  // the call's first vendor call
  Orlo_Result (*run)(Orlo_Handle camera, Orlo_Settings &blob, TestFrame &frame);
};

const DuringGrab kDuringGrab[] = {
    {"Send", 256,
     [](Orlo_Handle camera, Orlo_Settings &blob, TestFrame &) { return Orlo_SendSettingsToCam(camera, &blob); }},
    {"QueueFrame", 189,
     [](Orlo_Handle camera, Orlo_Settings &, TestFrame &frame) {
       return Orlo_QueueFrame(camera, &frame.frame, nullptr, 0, nullptr, 0);
     }},
    {"QueueSettings", 0,  // a settings job makes no vendor call while it is queued
     [](Orlo_Handle camera, Orlo_Settings &blob, TestFrame &) {
       return Orlo_QueueSettings(camera, &blob, nullptr, 0, nullptr, 0);
     }},
};

class GrabHoldsOff : public QueueFixture, public ::testing::WithParamInterface<DuringGrab> {};

TEST_P(GrabHoldsOff, CallsUntilItHasCaptured) {
  Orlo_Settings blob{};
  ASSERT_EQ(Orlo_ReadSettingsFromCam(camera_, &blob), Orlo_Success);
  reinterpret_cast<SettingsRecord *>(&blob)->exposure = 3.0f;
  TestFrame grabbed, queued;
  BlockCaptures();
  std::atomic<Orlo_Result> grab{0xFFFF}, other{0xFFFF};
  std::thread grabber([&] { grab = Orlo_GrabFrame(camera_, &grabbed.frame); });
  ASSERT_TRUE(WorkerInCapture());  // the grab's capture, on the grabber thread
  ClearLog();
  std::thread caller([&] { other = GetParam().run(camera_, blob, queued); });
  // Bounded look: the call must not get past the semaphore the grab holds.
  const bool ranDuringGrab = Eventually(
      [&] {
        if (other.load() != Orlo_Result{0xFFFF}) return true;
        for (uint32_t ordinal : Ordinals())
          if (ordinal == GetParam().firstOrdinal) return true;
        return false;
      },
      std::chrono::milliseconds(200));
  vendorcam_sim_block_captures(0);
  grabber.join();
  caller.join();
  EXPECT_FALSE(ranDuringGrab);
  EXPECT_EQ(grab.load(), Orlo_Success);
  EXPECT_EQ(grabbed.frame.result, Orlo_Success);
  EXPECT_EQ(other.load(), Orlo_Success);
  EXPECT_TRUE(Eventually([this] { return BusyCount(camera_) == 0; }));
}

INSTANTIATE_TEST_SUITE_P(Calls, GrabHoldsOff, ::testing::ValuesIn(kDuringGrab),
                         [](const ::testing::TestParamInfo<DuringGrab> &info) { return info.param.name; });

}  // namespace
}  // namespace orlo::test
