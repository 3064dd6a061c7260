// hal_condition_test.cpp: the exported condition functions (auto-reset
// events) with the rounding of their timed wait.
#include <gtest/gtest.h>

#include <thread>

#include "hal/hal_cells.h"
#include "hal/os.h"
#include "orlo_hal.h"

namespace {

using orlo::os::Fault;
using orlo::os::WaitResult;

// In microseconds, the unit HAL_ConditionTimedWait takes, so this is 10 s. It bounds a wait that
// is expected to succeed: a lost signal then ends as a failed expectation instead of hanging the
// run.
constexpr uint64_t kBoundMicroseconds = 10'000'000;

// A non-null value that is compared but not dereferenced. An output that still holds it after a
// refused creation was left alone, which a null start value could not tell apart from one set to
// null.
HAL_Condition Sentinel() { return reinterpret_cast<HAL_Condition>(static_cast<uintptr_t>(0x5A5A5A5A)); }

// Gives each test its own condition, created clear, so no signal carries over from one test to the
// next. A test may leave condition_ signalled, but it must leave it destroyable, because TearDown
// expects the destroy to return 0.
class HalConditionTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(HAL_ConditionCreate(&condition_), 0u); }
  void TearDown() override {
    // Must come before the destroy: an injected fault still pending could otherwise refuse it and
    // fail the test in TearDown.
    orlo::os::ClearFaults();
    EXPECT_EQ(HAL_ConditionDestroy(&condition_), 0u);
  }
  HAL_Condition condition_ = nullptr;
};

TEST_F(HalConditionTest, SignalThenWaitReturnsAtOnceAndASecondWaitBlocks) {
  ASSERT_EQ(HAL_ConditionSignal(condition_), 0u);
  EXPECT_EQ(HAL_ConditionWait(condition_), 0u);

  orlo::os::Event *through = orlo::os::EventCreate();
  ASSERT_NE(through, nullptr);
  // 99 is neither 0 nor 33, the two results expected of a wait, so a value left unwritten shows
  // up.
  HAL_Result second = 99;
  // The second wait has to block, so it runs on its own thread and reports its end through a
  // separate event that the test can wait for with a limit. The plain variable is read only after
  // the join.
  std::thread waiter([&] {
    second = HAL_ConditionWait(condition_);
    orlo::os::EventSet(through);
  });
  EXPECT_EQ(orlo::os::EventWait(through, 50), WaitResult::TimedOut);  // still blocked
  ASSERT_EQ(HAL_ConditionSignal(condition_), 0u);
  EXPECT_EQ(orlo::os::EventWait(through, 10000), WaitResult::Signalled);
  waiter.join();
  EXPECT_EQ(second, 0u);
  orlo::os::EventDestroy(through);
}

TEST_F(HalConditionTest, ResetDropsAPendingSignal) {
  ASSERT_EQ(HAL_ConditionSignal(condition_), 0u);
  EXPECT_EQ(HAL_ConditionReset(condition_), 0u);
  // 2000 us is a 2 ms wait. A time-out gives 33, the same result as a refused wait.
  EXPECT_EQ(HAL_ConditionTimedWait(condition_, 0, 2000), 33u);
  EXPECT_EQ(HAL_ConditionReset(condition_), 0u);  // resetting a clear event is fine
}

TEST_F(HalConditionTest, TimedWaitIsReleasedBySignalFromAnotherThread) {
  // No ordering between the threads is needed. If the signal comes first it stays pending and the
  // wait takes it at once; if the wait comes first the signal releases it.
  std::thread signaller([&] { EXPECT_EQ(HAL_ConditionSignal(condition_), 0u); });
  EXPECT_EQ(HAL_ConditionTimedWait(condition_, 12345, kBoundMicroseconds), 0u);
  signaller.join();
}

struct TimedCase {
  uint64_t microseconds;
  bool signalled;
  HAL_Result expected;
};

TEST_F(HalConditionTest, TimedWaitResultsAroundTheMillisecondBoundary) {
  // 999 us rounds down to 0 ms, so the wait is a mere poll, yet it must still take a pending
  // signal. 1999 us rounds down to 1 ms.
  const TimedCase cases[] = {
      {0, true, 0},    {0, false, 33},    {999, true, 0},    {999, false, 33},
      {1000, true, 0}, {1000, false, 33}, {1999, false, 33}, {5000, false, 33},
  };
  for (const TimedCase &c : cases) {
    if (c.signalled) {
      ASSERT_EQ(HAL_ConditionSignal(condition_), 0u);
    }
    EXPECT_EQ(HAL_ConditionTimedWait(condition_, 0, c.microseconds), c.expected)
        << c.microseconds << " us, signalled " << c.signalled;
    // Also leaves the event clear, so that the next row starts from a known state.
    EXPECT_EQ(HAL_ConditionTimedWait(condition_, 0, 0), 33u) << "the wait consumed the signal";
  }
}

// Checks the arithmetic alone, without waiting, so that limits of weeks and more can be covered.
TEST(HalConditionTimeout, MicrosecondsBecomeMillisecondsAndLongWaitsGoInSlices) {
  struct Case {
    uint64_t microseconds;
    uint64_t milliseconds;
    uint32_t firstSlice;
  };
  constexpr uint32_t kLongest = 0xFFFFFFFEu;  // the longest finite OS wait
  const Case cases[] = {
      {0, 0, 0},
      {999, 0, 0},
      {1000, 1, 1},
      {1999, 1, 1},
      {0xFFFFFFFEull * 1000, 0xFFFFFFFEull, kLongest},
      {0xFFFFFFFFull * 1000 + 999, 0xFFFFFFFFull, kLongest},  // waited as no limit, never sliced
      {0x100000000ull * 1000, 0x100000000ull, kLongest},      // no wrap to 0
      {(0x100000000ull + 5) * 1000 + 1, 0x100000005ull, kLongest},
      {0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFFull / 1000, kLongest},
  };
  // Traced for the row with 2^32 + 5 ms: dividing by 1000 drops the extra microsecond and gives
  // 0x100000005. Cut to 32 bits that would be a 5 ms wait; the first slice must be 0xFFFFFFFE
  // instead.
  for (const Case &c : cases) {
    EXPECT_EQ(orlo::hal::ConditionTimeoutMs(c.microseconds), c.milliseconds) << c.microseconds;
    EXPECT_EQ(orlo::hal::ConditionSliceMs(c.milliseconds), c.firstSlice) << c.microseconds;
  }
}

// Long time-outs wait: none of them returns "timed out" at once, and a signal
// still ends each of them with 0. Short ones time out as before.
TEST_F(HalConditionTest, LongTimeOutsWaitUntilSignalled) {
  struct Case {
    const char *name;
    uint64_t microseconds;
    bool waits;
  };
  const Case cases[] = {
      {"0 ms", 0, false},
      {"1 ms", 1000, false},
      {"2^32-1 ms", 0xFFFFFFFFull * 1000, true},
      {"2^32 ms", 0x100000000ull * 1000, true},
      {"2^32+1 ms", 0x100000001ull * 1000, true},
      {"largest", 0xFFFFFFFFFFFFFFFFull, true},
  };
  for (const Case &c : cases) {
    orlo::os::Event *ended = orlo::os::EventCreate();
    ASSERT_NE(ended, nullptr);
    HAL_Result result = 99;
    std::thread waiter([&] {
      result = HAL_ConditionTimedWait(condition_, 0, c.microseconds);
      orlo::os::EventSet(ended);
    });
    if (c.waits) {
      // 100 ms without an end is enough to catch a limit cut to 32 bits: 2^32 ms would become 0
      // and 2^32+1 ms would become 1, and both would end well within it.
      EXPECT_EQ(orlo::os::EventWait(ended, 100), WaitResult::TimedOut) << c.name << " returned at once";
      ASSERT_EQ(HAL_ConditionSignal(condition_), 0u);
    }
    EXPECT_EQ(orlo::os::EventWait(ended, 10000), WaitResult::Signalled) << c.name;
    waiter.join();
    EXPECT_EQ(result, c.waits ? 0u : 33u) << c.name;
    orlo::os::EventDestroy(ended);
    // If a wait ended before its signal, that signal would still be pending and would release the
    // next case's wait.
    HAL_ConditionReset(condition_);
  }
}

TEST_F(HalConditionTest, RefusedOperationsReturn33) {
  ASSERT_EQ(HAL_ConditionSignal(condition_), 0u);
  // The count of 2 covers the next two event waits, one untimed and one timed; the third wait goes
  // through and finds the signal neither of them consumed.
  orlo::os::InjectFault(Fault::EventWait, 2, 6);
  EXPECT_EQ(HAL_ConditionWait(condition_), 33u);
  EXPECT_EQ(HAL_ConditionTimedWait(condition_, 0, 1000), 33u);
  EXPECT_EQ(HAL_ConditionWait(condition_), 0u);  // the signal was still pending
  orlo::os::InjectFault(Fault::EventSet, 1, 6);
  EXPECT_EQ(HAL_ConditionSignal(condition_), 33u);
  // A poll that times out shows that the refused signal did not set the event.
  EXPECT_EQ(HAL_ConditionTimedWait(condition_, 0, 0), 33u);
}

TEST_F(HalConditionTest, RefusedDestroyLeavesTheReferenceAndTheCondition) {
  // Kept to show that a refused destroy does not null the reference. The condition must also still
  // work, since TearDown destroys it for real.
  HAL_Condition original = condition_;
  orlo::os::InjectFault(Fault::EventDestroy, 1, 6);
  EXPECT_EQ(HAL_ConditionDestroy(&condition_), 33u);
  EXPECT_EQ(condition_, original);
  ASSERT_EQ(HAL_ConditionSignal(condition_), 0u);
  EXPECT_EQ(HAL_ConditionWait(condition_), 0u);
}

TEST_F(HalConditionTest, DestroyNullsTheReference) {
  HAL_Condition other = nullptr;
  ASSERT_EQ(HAL_ConditionCreate(&other), 0u);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(HAL_ConditionDestroy(&other), 0u);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(HAL_ConditionDestroy(&other), 0u);  // a second destroy is harmless
}

// Runs without the fixture because no condition ever comes into being, so it has to clear the
// faults itself.
TEST(HalConditionBadInput, RefusedCreationAndNullReferences) {
  struct Case {
    const char *name;
    Fault fault;
  };
  // Creation can fail at the cell's memory or at the OS event. Both must give 32 and leave the
  // caller's reference as it was.
  for (Case c : {Case{"cell", Fault::Allocation}, Case{"os", Fault::EventCreate}}) {
    orlo::os::InjectFault(c.fault, 1, 8);
    HAL_Condition condition = Sentinel();
    EXPECT_EQ(HAL_ConditionCreate(&condition), 32u) << c.name;
    EXPECT_EQ(condition, Sentinel()) << c.name;
  }
  orlo::os::ClearFaults();
  EXPECT_EQ(HAL_ConditionCreate(nullptr), 32u);
  EXPECT_EQ(HAL_ConditionWait(nullptr), 33u);
  EXPECT_EQ(HAL_ConditionTimedWait(nullptr, 0, 1000), 33u);
  EXPECT_EQ(HAL_ConditionSignal(nullptr), 33u);
  // Resetting null counts as success, unlike waiting on it or signalling it, which return 33.
  EXPECT_EQ(HAL_ConditionReset(nullptr), 0u);
  EXPECT_EQ(HAL_ConditionDestroy(nullptr), 33u);
}

}  // namespace
