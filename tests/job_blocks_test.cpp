// job_blocks_test.cpp: the memory of jobs. A freed job's block is handed out
// again, so a new job must carry nothing of the one before; blocks come back
// from several threads at once while queueing threads take them, and no block
// may be handed out twice; the unload's release leaves the allocator usable.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "acquisition/job_queue.h"

namespace orlo {
namespace {

void ORLO_CALL FirstCallback(void *, uint32_t, Orlo_Result, uint32_t) {}

TEST(JobBlocksTest, AJobMadeFromAFreedBlockCarriesOnlyItsOwnFields) {
  int payloadA = 0, payloadB = 0, userA = 0, userB = 0;
  FrameJob *ran = NewFrameJob(kFrameJob, &payloadA, FirstCallback, 7, &userA, 11);
  ASSERT_NE(ran, nullptr);
  // What the worker leaves in a job it has run and whose node it unlinked.
  ran->result = Orlo_ErrFrameFailed;
  ran->callbackFlags = 1;
  ran->jobThreadId = 0;
  NodeOf(ran)->next = NodeOf(ran);
  FreeJob(ran);

  // Every block freed so far is spare, so these come from spare blocks.
  std::vector<FrameJob *> jobs;
  for (int i = 0; i < 4; ++i) {
    FrameJob *job = NewFrameJob(kSettingsJob, &payloadB, nullptr, 3, &userB, 5);
    ASSERT_NE(job, nullptr);
    jobs.push_back(job);
  }
  // The freed block is handed out again (else this test would show nothing).
  EXPECT_NE(std::find(jobs.begin(), jobs.end(), ran), jobs.end());
  for (FrameJob *job : jobs) {
    EXPECT_EQ(job->kind, uint32_t{kSettingsJob});
    EXPECT_EQ(job->jobThreadId, 0xFFFFFFFFu);
    EXPECT_EQ(job->callback, nullptr);
    EXPECT_EQ(job->callbackFlags, 3u);
    EXPECT_EQ(job->userPtr, &userB);
    EXPECT_EQ(job->userData, 5u);
    EXPECT_EQ(job->result, 0u);
    EXPECT_EQ(job->payloadSize, kSettingsJobPayloadSize);
    EXPECT_EQ(job->payload, &payloadB);
    EXPECT_EQ(NodeOf(job)->next, nullptr);
    EXPECT_EQ(NodeOf(job)->job, nullptr);
  }
  for (FrameJob *job : jobs) FreeJob(job);
}

// Two queueing threads (two cameras) take blocks while two workers give them
// back: a block handed out while it is still live anywhere is a lost job.
TEST(JobBlocksTest, BlocksGivenBackFromManyThreadsAreNeverHandedOutTwice) {
  constexpr int kTakers = 2;
  constexpr int kGivers = 2;
  constexpr int kJobsPerTaker = 20000;
  std::mutex liveLock;
  std::set<FrameJob *> live;
  std::atomic<bool> duplicate{false};
  std::atomic<int> takersDone{0};
  std::atomic<bool> go{false};

  // Each taker hands its jobs to one giver through a small locked queue.
  struct Channel {
    std::mutex lock;
    std::vector<FrameJob *> jobs;
  };
  Channel channels[kGivers];

  std::vector<std::thread> threads;
  for (int t = 0; t < kTakers; ++t) {
    threads.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      for (int i = 0; i < kJobsPerTaker; ++i) {
        FrameJob *job = NewFrameJob(kFrameJob, nullptr, nullptr, 0, nullptr, static_cast<uint32_t>(i));
        if (job == nullptr) continue;
        {
          std::lock_guard<std::mutex> guard(liveLock);
          if (!live.insert(job).second) duplicate.store(true);
        }
        Channel &channel = channels[t % kGivers];
        std::lock_guard<std::mutex> guard(channel.lock);
        channel.jobs.push_back(job);
      }
      takersDone.fetch_add(1);
    });
  }
  for (int g = 0; g < kGivers; ++g) {
    threads.emplace_back([&, g] {
      while (!go.load()) std::this_thread::yield();
      for (;;) {
        const bool last = takersDone.load() == kTakers;
        std::vector<FrameJob *> batch;
        {
          std::lock_guard<std::mutex> guard(channels[g].lock);
          batch.swap(channels[g].jobs);
        }
        for (FrameJob *job : batch) {
          {
            std::lock_guard<std::mutex> guard(liveLock);
            live.erase(job);
          }
          FreeJob(job);
        }
        if (last && batch.empty()) return;
        if (batch.empty()) std::this_thread::yield();
      }
    });
  }
  go.store(true);
  for (std::thread &thread : threads) thread.join();
  EXPECT_FALSE(duplicate.load());
  EXPECT_TRUE(live.empty());
}

TEST(JobBlocksTest, AfterTheSpareBlocksAreReleasedJobsAreStillMade) {
  FreeJob(NewFrameJob(kFrameJob, nullptr, nullptr, 0, nullptr, 0));
  ReleaseSpareJobBlocks();
  FrameJob *job = NewFrameJob(kFrameJob, nullptr, nullptr, 0, nullptr, 9);
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->userData, 9u);
  EXPECT_EQ(job->payloadSize, kFrameJobPayloadSize);
  FreeJob(job);
  ReleaseSpareJobBlocks();
}

}  // namespace
}  // namespace orlo
