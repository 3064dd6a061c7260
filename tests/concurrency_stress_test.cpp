// concurrency_stress_test.cpp: eight host threads on two cameras queueing
// frames and settings, triggering, aborting, sending, grabbing, querying,
// closing and reopening, for a bounded number of rounds under a watchdog.
// Every accepted job is called back at most once, never after a stop that
// began after it was accepted has returned, and none is left without a
// callback or a stop. Built and run by the sanitizer builds (make check),
// where a data race, a use after free or a leak fails it too, and by the
// win32 build under Wine (make test), with more rounds there: Windows'
// threads and events, not the sanitizers, are what it tries there.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "acquisition/job_queue.h"
#include "queue_fixture.h"

namespace orlo::test {
namespace {

#if defined(_WIN32)
constexpr int kRounds = 600;
#else
constexpr int kRounds = 24;
#endif
constexpr int kOpsPerRound = 12;
constexpr int kThreadsPerCamera = 4;
constexpr uint32_t kFrameBytes = kWidth * kHeight * 6;  // any format the settings jobs choose fits
constexpr auto kWatchdog = std::chrono::minutes(4);

// One camera's shared state: its current handle, and the stops (aborts and
// closes) begun and returned so far.
struct CameraSlot {
  uint32_t number = 0;
  std::atomic<Orlo_Handle> handle{0};
  std::atomic<uint64_t> stopsBegun{0};
  std::atomic<uint64_t> stopsReturned{0};
};

// One accepted job. stopsAtAccept is read after the queueing call returned;
// the callback records how many stops had returned when it ran.
struct JobRecord {
  CameraSlot *slot = nullptr;
  std::atomic<int> callbacks{0};
  std::atomic<uint64_t> stopsAtCallback{0};
  uint64_t stopsAtAccept = 0;
  TestFrame frame{kFrameBytes};
  Orlo_Settings blob{};
};

void ORLO_CALL OnJob(void *userPtr, uint32_t, Orlo_Result, uint32_t) {
  auto *job = static_cast<JobRecord *>(userPtr);
  job->stopsAtCallback.store(job->slot->stopsReturned.load());
  job->callbacks.fetch_add(1);
}

// What each thread keeps: the jobs it had accepted (their frames and blobs
// stay alive until the end) and its counts.
struct ThreadLog {
  std::deque<JobRecord> jobs;
  uint64_t accepted = 0;
  uint64_t calls = 0;
};

class Stress : public SimFixture {
 protected:
  void SetUp() override {
    SimFixture::SetUp();
    Attach(kSmallColourAndMono);
    for (uint32_t i = 0; i < 2; ++i) {
      slots_[i].number = i + 1;
      slots_[i].handle = Open(i + 1);
      ASSERT_EQ(Orlo_SetStreaming(slots_[i].handle, 1), Orlo_Success);
    }
  }
  void TearDown() override {
    vendorcam_sim_block_captures(0);
    EXPECT_TRUE(Eventually([] { return LiveWorkerCount() == 0; }));
    SimFixture::TearDown();
  }

  Orlo_Result Stop(CameraSlot &slot, bool close) {
    slot.stopsBegun.fetch_add(1);
    Orlo_Result r = Orlo_Success;
    if (close) {
      r = Orlo_CloseCamera(slot.handle.load());
    } else {
      r = Orlo_Abort(slot.handle.load());
    }
    slot.stopsReturned.fetch_add(1);
    return r;
  }

  void Accept(ThreadLog &log, JobRecord &job, Orlo_Result r) {
    if (r != Orlo_Success) {
      log.jobs.pop_back();
      return;
    }
    job.stopsAtAccept = job.slot->stopsBegun.load();
    ++log.accepted;
  }

  void QueueFrame(CameraSlot &slot, ThreadLog &log) {
    JobRecord &job = log.jobs.emplace_back();
    job.slot = &slot;
    Accept(log, job, Orlo_QueueFrame(slot.handle.load(), &job.frame.frame, OnJob, 0, &job, 0));
  }

  void QueueSettings(CameraSlot &slot, ThreadLog &log, std::mt19937 &rng) {
    JobRecord &job = log.jobs.emplace_back();
    job.slot = &slot;
    const Orlo_Handle h = slot.handle.load();
    if (Orlo_ReadSettingsFromCam(h, &job.blob) != Orlo_Success) {
      log.jobs.pop_back();
      return;
    }
    Orlo_SetParam(&job.blob, ParamTriggerMode, rng() % 4 == 0 ? 5 : 0);
    Orlo_SetParam(&job.blob, ParamRoiWidth, rng() % 2 == 0 ? 16 : kWidth);
    Orlo_SetParam(&job.blob, ParamCameraFormat, rng() % 2 == 0 ? 4 : 5);
    Accept(log, job, Orlo_QueueSettings(h, &job.blob, OnJob, 0, &job, 0));
  }

  void SendOrGrab(CameraSlot &slot, std::mt19937 &rng) {
    const Orlo_Handle h = slot.handle.load();
    Orlo_Settings blob{};
    if (rng() % 4 == 0 && Orlo_ReadSettingsFromCam(h, &blob) == Orlo_Success) {
      Orlo_SetParam(&blob, ParamTriggerMode, 0);
      Orlo_SendSettingsToCam(h, &blob);
    } else {
      TestFrame f(kFrameBytes);
      Orlo_GrabFrame(h, &f.frame);
    }
    uint32_t value = 0;
    Orlo_GetInfo(h, InfoImageWidth, &value);
  }

  // One host thread's round on its camera.
  void Round(int role, CameraSlot &slot, ThreadLog &log, std::mt19937 &rng) {
    for (int op = 0; op < kOpsPerRound; ++op) {
      ++log.calls;
      switch (role) {
        case 0:
        case 3:
          if (rng() % 3 == 0) {
            QueueSettings(slot, log, rng);
          } else {
            QueueFrame(slot, log);
          }
          break;
        case 1:
          if (rng() % 8 == 0) {
            Stop(slot, false);
          } else {
            Orlo_Trigger(slot.handle.load());
          }
          break;
        default:
          SendOrGrab(slot, rng);
          break;
      }
    }
  }

  // Between rounds the camera of the round is closed and opened again by its
  // first thread while the other camera's threads go on working.
  void CloseAndReopen(CameraSlot &slot) {
    Stop(slot, true);
    Orlo_Handle h = 0;
    ASSERT_EQ(Orlo_OpenCamera(slot.number, &h), Orlo_Success);
    ASSERT_EQ(Orlo_SetStreaming(h, 1), Orlo_Success);
    slot.handle.store(h);
  }

  CameraSlot slots_[2];
};

TEST_F(Stress, EveryAcceptedJobIsCalledBackOnceOrDiscardedByAStop) {
  std::mutex doneMutex;
  std::condition_variable doneChanged;
  bool done = false;
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> lock(doneMutex);
    if (!doneChanged.wait_for(lock, kWatchdog, [&] { return done; })) {
      std::fprintf(stderr, "stress: the threads did not finish; a call hangs\n");
      std::abort();
    }
  });

  std::barrier<> cameraBarrier[2] = {std::barrier<>(kThreadsPerCamera), std::barrier<>(kThreadsPerCamera)};
  ThreadLog logs[2 * kThreadsPerCamera];
  std::vector<std::thread> threads;
  for (int t = 0; t < 2 * kThreadsPerCamera; ++t) {
    threads.emplace_back([&, t] {
      const int camera = t / kThreadsPerCamera;
      const int role = t % kThreadsPerCamera;
      std::mt19937 rng(1234u + static_cast<unsigned>(t));
      for (int round = 0; round < kRounds; ++round) {
        Round(role, slots_[camera], logs[t], rng);
        if (round % 2 != camera) continue;
        cameraBarrier[camera].arrive_and_wait();
        if (role == 0) CloseAndReopen(slots_[camera]);
        cameraBarrier[camera].arrive_and_wait();
      }
    });
  }
  for (std::thread &t : threads) t.join();
  for (CameraSlot &slot : slots_) EXPECT_EQ(Stop(slot, false), Orlo_Success);
  EXPECT_TRUE(Eventually([] { return LiveWorkerCount() == 0; }));
  {
    std::lock_guard<std::mutex> lock(doneMutex);
    done = true;
  }
  doneChanged.notify_all();
  watchdog.join();

  uint64_t accepted = 0, calledBack = 0, discarded = 0, calls = 0;
  for (ThreadLog &log : logs) {
    accepted += log.accepted;
    calls += log.calls;
    for (JobRecord &job : log.jobs) {
      const int n = job.callbacks.load();
      EXPECT_LE(n, 1) << "a job was called back twice";
      if (n == 1) {
        ++calledBack;
        EXPECT_LE(job.stopsAtCallback.load(), job.stopsAtAccept) << "a callback came after a stop had returned";
      } else {
        ++discarded;
      }
    }
  }
  for (CameraSlot &slot : slots_) EXPECT_EQ(PendingCount(slot.handle.load()), 0);
  // Exact accounting: every operation was made, every accepted job is one
  // or the other.
  EXPECT_EQ(calls, static_cast<uint64_t>(kRounds) * kOpsPerRound * 2 * kThreadsPerCamera);
  EXPECT_EQ(calledBack + discarded, accepted);
  std::printf("stress: %d rounds, %llu calls, %llu jobs accepted, %llu called back, %llu discarded by a stop\n",
              kRounds, static_cast<unsigned long long>(calls), static_cast<unsigned long long>(accepted),
              static_cast<unsigned long long>(calledBack), static_cast<unsigned long long>(discarded));
  EXPECT_GT(calledBack, 0u);
}

}  // namespace
}  // namespace orlo::test
