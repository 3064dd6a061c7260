// hal_thread_test.cpp: the exported thread functions: creation, the start
// routine's bookkeeping, termination, clean-up and their messages.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "hal/hal_cells.h"
#include "hal/os.h"
#include "orlo_hal.h"
#include "support/debug_capture.h"

namespace {

using orlo::os::Fault;
using orlo::os::WaitResult;
using orlo::test::DebugCapture;

constexpr uint32_t kBound = 10000;  // ms

// Pins the record's layout at compile time. With 8-byte pointers the fields lie at 0, 8 and 16 and
// the record has 24 bytes; with 4-byte pointers they lie at 0, 4 and 8 and it has 16.
static_assert(offsetof(HAL_ThreadInfo, threadId) == 0);
static_assert(offsetof(HAL_ThreadInfo, threadHandle) == sizeof(void *));
static_assert(offsetof(HAL_ThreadInfo, handleOwned) == 2 * sizeof(void *));
static_assert(sizeof(HAL_ThreadInfo) == 2 * sizeof(void *) + 8);
static_assert(sizeof(HAL_ThreadParam) == 3 * sizeof(void *));

// Marks a reference that HAL_ThreadCreate did not write, as opposed to one it set to null.
HAL_ThreadInfo *Sentinel() { return reinterpret_cast<HAL_ThreadInfo *>(static_cast<uintptr_t>(0x5A5A5A5A)); }

// What a test thread sees and when it may go on.
struct Gate {
  HAL_Condition release = nullptr;  // the thread waits for this
  HAL_Condition entered = nullptr;  // the thread signals this first
  void *argument = nullptr;
  // Atomic because the gated thread writes it and the test thread reads it. The plain argument
  // field relies on the entered signal for its order instead.
  std::atomic<uint32_t> seenId{0};
  // Stays 0 if the thread is terminated at the gate, which tells a forced end from a normal
  // return.
  std::atomic<int> returned{0};
};

// The argument and the id are stored before entered is signalled, so a test that has waited for
// that signal can read both. The final store happens only once release has been signalled.
void ORLO_CALL WaitAtGate(void *raw) {
  Gate *gate = static_cast<Gate *>(raw);
  gate->argument = raw;
  gate->seenId.store(orlo::os::CurrentThreadId());
  HAL_ConditionSignal(gate->entered);
  HAL_ConditionWait(gate->release);
  gate->returned.store(1);
}

// Each test starts a thread through the module, holds it at the gate while it inspects the record,
// then signals release or terminates it. The thread must have ended before TearDown, which
// destroys the conditions it waits on.
class HalThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(HAL_ConditionCreate(&gate_.release), 0u);
    ASSERT_EQ(HAL_ConditionCreate(&gate_.entered), 0u);
  }
  void TearDown() override {
    orlo::os::ClearFaults();
    HAL_ConditionDestroy(&gate_.release);
    HAL_ConditionDestroy(&gate_.entered);
  }

  // A thread waiting at the gate, known to have started.
  HAL_ThreadInfo *StartGated() {
    HAL_ThreadInfo *info = nullptr;
    EXPECT_EQ(HAL_ThreadCreate(WaitAtGate, &gate_, &info), 0u);
    // The wait takes microseconds, so the 10000 ms bound is multiplied by 1000. Without this wait
    // a test could look at the gate before the thread had filled it in.
    EXPECT_EQ(HAL_ConditionTimedWait(gate_.entered, 0, uint64_t{kBound} * 1000), 0u);
    return info;
  }

  // Read through the module's own loader, because the started thread changes the flag while the
  // test looks at it.
  static int32_t Running(HAL_ThreadInfo *info) { return orlo::hal::LoadRunning(info); }

  // Until the OS reports the thread ended (the handle must still be open).
  static bool Ended(HAL_ThreadInfo *info) {
    return orlo::os::ThreadWait(static_cast<orlo::os::Thread *>(info->threadHandle), kBound) == WaitResult::Signalled;
  }

  Gate gate_;
};

TEST_F(HalThreadTest, CreateRunsTheFunctionWithItsArgumentAndFillsTheRecord) {
  HAL_ThreadInfo *info = StartGated();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(gate_.argument, &gate_);
  EXPECT_NE(info->threadId, 0u);
  EXPECT_EQ(info->threadId, gate_.seenId.load());
  EXPECT_NE(info->threadHandle, nullptr);
  EXPECT_EQ(info->handleOwned, 1);
  EXPECT_EQ(Running(info), 1);
  ASSERT_EQ(HAL_ConditionSignal(gate_.release), 0u);
  // The running flag is checked only after the OS reports the end. Right after the release signal
  // the thread may still be on its way out, and the flag could still be 1.
  ASSERT_TRUE(Ended(info));
  EXPECT_EQ(Running(info), 0);
  EXPECT_EQ(gate_.returned.load(), 1);
  EXPECT_EQ(HAL_ThreadCleanup(info, HAL_INFINITE), 0u);
}

TEST_F(HalThreadTest, AThreadWithoutAFunctionEndsAtOnceWithRunningZero) {
  HAL_ThreadInfo *info = nullptr;
  ASSERT_EQ(HAL_ThreadCreate(nullptr, &gate_, &info), 0u);
  ASSERT_NE(info, nullptr);
  ASSERT_TRUE(Ended(info));
  EXPECT_EQ(Running(info), 0);
  EXPECT_EQ(info->handleOwned, 1);
  EXPECT_EQ(HAL_ThreadCleanup(info, 0), 0u);  // nothing to wait for
}

TEST_F(HalThreadTest, CleanupWithTimeoutZeroOnARunningThreadReturns39AndKeepsTheRecord) {
  HAL_ThreadInfo *info = StartGated();
  ASSERT_NE(info, nullptr);
  // A copy of the record, to show that clean-up attempts that time out change neither the id nor
  // the handle.
  const HAL_ThreadInfo before = *info;
  // 39 means the thread was still running when the time ran out. The record stays valid, so the
  // caller can try again, as the last clean-up here does with success.
  EXPECT_EQ(HAL_ThreadCleanup(info, 0), 39u);
  EXPECT_EQ(HAL_ThreadCleanup(info, 1), 39u);
  EXPECT_EQ(info->threadId, before.threadId);
  EXPECT_EQ(info->threadHandle, before.threadHandle);
  EXPECT_EQ(info->handleOwned, 1);
  EXPECT_EQ(Running(info), 1);
  ASSERT_EQ(HAL_ConditionSignal(gate_.release), 0u);
  EXPECT_EQ(HAL_ThreadCleanup(info, kBound), 0u);
  EXPECT_EQ(gate_.returned.load(), 1);
}

TEST_F(HalThreadTest, TerminateThenCleanupOnlyReleasesTheRecord) {
  DebugCapture capture;
  HAL_ThreadInfo *info = StartGated();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(HAL_ThreadTerminate(info), 0u);
  EXPECT_EQ(Running(info), 0);
  // Termination has closed the handle and given up ownership, so the record must not be passed to
  // Ended from here on.
  EXPECT_EQ(info->handleOwned, 0);
  EXPECT_EQ(gate_.returned.load(), 0);
  // A wait would fail (and be reported); clean-up must not wait at all.
  orlo::os::InjectFault(Fault::ThreadWait, 1, 6);
  EXPECT_EQ(HAL_ThreadCleanup(info, 0), 0u);
  EXPECT_TRUE(capture.Messages().empty());
  // The condition the thread was blocked on still works.
  ASSERT_EQ(HAL_ConditionSignal(gate_.release), 0u);
  EXPECT_EQ(HAL_ConditionWait(gate_.release), 0u);
}

TEST_F(HalThreadTest, TerminateOfAnEndedThreadOnlyClosesItsHandle) {
  HAL_ThreadInfo *info = nullptr;
  ASSERT_EQ(HAL_ThreadCreate(nullptr, nullptr, &info), 0u);
  ASSERT_TRUE(Ended(info));
  orlo::os::InjectFault(Fault::ThreadTerminate, 1, 5);  // would turn an attempt into 23
  EXPECT_EQ(HAL_ThreadTerminate(info), 0u);
  EXPECT_EQ(info->handleOwned, 0);
  EXPECT_EQ(HAL_ThreadTerminate(info), 0u);  // nothing left to do
  EXPECT_EQ(HAL_ThreadCleanup(info, 0), 0u);
}

TEST_F(HalThreadTest, RefusedTerminateReturns23AndCleanupStillWaitsForTheThread) {
  HAL_ThreadInfo *info = StartGated();
  ASSERT_NE(info, nullptr);
  orlo::os::InjectFault(Fault::ThreadTerminate, 1, 5);
  // A refused termination must not mark the thread as stopped or give up its handle: the 39 from
  // the next clean-up shows that it still waits for the live thread.
  EXPECT_EQ(HAL_ThreadTerminate(info), 23u);
  EXPECT_EQ(Running(info), 1);
  EXPECT_EQ(info->handleOwned, 1);
  EXPECT_EQ(HAL_ThreadCleanup(info, 0), 39u);
  ASSERT_EQ(HAL_ConditionSignal(gate_.release), 0u);
  EXPECT_EQ(HAL_ThreadCleanup(info, kBound), 0u);
  EXPECT_EQ(gate_.returned.load(), 1);
}

TEST_F(HalThreadTest, FailedCleanupWaitIsReportedAndLeavesTheRecord) {
  DebugCapture capture;
  HAL_ThreadInfo *info = StartGated();
  ASSERT_NE(info, nullptr);
  orlo::os::InjectFault(Fault::ThreadWait, 1, 2);
  // A failed wait returns 0, unlike a time-out, which returns 39. What sets it apart from a
  // finished clean-up is the message and the record, which is still held and needs a second call.
  EXPECT_EQ(HAL_ThreadCleanup(info, HAL_INFINITE), 0u);
  // The system's text is fetched at run time, since its wording depends on the platform and its
  // language.
  const std::string expected = "HAL_ThreadCleanup failed with error 2: " + orlo::os::SystemMessage(2) + "\n";
  EXPECT_EQ(capture.Messages(), std::vector<std::string>{expected});
  EXPECT_EQ(info->handleOwned, 1);
  EXPECT_EQ(Running(info), 1);
  ASSERT_EQ(HAL_ConditionSignal(gate_.release), 0u);
  EXPECT_EQ(HAL_ThreadCleanup(info, kBound), 0u);
}

TEST_F(HalThreadTest, CleanupOfANullRecordReturnsZeroWhateverTheTimeout) {
  for (uint32_t timeout : {0u, 1u, 5000u, HAL_INFINITE}) EXPECT_EQ(HAL_ThreadCleanup(nullptr, timeout), 0u) << timeout;
  EXPECT_EQ(HAL_ThreadTerminate(nullptr), 23u);
}

TEST_F(HalThreadTest, RefusedCreationReturns22WithItsMessage) {
  struct Case {
    const char *name;
    Fault fault;
    // How many allocations succeed before the fault strikes: 0 fails the first one, the info
    // record, and 1 lets that through and fails the second, the start record.
    uint32_t skip;
    // A failed allocation leaves the reference as it was, but by the time the OS refuses the
    // thread the reference has been set to null.
    HAL_ThreadInfo *written;  // what the caller's reference holds afterwards
    const char *message;
  };
  const Case cases[] = {
      {"info record", Fault::Allocation, 0, Sentinel(),
       "HAL_ThreadCreate:HAL_ThreadCreate: either threadParam or threadInfo are set to NULL"},
      {"start record", Fault::Allocation, 1, Sentinel(),
       "HAL_ThreadCreate:HAL_ThreadCreate: either threadParam or threadInfo are set to NULL"},
      {"os thread", Fault::ThreadCreate, 0, nullptr, "HAL_ThreadCreate:HAL_ThreadCreate: CreateThread returned NULL"},
  };
  for (const Case &c : cases) {
    // Made anew for each case, so the comparison below also proves that the case wrote exactly one
    // message.
    DebugCapture capture;
    orlo::os::InjectFault(c.fault, 1, 8, c.skip);
    HAL_ThreadInfo *info = Sentinel();
    EXPECT_EQ(HAL_ThreadCreate(WaitAtGate, &gate_, &info), 22u) << c.name;
    EXPECT_EQ(info, c.written) << c.name;
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{c.message}) << c.name;
    // Keeps a fault that a case did not use up from striking the next one.
    orlo::os::ClearFaults();
  }
  EXPECT_EQ(HAL_ThreadCreate(WaitAtGate, &gate_, nullptr), 22u);
}

void ORLO_CALL CountUp(void *raw) { static_cast<std::atomic<int> *>(raw)->fetch_add(1); }

TEST_F(HalThreadTest, ManyShortThreadsAllEndAndCleanUp) {
  std::atomic<int> count{0};
  std::vector<HAL_ThreadInfo *> infos(32, nullptr);
  // Iterates by reference so that each record pointer lands in the vector for the clean-up loop.
  for (HAL_ThreadInfo *&info : infos) ASSERT_EQ(HAL_ThreadCreate(CountUp, &count, &info), 0u);
  // Each clean-up waits for its thread, so all 32 increments are done before the count is read,
  // and no thread can outlive the local counter.
  for (HAL_ThreadInfo *info : infos) EXPECT_EQ(HAL_ThreadCleanup(info, kBound), 0u);
  EXPECT_EQ(count.load(), 32);
}

}  // namespace
