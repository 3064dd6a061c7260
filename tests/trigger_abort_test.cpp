// trigger_abort_test.cpp: the software trigger, Orlo_Abort and StopWorker,
// stops from inside callbacks, the stop's bound, and the unload hook's stop.
#include <algorithm>
#include <atomic>
#include <thread>

#include "hal/hal_cells.h"
#include "hal/module_entry.h"
#include "queue_fixture.h"

namespace orlo::test {
namespace {

using TriggerAbort = QueueFixture;

// The frame job has left the queue: it waits for its trigger (or is about to).
bool Popped(Orlo_Handle camera) {
  return Eventually([camera] { return PendingCount(camera) == 0; });
}

TEST_F(TriggerAbort, TriggerNeedsSoftwareTriggerModeAndAStream) {
  EXPECT_EQ(Orlo_Trigger(0), Orlo_ErrInvalidHandle);
  EXPECT_EQ(Orlo_Trigger(camera_ + 1000), Orlo_ErrInvalidHandle);
  EXPECT_EQ(Orlo_Trigger(camera_), Orlo_ErrInvalidState);  // free running, streaming
  SelectSoftTrigger();
  EXPECT_EQ(Orlo_Trigger(camera_), Orlo_Success);
  ASSERT_EQ(SetStreamState(camera_, 0), Orlo_Success);
  EXPECT_EQ(Orlo_Trigger(camera_), Orlo_ErrInvalidState);  // software trigger, not streaming
}

TEST_F(TriggerAbort, TriggeredFrameWaitsForTheTrigger) {
  SelectSoftTrigger();
  CallbackLog log;
  TestFrame f;
  ClearLog();
  ASSERT_EQ(Queue(f, log, 1), Orlo_Success);
  ASSERT_TRUE(Popped(camera_));
  EXPECT_EQ(log.Count(), 0u);
  for (uint32_t ordinal : Ordinals()) EXPECT_NE(ordinal, 273u);
  ASSERT_EQ(Orlo_Trigger(camera_), Orlo_Success);
  ASSERT_TRUE(log.WaitFor(1));
  EXPECT_EQ(log.Calls()[0].result, Orlo_Success);
  EXPECT_EQ(Ordinals().back(), 273u);
}

// Two triggers given while no frame waits let one later frame through; the
// next one waits, and the abort that ends it fails it with 26.
TEST_F(TriggerAbort, TwoTriggersWhileNoFrameWaitsReleaseOnlyOne) {
  SelectSoftTrigger();
  ASSERT_EQ(Orlo_Trigger(camera_), Orlo_Success);
  ASSERT_EQ(Orlo_Trigger(camera_), Orlo_Success);
  CallbackLog log;
  TestFrame first, second;
  ASSERT_EQ(Queue(first, log, 1), Orlo_Success);
  ASSERT_TRUE(log.WaitFor(1));
  EXPECT_EQ(first.frame.result, Orlo_Success);
  ASSERT_EQ(Queue(second, log, 2), Orlo_Success);
  ASSERT_TRUE(Popped(camera_));
  ASSERT_EQ(Orlo_Abort(camera_), Orlo_Success);
  EXPECT_EQ(second.frame.result, Orlo_ErrFrameFailed);
  EXPECT_EQ(log.Count(), 1u);
}

TEST_F(TriggerAbort, AbortWithThreeJobsFailsTheWaitingOneAndDiscardsTheRest) {
  SelectSoftTrigger();
  CallbackLog log;
  TestFrame waiting, second, third;
  ASSERT_EQ(Queue(waiting, log, 1), Orlo_Success);
  ASSERT_EQ(Queue(second, log, 2), Orlo_Success);
  ASSERT_EQ(Queue(third, log, 3), Orlo_Success);
  ASSERT_TRUE(Eventually([this] { return PendingCount(camera_) == 2; }));
  ASSERT_EQ(Orlo_Abort(camera_), Orlo_Success);
  EXPECT_EQ(waiting.frame.result, Orlo_ErrFrameFailed);
  EXPECT_EQ(second.frame.result, TestFrame::kUntouched);
  EXPECT_EQ(third.frame.result, TestFrame::kUntouched);
  EXPECT_EQ(PendingCount(camera_), 0);
  EXPECT_EQ(log.Count(), 0u);  // once the stop has returned, no callback follows
  EXPECT_EQ(ReadStreamState(Entry()), kStreamSnapshot);
  EXPECT_EQ(vendorcam_sim_stream_state(camera_), 2u);
  EXPECT_FALSE(HasRegisteredWorker(camera_));
}

TEST_F(TriggerAbort, AbortWithoutWorkReturnsAtOnce) {
  ClearLog();
  EXPECT_EQ(Orlo_Abort(camera_), Orlo_Success);
  EXPECT_TRUE(Log().empty());
  EXPECT_EQ(Entry().abortRequested.load(), 1);
  EXPECT_EQ(Entry().stopping.load(), 0);
  EXPECT_EQ(Orlo_Abort(0), Orlo_ErrInvalidHandle);
  EXPECT_EQ(StopWorker(camera_ + 1000), Orlo_ErrInvalidHandle);
}

TEST_F(TriggerAbort, FrameQueuedAfterAbortRuns) {
  ASSERT_EQ(Orlo_Abort(camera_), Orlo_Success);
  CallbackLog log;
  TestFrame f;
  ASSERT_EQ(Queue(f, log, 1), Orlo_Success);
  EXPECT_EQ(Entry().abortRequested.load(), 0);
  ASSERT_TRUE(log.WaitFor(1));
  EXPECT_EQ(log.Calls()[0].result, Orlo_Success);
}

// The stop clears a trigger release that no frame consumed: a frame queued
// after it still waits for its own trigger.
TEST_F(TriggerAbort, StopClearsAnUnconsumedTriggerRelease) {
  SelectSoftTrigger();
  ASSERT_EQ(Orlo_Trigger(camera_), Orlo_Success);
  ASSERT_EQ(Orlo_Abort(camera_), Orlo_Success);  // also releases the event itself
  CallbackLog log;
  TestFrame f;
  ASSERT_EQ(Queue(f, log, 1), Orlo_Success);
  ASSERT_TRUE(Popped(camera_));
  ASSERT_EQ(Orlo_Abort(camera_), Orlo_Success);
  EXPECT_EQ(f.frame.result, Orlo_ErrFrameFailed);
  EXPECT_EQ(log.Count(), 0u);
}

// A stop from inside a callback neither waits for nor abandons its own
// thread: the worker stays registered until the callback returns, the rest
// of the queue is discarded, and the worker then ends.
enum class SelfStop { Abort, StopWorker };

class StopFromCallback : public QueueFixture, public ::testing::WithParamInterface<SelfStop> {};

TEST_P(StopFromCallback, DiscardsTheRestWithoutWaitingForItself) {
  CallbackLog log;
  TestFrame first, second, third;
  Orlo_Result stopResult = 0xFFFF;
  bool stillRegistered = false;
  log.action = [&](uint32_t tag) {
    if (tag != 1) return;
    stopResult = GetParam() == SelfStop::Abort ? Orlo_Abort(camera_) : StopWorker(camera_);
    stillRegistered = HasRegisteredWorker(camera_);
  };
  BlockCaptures();
  ASSERT_EQ(Queue(first, log, 1), Orlo_Success);
  ASSERT_TRUE(WorkerInCapture());
  ASSERT_EQ(Queue(second, log, 2), Orlo_Success);
  ASSERT_EQ(Queue(third, log, 3), Orlo_Success);
  vendorcam_sim_block_captures(0);
  ASSERT_TRUE(log.WaitFor(1));
  ASSERT_TRUE(Eventually([] { return LiveWorkerCount() == 0; }));
  EXPECT_EQ(stopResult, Orlo_Success);
  EXPECT_TRUE(stillRegistered);
  EXPECT_EQ(log.Count(), 1u);
  EXPECT_EQ(second.frame.result, TestFrame::kUntouched);
  EXPECT_EQ(third.frame.result, TestFrame::kUntouched);
  EXPECT_EQ(PendingCount(camera_), 0);
  EXPECT_EQ(Entry().workerCount, 0);
}

INSTANTIATE_TEST_SUITE_P(Stops, StopFromCallback, ::testing::Values(SelfStop::Abort, SelfStop::StopWorker));

TEST_F(TriggerAbort, CallbackThatAbortsAndQueuesAgainGetsItsNewFrameRun) {
  CallbackLog log;
  TestFrame first, again;
  Orlo_Result requeued = 0xFFFF;
  log.action = [&](uint32_t tag) {
    if (tag != 1) return;
    Orlo_Abort(camera_);
    requeued = Queue(again, log, 2);
  };
  ASSERT_EQ(Queue(first, log, 1), Orlo_Success);
  ASSERT_TRUE(log.WaitFor(2));
  EXPECT_EQ(requeued, Orlo_Success);
  const auto calls = log.Calls();
  EXPECT_EQ(calls[1].userData, 2u);
  EXPECT_EQ(calls[1].result, Orlo_Success);
  EXPECT_EQ(calls[1].thread, calls[0].thread);
}

// A send that switches to the software trigger, from inside a callback: its
// stop neither waits for nor abandons the worker it runs on, the camera is
// switched to the snapshot stream, and a frame queued afterwards waits for a
// trigger.
TEST_F(TriggerAbort, CallbackMaySendATriggerModeChange) {
  CallbackLog log;
  TestFrame first, later;
  Orlo_Settings blob{};
  ASSERT_EQ(Orlo_ReadSettingsFromCam(camera_, &blob), Orlo_Success);
  ASSERT_EQ(Orlo_SetParam(&blob, ParamTriggerMode, 5), Orlo_Success);
  Orlo_Result sent = 0xFFFF;
  bool stillRegistered = false;
  log.action = [&](uint32_t tag) {
    if (tag != 1) return;
    sent = Orlo_SendSettingsToCam(camera_, &blob);
    stillRegistered = HasRegisteredWorker(camera_);
  };
  ASSERT_EQ(Queue(first, log, 1), Orlo_Success);
  ASSERT_TRUE(log.WaitFor(1));
  ASSERT_TRUE(Eventually([] { return LiveWorkerCount() == 0; }));
  EXPECT_EQ(sent, Orlo_Success);
  EXPECT_TRUE(stillRegistered);
  EXPECT_EQ(Entry().current.softTrigger, 1u);
  EXPECT_EQ(ReadStreamState(Entry()), kStreamSnapshot);
  EXPECT_EQ(Entry().workerCount, 0);

  ASSERT_EQ(Queue(later, log, 2), Orlo_Success);
  ASSERT_TRUE(Popped(camera_));
  EXPECT_EQ(log.Count(), 1u);
  ASSERT_EQ(Orlo_Trigger(camera_), Orlo_Success);
  ASSERT_TRUE(log.WaitFor(2));
  EXPECT_EQ(log.Calls()[1].result, Orlo_Success);
}

// A queueing call made while Orlo_Abort stops the worker waits for the stop:
// its job is neither pushed under the stop's drain nor left without a
// worker, and runs once the stop has returned.
TEST_F(TriggerAbort, QueueingDuringAnAbortWaitsForTheStopThenRuns) {
  CallbackLog log;
  TestFrame hung, during;
  BlockCaptures();
  ASSERT_EQ(Queue(hung, log, 1), Orlo_Success);
  ASSERT_TRUE(WorkerInCapture());
  std::atomic<Orlo_Result> aborted{0xFFFF}, queued{0xFFFF};
  std::thread aborter([&] { aborted = Orlo_Abort(camera_); });
  ASSERT_TRUE(Eventually([this] { return Entry().stopping.load() == 1; }));
  ClearLog();
  std::thread queuer([&] { queued = Queue(during, log, 2); });
  // The queueing call's first vendor call (the frame-format read-back) comes
  // only after it holds the semaphore, which the stop keeps.
  const bool queuedDuringStop = Eventually(
      [] {
        for (uint32_t ordinal : Ordinals())
          if (ordinal == 189u) return true;
        return false;
      },
      std::chrono::milliseconds(200));
  EXPECT_FALSE(queuedDuringStop);
  EXPECT_EQ(queued.load(), Orlo_Result{0xFFFF});
  vendorcam_sim_block_captures(0);
  aborter.join();
  queuer.join();
  EXPECT_EQ(aborted.load(), Orlo_Success);
  EXPECT_EQ(queued.load(), Orlo_Success);
  ASSERT_TRUE(log.WaitFor(1));
  ASSERT_TRUE(Eventually([] { return LiveWorkerCount() == 0; }));
  const auto calls = log.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].userData, 2u);
  EXPECT_EQ(Entry().workerCount, 0);
}

// Callbacks run on the worker thread with neither of the camera's locks held:
// while one is held up, another thread takes both and queues more.
TEST_F(TriggerAbort, CallbacksRunOnTheWorkerWithNoLockHeld) {
  CallbackLog log;
  Gate gate;
  log.action = [&](uint32_t tag) {
    if (tag == 1) gate.Pass();
  };
  TestFrame first, second;
  ASSERT_EQ(Queue(first, log, 1), Orlo_Success);
  ASSERT_TRUE(gate.Entered());
  {
    const bool held = LockQueue(Entry());
    EXPECT_TRUE(held);
    if (held) UnlockQueue(Entry());
  }
  os::Semaphore *outer = Entry().queueSemaphore->semaphore->semaphore;
  ASSERT_EQ(os::SemaphoreWait(outer, 5000), os::WaitResult::Signalled);
  os::SemaphoreRelease(outer);
  EXPECT_EQ(Queue(second, log, 2), Orlo_Success);
  gate.Open();
  ASSERT_TRUE(log.WaitFor(2));
  const auto calls = log.Calls();
  EXPECT_NE(calls[0].thread, std::this_thread::get_id());
  EXPECT_EQ(calls[1].thread, calls[0].thread);
  EXPECT_EQ(calls[1].userData, 2u);
}

// Another thread aborts while a callback queues for its own camera: the
// abort holds the semaphore and waits for the worker, so the callback's
// queueing call gives up (25) instead of holding the stop up to its bound.
TEST_F(TriggerAbort, CallbackQueueingDuringAnAbortOnAnotherThreadGivesUp) {
  CallbackLog log;
  Gate gate;
  TestFrame first, again;
  Orlo_Result requeued = 0xFFFF;
  log.action = [&](uint32_t tag) {
    if (tag != 1) return;
    gate.Pass();
    requeued = Queue(again, log, 2);
  };
  ASSERT_EQ(Queue(first, log, 1), Orlo_Success);
  ASSERT_TRUE(gate.Entered());
  std::atomic<Orlo_Result> aborted{0xFFFF};
  std::thread aborter([&] { aborted = Orlo_Abort(camera_); });
  ASSERT_TRUE(Eventually([this] { return Entry().stopping.load() == 1; }));
  gate.Open();
  aborter.join();
  EXPECT_EQ(aborted.load(), Orlo_Success);
  EXPECT_EQ(requeued, Orlo_ErrTimeout);
  EXPECT_EQ(log.Count(), 1u);
  EXPECT_EQ(again.frame.result, TestFrame::kUntouched);
}

// A capture that does not return within the stop's bound: the abort gives
// up on it and says so (Orlo_ErrTimeout), and the worker is abandoned: it
// leaves the queue alone, and a new job meanwhile gets a new worker. Its
// frame stays the host's to keep until its callback, which comes, failed,
// once the capture returns.
TEST_F(TriggerAbort, AnAbortThatGivesUpOnAHungCaptureSaysSoAndCallsItBackFailed) {
  const ScopedModuleTimes shortBound({kSuiteTimes.settleMs, 50});
  const uint32_t abandoned = AbandonedWorkerCount();
  CallbackLog log;
  TestFrame hung, queued, later;
  BlockCaptures();
  ASSERT_EQ(Queue(hung, log, 1), Orlo_Success);
  ASSERT_TRUE(WorkerInCapture());
  ASSERT_EQ(Queue(queued, log, 2), Orlo_Success);
  ASSERT_EQ(Orlo_Abort(camera_), Orlo_ErrTimeout);  // after the bound
  EXPECT_EQ(AbandonedWorkerCount(), abandoned + 1);
  EXPECT_EQ(PendingCount(camera_), 0);
  EXPECT_EQ(BusyCount(camera_), 0);  // the abandoned job no longer keeps the camera busy
  EXPECT_EQ(Entry().workerCount, 0);
  EXPECT_FALSE(HasRegisteredWorker(camera_));
  EXPECT_EQ(LiveWorkerCount(), 1u);  // abandoned, still inside the capture
  EXPECT_EQ(log.Count(), 0u);

  ASSERT_EQ(Queue(later, log, 3), Orlo_Success);
  ASSERT_TRUE(WorkerInCapture(2));
  vendorcam_sim_block_captures(0);
  ASSERT_TRUE(log.WaitFor(2));
  ASSERT_TRUE(Eventually([] { return LiveWorkerCount() == 0; }));
  auto calls = log.Calls();
  ASSERT_EQ(calls.size(), 2u);
  std::sort(calls.begin(), calls.end(),
            [](const Completion &a, const Completion &b) { return a.userData < b.userData; });
  EXPECT_EQ(calls[0].userData, 1u);
  EXPECT_EQ(calls[0].result, Orlo_ErrFrameFailed);
  EXPECT_EQ(hung.frame.result, Orlo_ErrFrameFailed);
  EXPECT_EQ(calls[1].userData, 3u);
  EXPECT_EQ(calls[1].result, Orlo_Success);
  EXPECT_EQ(queued.frame.result, TestFrame::kUntouched);
}

// A close gives up on a hung capture as the abort does: the camera is
// closed, the close says the frame is still in use, and the frame's callback
// comes, failed, once the capture returns.
TEST_F(TriggerAbort, ACloseThatGivesUpOnAHungCaptureSaysSoAndCallsItBackFailed) {
  const ScopedModuleTimes shortBound({kSuiteTimes.settleMs, 50});
  CallbackLog log;
  TestFrame hung;
  BlockCaptures();
  ASSERT_EQ(Queue(hung, log, 1), Orlo_Success);
  ASSERT_TRUE(WorkerInCapture());
  EXPECT_EQ(Orlo_CloseCamera(camera_), Orlo_ErrTimeout);  // after the bound
  EXPECT_EQ(FindCamera(camera_), -1);
  EXPECT_EQ(log.Count(), 0u);
  vendorcam_sim_block_captures(0);
  ASSERT_TRUE(log.WaitFor(1));
  ASSERT_TRUE(Eventually([] { return LiveWorkerCount() == 0; }));
  EXPECT_EQ(log.Calls()[0].result, Orlo_ErrFrameFailed);
  EXPECT_EQ(hung.frame.result, Orlo_ErrFrameFailed);
}

// The unload hook with a worker inside a capture. A helper releases the
// capture once the stop has begun and no longer wants the worker (stopping
// set, workerRunning cleared: from then on a capture that returns is not
// called back), so the worker ends within the stop.
class UnloadHook : public QueueFixture {
 protected:
  void SetUp() override {
    ModuleAttach();  // before the table exists: the first attach resets it
    QueueFixture::SetUp();
  }

  // Runs the unload hook; true when the stop had begun while the worker was
  // still inside its capture.
  bool DetachReleasingTheCapture() {
    const CameraEntry *entry = &Entry();
    std::atomic<bool> sawStop{false};
    std::thread releaser([&] {
      sawStop = Eventually([entry] { return entry->stopping.load() == 1 && WorkerRunningHint(*entry) == 0; },
                           std::chrono::seconds(20));
      vendorcam_sim_block_captures(0);
    });
    ModuleDetach();
    releaser.join();
    return sawStop;
  }
};

TEST_F(UnloadHook, StopsAWorkerWithQueuedJobsBeforeTheTableGoes) {
  CallbackLog log;
  TestFrame frames[3];
  BlockCaptures();
  for (uint32_t i = 0; i < 3; ++i) ASSERT_EQ(Queue(frames[i], log, i + 1), Orlo_Success);
  ASSERT_TRUE(WorkerInCapture());
  EXPECT_TRUE(DetachReleasingTheCapture());
  EXPECT_EQ(CurrentCameraTable(), nullptr);
  EXPECT_TRUE(Eventually([] { return LiveWorkerCount() == 0; }));
  EXPECT_EQ(log.Count(), 0u);
  EXPECT_EQ(frames[1].frame.result, TestFrame::kUntouched);
  EXPECT_EQ(frames[2].frame.result, TestFrame::kUntouched);
}

// Nothing is queued any more, but the worker still runs its last job: it is
// stopped too, so no worker runs module code after the unload.
TEST_F(UnloadHook, StopsAWorkerOnItsLastJob) {
  CallbackLog log;
  TestFrame last;
  BlockCaptures();
  ASSERT_EQ(Queue(last, log, 1), Orlo_Success);
  ASSERT_TRUE(WorkerInCapture());
  ASSERT_EQ(PendingCount(camera_), 0);
  EXPECT_TRUE(DetachReleasingTheCapture());
  EXPECT_EQ(CurrentCameraTable(), nullptr);
  EXPECT_TRUE(Eventually([] { return LiveWorkerCount() == 0; }));
  EXPECT_EQ(log.Count(), 0u);
}

// A capture still hung when the unload's stop gives up on it: the unload
// stays until the capture has returned and its frame has been called back
// (failed), so that nothing of the host's is written after the unload.
TEST_F(UnloadHook, WaitsForAHungCaptureItGaveUpOn) {
  const ScopedModuleTimes shortBound({kSuiteTimes.settleMs, 50});
  CallbackLog log;
  TestFrame hung;
  BlockCaptures();
  ASSERT_EQ(Queue(hung, log, 1), Orlo_Success);
  ASSERT_TRUE(WorkerInCapture());
  std::atomic<bool> detached{false};
  std::thread unloader([&] {
    ModuleDetach();
    detached = true;
  });
  // The stop gives up after its bound: the worker is abandoned, still inside
  // the capture, and the unload goes on waiting for it.
  const bool stopGaveUp = Eventually([this] { return CurrentCameraTable() == nullptr; }, std::chrono::seconds(30));
  const bool waited = !detached.load();
  const size_t calledBack = log.Count();
  vendorcam_sim_block_captures(0);
  unloader.join();
  EXPECT_TRUE(stopGaveUp);
  EXPECT_TRUE(waited);
  EXPECT_EQ(calledBack, 0u);
  ASSERT_EQ(log.Count(), 1u);  // before the unload returned
  EXPECT_EQ(log.Calls()[0].result, Orlo_ErrFrameFailed);
  EXPECT_EQ(hung.frame.result, Orlo_ErrFrameFailed);
  EXPECT_EQ(LiveWorkerCount(), 0u);
}

// A terminating process has ended the worker threads already: its detach
// stops nothing, waits for nothing and releases nothing. Here the worker is
// in fact still inside its capture; a full stop would wait for it, then
// abandon it, and release the table.
TEST_F(UnloadHook, ProcessExitWaitsForNoWorker) {
  CallbackLog log;
  TestFrame last, queued;
  BlockCaptures();
  ASSERT_EQ(Queue(last, log, 1), Orlo_Success);
  ASSERT_TRUE(WorkerInCapture());
  ASSERT_EQ(Queue(queued, log, 2), Orlo_Success);
  ModuleDetach(DetachReason::ProcessExit);
  const bool tableKept = CurrentCameraTable() != nullptr;
  const bool workerKept = HasRegisteredWorker(camera_);
  const uint32_t blocked = vendorcam_sim_blocked_captures();
  vendorcam_sim_block_captures(0);
  ASSERT_TRUE(tableKept);
  EXPECT_TRUE(workerKept);
  EXPECT_EQ(blocked, 1u);
  EXPECT_EQ(Entry().stopping.load(), 0);
  ASSERT_TRUE(log.WaitFor(2));  // left alone, the worker goes on with its queue
  EXPECT_EQ(queued.frame.result, Orlo_Success);
}

// A worker thread parks for reuse once its worker has ended; the unload
// ends it too, so that no thread is left sleeping in the module's code.
TEST_F(UnloadHook, EndsParkedWorkerThreads) {
  CallbackLog log;
  TestFrame f;
  ASSERT_EQ(Queue(f, log, 1), Orlo_Success);
  ASSERT_TRUE(log.WaitFor(1));
  ASSERT_TRUE(Eventually([] { return LiveWorkerCount() == 0; }));
  ASSERT_TRUE(Eventually([] { return ParkedWorkerThreadCount() > 0; }, std::chrono::milliseconds(40)));
  ModuleDetach();
  EXPECT_EQ(ParkedWorkerThreadCount(), 0u);
  EXPECT_EQ(CurrentCameraTable(), nullptr);
}

}  // namespace
}  // namespace orlo::test
