// queue_jobs_test.cpp: queued frames and settings end to end on the
// simulated camera: order, flags, limits, refusals and the worker's life.
#include <algorithm>
#include <atomic>
#include <deque>
#include <string>

#include "core/settings_record.h"
#include "queue_fixture.h"

namespace orlo::test {
namespace {

using QueueJobs = QueueFixture;

SettingsRecord &RecordOf(Orlo_Settings &blob) { return *reinterpret_cast<SettingsRecord *>(&blob); }

// Frame, settings (a smaller region), frame: the second frame is captured
// with the new region; callbacks arrive in queue order, each with flags 1.
TEST_F(QueueJobs, SecondFrameIsCapturedWithTheQueuedSettings) {
  Orlo_Settings blob{};
  ASSERT_EQ(Orlo_ReadSettingsFromCam(camera_, &blob), Orlo_Success);
  ASSERT_EQ(Orlo_SetParam(&blob, ParamRoiWidth, 16), Orlo_Success);
  ASSERT_EQ(Orlo_SetParam(&blob, ParamRoiHeight, 8), Orlo_Success);
  const uint32_t newWidth = RecordOf(blob).format.width;
  const uint32_t newHeight = RecordOf(blob).format.height;
  ASSERT_NE(newWidth, kWidth);
  RecordOf(blob).formatDirty = 1;  // what a send would decide for a new region

  CallbackLog log;
  TestFrame first, second;
  BlockCaptures();  // all three are queued before the worker gets past the first
  ASSERT_EQ(Queue(first, log, 1), Orlo_Success);
  ASSERT_TRUE(WorkerInCapture());
  ASSERT_EQ(Orlo_QueueSettings(camera_, &blob, CallbackLog::Record, 0, &log, 2), Orlo_Success);
  ASSERT_EQ(Orlo_QueueFrame(camera_, &second.frame, CallbackLog::Record, 0xFFFFFFFFu, &log, 3), Orlo_Success);
  EXPECT_EQ(PendingCount(camera_), 2);
  vendorcam_sim_block_captures(0);

  ASSERT_TRUE(log.WaitFor(3));
  const auto calls = log.Calls();
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(calls[i].userData, i + 1);
    EXPECT_EQ(calls[i].result, Orlo_Success);
    EXPECT_EQ(calls[i].flags, 1u);
    EXPECT_EQ(calls[i].thread, calls[0].thread);
  }
  EXPECT_EQ(first.frame.width, kWidth);
  EXPECT_EQ(second.frame.width, newWidth);
  EXPECT_EQ(second.frame.height, newHeight);
  EXPECT_EQ(Entry().current.format.width, newWidth);
  EXPECT_EQ(RecordOf(blob).formatDirty, 0u);  // a plain blob sees what the apply refreshed
}

TEST_F(QueueJobs, RefusesTheHundredAndFirstAndAcceptsAgainAfterOneCompletes) {
  CallbackLog log;
  constexpr uint32_t kMax = kMaxPendingJobs;
  std::deque<TestFrame> frames(kMax + 3);
  BlockCaptures();
  ASSERT_EQ(Queue(frames[0], log, 0), Orlo_Success);
  ASSERT_TRUE(WorkerInCapture());  // frame 0 is out of the queue now
  for (uint32_t i = 1; i <= kMax; ++i) ASSERT_EQ(Queue(frames[i], log, i), Orlo_Success) << i;
  EXPECT_EQ(PendingCount(camera_), kMaxPendingJobs);
  EXPECT_EQ(Queue(frames[kMax + 1], log, 999), Orlo_ErrQueueFull);
  EXPECT_EQ(PendingCount(camera_), kMaxPendingJobs);

  vendorcam_sim_release_captures(1);
  ASSERT_TRUE(log.WaitFor(1));
  ASSERT_TRUE(WorkerInCapture());  // frame 1 taken: 99 pending
  EXPECT_EQ(PendingCount(camera_), kMaxPendingJobs - 1);
  EXPECT_EQ(Queue(frames[kMax + 2], log, 1000), Orlo_Success);

  vendorcam_sim_block_captures(0);
  ASSERT_TRUE(log.WaitFor(kMax + 2));
  const auto calls = log.Calls();
  ASSERT_EQ(calls.size(), size_t{kMax + 2});
  for (const auto &call : calls) EXPECT_NE(call.userData, 999u);
  EXPECT_EQ(calls.back().userData, 1000u);
  EXPECT_EQ(frames[kMax + 1].frame.result, TestFrame::kUntouched);
}

TEST_F(QueueJobs, NotStreamingRefusesFramesAndSettings) {
  ASSERT_EQ(SetStreamState(camera_, 0), Orlo_Success);
  Orlo_Settings blob{};
  ASSERT_EQ(Orlo_ReadSettingsFromCam(camera_, &blob), Orlo_Success);
  CallbackLog log;
  TestFrame f;
  EXPECT_EQ(Queue(f, log, 1), Orlo_ErrNotStreaming);
  EXPECT_EQ(Orlo_QueueSettings(camera_, &blob, CallbackLog::Record, 0, &log, 2), Orlo_ErrNotStreaming);
  EXPECT_EQ(PendingCount(camera_), 0);
  EXPECT_EQ(LiveWorkerCount(), 0u);
  EXPECT_EQ(log.Count(), 0u);
  EXPECT_EQ(f.frame.result, TestFrame::kUntouched);
}

TEST_F(QueueJobs, FrameWhoseStreamStopsAfterQueueingCompletesWithNotStreaming) {
  CallbackLog log;
  Gate gate;
  log.action = [&](uint32_t tag) {
    if (tag == 1) gate.Pass();
  };
  TestFrame first, second;
  ASSERT_EQ(Queue(first, log, 1), Orlo_Success);
  ASSERT_EQ(Queue(second, log, 2), Orlo_Success);
  ASSERT_TRUE(gate.Entered());  // the worker sits in the first callback
  ASSERT_EQ(SetStreamState(camera_, 0), Orlo_Success);
  gate.Open();
  ASSERT_TRUE(log.WaitFor(2));
  EXPECT_EQ(log.Calls()[1].result, Orlo_ErrNotStreaming);
  EXPECT_EQ(second.frame.result, Orlo_ErrNotStreaming);
}

// The first screen multiplies by the scale factor squared only; the capture
// also counts three bytes per pixel, so a buffer between the two is accepted
// and then fails in the capture.
struct BufferCase {
  uint32_t bytes;
  Orlo_Result queued;
  Orlo_Result completed;
};

class QueueFirstScreen : public QueueFixture, public ::testing::WithParamInterface<BufferCase> {};

TEST_P(QueueFirstScreen, SizesTheBufferAgainstTheFirstScreenThenTheCapture) {
  Entry().current.mode24 = 2;
  Entry().current.factor41 = 2;
  CallbackLog log;
  TestFrame f(GetParam().bytes);
  ASSERT_EQ(Queue(f, log, 1), GetParam().queued);
  if (GetParam().queued != Orlo_Success) {
    EXPECT_EQ(PendingCount(camera_), 0);
    EXPECT_EQ(f.frame.result, TestFrame::kUntouched);
    return;
  }
  ASSERT_TRUE(log.WaitFor(1));
  EXPECT_EQ(log.Calls()[0].result, GetParam().completed);
  EXPECT_EQ(f.frame.result, GetParam().completed);
}

INSTANTIATE_TEST_SUITE_P(Sizes, QueueFirstScreen,
                         ::testing::Values(BufferCase{kWidth * kHeight * 4 - 1, Orlo_ErrBufferTooSmall, 0},
                                           BufferCase{kWidth * kHeight * 4, Orlo_Success, Orlo_ErrBufferTooSmall},
                                           BufferCase{kWidth * kHeight * 12, Orlo_Success, Orlo_Success}));

TEST_F(QueueJobs, JobWithoutCallbackRunsSilently) {
  CallbackLog log;
  TestFrame silent, reported;
  ASSERT_EQ(Orlo_QueueFrame(camera_, &silent.frame, nullptr, 0, nullptr, 1), Orlo_Success);
  ASSERT_EQ(Queue(reported, log, 2), Orlo_Success);
  ASSERT_TRUE(log.WaitFor(1));
  EXPECT_EQ(silent.frame.result, Orlo_Success);
  EXPECT_EQ(silent.frame.captureMark, 3u);
  ASSERT_EQ(log.Count(), 1u);
  EXPECT_EQ(log.Calls()[0].userData, 2u);
}

TEST_F(QueueJobs, WorkerEndsAfterTheLastJobAndTheNextJobStartsANewOne) {
  CallbackLog log;
  TestFrame first, second;
  ASSERT_EQ(Queue(first, log, 1), Orlo_Success);
  ASSERT_TRUE(log.WaitFor(1));
  ASSERT_TRUE(Eventually([] { return LiveWorkerCount() == 0; }));
  EXPECT_EQ(Entry().workerCount, 0);
  EXPECT_EQ(WorkerRunningHint(Entry()), 0);
  EXPECT_FALSE(HasRegisteredWorker(camera_));
  ASSERT_EQ(Queue(second, log, 2), Orlo_Success);
  ASSERT_TRUE(log.WaitFor(2));
  EXPECT_EQ(second.frame.result, Orlo_Success);
}

// From queueing one job on an idle camera until its worker has ended, the
// median of a few runs: about where the worker decides to end.
std::chrono::nanoseconds JobToWorkerEnd(Orlo_Handle camera, Orlo_Frame &frame) {
  std::vector<std::chrono::nanoseconds> runs;
  for (int run = 0; run < 21; ++run) {
    const auto start = std::chrono::steady_clock::now();
    if (Orlo_QueueFrame(camera, &frame, nullptr, 0, nullptr, 0) != Orlo_Success) break;
    while (LiveWorkerCount() != 0) {
    }
    runs.push_back(std::chrono::steady_clock::now() - start);
  }
  if (runs.empty()) return std::chrono::microseconds(50);
  std::sort(runs.begin(), runs.end());
  return runs[runs.size() / 2];
}

// A job queued just as the worker finds the queue empty is taken by that
// worker or by a new one, never left behind. Jobs arrive spaced by random
// gaps (fixed seed) of half to one and a half times a job's way from queueing
// to its worker's end, so new jobs keep landing around the worker's end
// decision. Under queueMutex a pending job always has a registered worker; a
// stranded one breaks that until the next job rescues it, and the check after
// each gap catches it.
TEST_F(QueueJobs, JobQueuedAsTheWorkerEndsIsNeverStranded) {
  constexpr uint32_t kRounds = 3000;
  CallbackLog log;
  // Written by the captures (their contents are not checked); static, so that
  // a failed assertion leaving jobs queued leaves them valid memory to write.
  static TestFrame frames[2];
  const auto typical = JobToWorkerEnd(camera_, frames[0].frame);
  uint32_t seed = 12345;
  uint32_t stranded = 0;
  for (uint32_t i = 1; i <= kRounds; ++i) {
    // A full queue only means the worker is behind; that job is skipped.
    const Orlo_Result r = Orlo_QueueFrame(camera_, &frames[i % 2].frame, nullptr, 0, nullptr, i);
    ASSERT_TRUE(r == Orlo_Success || r == Orlo_ErrQueueFull) << r;
    seed = seed * 1103515245u + 12345u;
    const auto gap = typical / 2 + typical * ((seed >> 16) % 1000) / 1000;
    const auto until = std::chrono::steady_clock::now() + gap;
    while (std::chrono::steady_clock::now() < until) {
    }
    ASSERT_TRUE(LockQueue(Entry()));
    if (Entry().pendingCount > 0 && !HasRegisteredWorker(camera_)) ++stranded;
    UnlockQueue(Entry());
  }
  EXPECT_EQ(stranded, 0u);
  // The frames stay written by the worker until the queue has drained.
  ASSERT_TRUE(Eventually([this] { return PendingCount(camera_) == 0; }));
  TestFrame last;
  ASSERT_EQ(Queue(last, log, 0), Orlo_Success);
  ASSERT_TRUE(log.WaitFor(1));
}

// The job arrives after the worker's last look at the empty queue and before
// its end decision (held there by the seam): the running worker is still
// counted, so no new one starts for it, and the end decision sees it and
// stays for it.
std::atomic<Gate *> g_endGate{nullptr};
void HoldBeforeEndDecision(Orlo_Handle) {
  if (Gate *gate = g_endGate.exchange(nullptr)) gate->Pass();  // the first decision only
}

TEST_F(QueueJobs, JobQueuedBeforeTheEndDecisionIsTakenByTheSameWorker) {
  CallbackLog log;
  Gate gate;
  TestFrame first, second;
  g_endGate = &gate;
  SetWorkerEndDecisionHook(HoldBeforeEndDecision);
  ASSERT_EQ(Queue(first, log, 1), Orlo_Success);
  const bool held = gate.Entered();
  const Orlo_Result queued = held ? Queue(second, log, 2) : Orlo_Result{0xFFFF};
  gate.Open();
  ASSERT_TRUE(held);
  ASSERT_EQ(queued, Orlo_Success);
  ASSERT_TRUE(log.WaitFor(2));
  SetWorkerEndDecisionHook(nullptr);
  const auto calls = log.Calls();
  EXPECT_EQ(calls[1].userData, 2u);
  EXPECT_EQ(calls[1].result, Orlo_Success);
}

TEST_F(QueueJobs, CallbackMayQueueMoreForItsOwnCamera) {
  CallbackLog log;
  TestFrame first, second;
  Orlo_Result requeued = 0xFFFF;
  log.action = [&](uint32_t tag) {
    if (tag == 1) requeued = Queue(second, log, 2);
  };
  ASSERT_EQ(Queue(first, log, 1), Orlo_Success);
  ASSERT_TRUE(log.WaitFor(2));
  EXPECT_EQ(requeued, Orlo_Success);
  const auto calls = log.Calls();
  EXPECT_EQ(calls[1].userData, 2u);
  EXPECT_EQ(calls[1].thread, calls[0].thread);  // the same worker took it
}

TEST_F(QueueJobs, FrameJobReadsTheFrameFormatBackBeforeItIsQueued) {
  CallbackLog log;
  TestFrame f;
  ClearLog();
  vendorcam_sim_fail(189, VENDORCAM_SIM_FAIL_ONCE, 1, 7);  // a failed read-back changes nothing else
  ASSERT_EQ(Queue(f, log, 1), Orlo_Success);
  ASSERT_TRUE(log.WaitFor(1));
  EXPECT_EQ(log.Calls()[0].result, Orlo_Success);
  const auto log189 = Log();
  ASSERT_GE(log189.size(), 3u);
  EXPECT_EQ(log189[0].ordinal, 189u);
  EXPECT_EQ(log189[0].arg[0], camera_);
  EXPECT_EQ(log189[1].ordinal, 192u);
  EXPECT_EQ(log189[2].ordinal, 277u);
  EXPECT_EQ(Entry().current.format.width, kWidth);
}

// Refusals that free the job at once: nothing queued, no callback.
struct Refusal {
  const char *name;
  int what;  // 0 frame, 1 settings
  Orlo_Result expected;
};

class QueueRefusals : public QueueFixture, public ::testing::WithParamInterface<Refusal> {};

TEST_P(QueueRefusals, RefuseWithoutQueueing) {
  CallbackLog log;
  TestFrame f;
  Orlo_Settings blob{};
  ASSERT_EQ(Orlo_ReadSettingsFromCam(camera_, &blob), Orlo_Success);
  Orlo_Handle camera = camera_;
  Orlo_Frame *frame = &f.frame;
  Orlo_Settings *settings = &blob;
  const std::string name = GetParam().name;
  if (name == "unknown handle") camera = camera_ + 1000;
  if (name == "handle 0") camera = 0;
  if (name == "null frame") frame = nullptr;
  if (name == "null buffer") f.frame.buffer = nullptr;
  if (name == "zero binning") Entry().current.format.binY = 0;
  if (name == "null blob") settings = nullptr;
  if (name == "size word 251") blob.words[0] = 251;
  const Orlo_Result r = GetParam().what == 0 ? Orlo_QueueFrame(camera, frame, CallbackLog::Record, 0, &log, 1)
                                             : Orlo_QueueSettings(camera, settings, CallbackLog::Record, 0, &log, 1);
  EXPECT_EQ(r, GetParam().expected);
  EXPECT_EQ(PendingCount(camera_), 0);
  EXPECT_EQ(LiveWorkerCount(), 0u);
  EXPECT_EQ(log.Count(), 0u);
  Entry().current.format.binY = 1;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QueueRefusals,
    ::testing::Values(Refusal{"unknown handle", 0, Orlo_ErrInvalidHandle},
                      Refusal{"handle 0", 1, Orlo_ErrInvalidHandle}, Refusal{"null frame", 0, Orlo_ErrBadSettings},
                      Refusal{"null buffer", 0, Orlo_ErrBadSettings}, Refusal{"zero binning", 0, Orlo_ErrBadSettings},
                      Refusal{"null blob", 1, Orlo_ErrBadSettings}, Refusal{"size word 251", 1, Orlo_ErrBadSettings}),
    [](const auto &info) {
      std::string s = info.param.name;
      for (char &c : s) c = (c == ' ') ? '_' : c;
      return s;
    });

}  // namespace
}  // namespace orlo::test
