// queue_fixture.h: shared pieces of the job queue, trigger and abort tests: a
// streaming camera with a small sensor, a thread-safe record of callbacks, a
// gate that holds a callback until the test opens it, and frames that own
// their buffers.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "acquisition/job_queue.h"
#include "core/camera_table.h"
#include "core/stream_state.h"
#include "orlo.h"
#include "support/sim_fixture.h"
#include "vendorcam_sim.h"

namespace orlo::test {

constexpr uint32_t kWidth = 32;
constexpr uint32_t kHeight = 24;
constexpr auto kGenerous = std::chrono::seconds(30);

// Polls cond until it holds, at most `limit`; for states no event reports
// (a worker having ended, a flag of the entry).
template <typename Cond>
bool Eventually(Cond cond, std::chrono::milliseconds limit = kGenerous) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

struct Completion {
  uint32_t userData;
  Orlo_Result result;
  uint32_t flags;
  void *userPtr;
  std::thread::id thread;
};

// Every callback, in arrival order. userPtr of a job is the log itself. An
// action, when set, runs inside each callback after it is recorded (on the
// worker thread), with the job's userData.
class CallbackLog {
 public:
  static void ORLO_CALL Record(void *userPtr, uint32_t userData, Orlo_Result result, uint32_t flags) {
    auto *log = static_cast<CallbackLog *>(userPtr);
    // Copied first: once the call is recorded the test may end and the log go.
    const std::function<void(uint32_t)> action = log->action;
    {
      std::lock_guard<std::mutex> lock(log->mutex_);
      log->calls_.push_back({userData, result, flags, userPtr, std::this_thread::get_id()});
      log->changed_.notify_all();
    }
    if (action) action(userData);
  }
  std::function<void(uint32_t userData)> action;
  bool WaitFor(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kGenerous, [&] { return calls_.size() >= count; });
  }
  std::vector<Completion> Calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Completion> calls_;
};

// Holds whoever calls Pass() until Open(); Entered() waits for the first caller.
class Gate {
 public:
  void Pass() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++entered_;
    changed_.notify_all();
    changed_.wait_for(lock, kGenerous, [&] { return open_; });
  }
  bool Entered(int count = 1) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kGenerous, [&] { return entered_ >= count; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int entered_ = 0;
  bool open_ = false;
};

// A frame descriptor with its own buffer; result starts at a value no
// capture writes, so an untouched frame shows.
struct TestFrame {
  static constexpr uint32_t kUntouched = 0xDEADu;
  explicit TestFrame(uint32_t bytes = kWidth * kHeight) : pixels(bytes ? bytes : 1) {
    frame.buffer = pixels.data();
    frame.bufferSize = bytes;
    frame.result = kUntouched;
  }
  TestFrame(const TestFrame &) = delete;
  TestFrame &operator=(const TestFrame &) = delete;
  std::vector<unsigned char> pixels;
  Orlo_Frame frame{};
};

// While alive, turns the simulator's capture block off as soon as more than
// `held` captures wait in it: a call that should have been refused before it
// captured then fails its test instead of hanging in the block.
class ExtraCaptureGuard {
 public:
  explicit ExtraCaptureGuard(uint32_t held = 1)
      : thread_([this, held] {
          while (!done_.load()) {
            if (vendorcam_sim_wait_blocked(held + 1, 10) == 1) {
              vendorcam_sim_block_captures(0);
              return;
            }
          }
        }) {}
  ~ExtraCaptureGuard() {
    done_ = true;
    thread_.join();
  }
  ExtraCaptureGuard(const ExtraCaptureGuard &) = delete;
  ExtraCaptureGuard &operator=(const ExtraCaptureGuard &) = delete;

 private:
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// Camera 1 (colour, model 485) and camera 2 (monochrome, model 139), both
// 32 x 24 with 8-bit samples.
inline constexpr const char *kSmallColourAndMono =
    "model=485,serial=48501,width=32,height=24,pattern=8,bits=8;"
    "model=139,serial=13901,width=32,height=24,pattern=0,bits=8";

// The two small cameras; camera 1 open and streaming video.
class QueueFixture : public SimFixture {
 protected:
  void SetUp() override {
    SimFixture::SetUp();
    Attach(kSmallColourAndMono);
    camera_ = Open(1);
    ASSERT_NE(camera_, 0u);
    ASSERT_EQ(SetStreamState(camera_, 1), Orlo_Success);
  }
  void TearDown() override {
    vendorcam_sim_block_captures(0);
    // Every worker ends before the table goes, abandoned ones included.
    EXPECT_TRUE(Eventually([] { return LiveWorkerCount() == 0; }));
    SimFixture::TearDown();
  }

  CameraEntry &Entry() { return *FindEntry(camera_); }

  // Software-trigger mode as a send of trigger mode 5 leaves it, then the
  // snapshot stream.
  void SelectSoftTrigger() {
    ASSERT_EQ(SetStreamState(camera_, 0), Orlo_Success);
    Entry().current.freeRun = 0;
    Entry().current.softTrigger = 1;
    Entry().current.request.reqOption2 = 0;
    ASSERT_EQ(SetStreamState(camera_, 1), Orlo_Success);
    ASSERT_EQ(ReadStreamState(Entry()), kStreamSnapshot);
  }

  Orlo_Result Queue(TestFrame &f, CallbackLog &log, uint32_t tag) {
    return Orlo_QueueFrame(camera_, &f.frame, CallbackLog::Record, 7, &log, tag);
  }

  // Blocks the simulator's captures and waits until the worker sits in one.
  void BlockCaptures() { vendorcam_sim_block_captures(1); }
  static bool WorkerInCapture(uint32_t count = 1) { return vendorcam_sim_wait_blocked(count, 30000) == 1; }

  Orlo_Handle camera_ = 0;
};

}  // namespace orlo::test
