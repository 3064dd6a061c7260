// hal_os_test.cpp: conformance of the internal OS layer (hal/os.h) on the
// platform of the build: mutex time-outs, event and semaphore semantics,
// threads, the debugger hook and the fault seam.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "hal/os.h"
#include "support/debug_capture.h"

namespace orlo::os {
namespace {

// Checks the OS layer's contract directly, without the exported functions on top. Blocking
// behaviour is observed from a second thread: results go into locals that start with a value the
// test does not expect, and are read only after a join or a completed wait. Waits that should time
// out are short or zero, while those that should succeed get a generous bound, so a broken
// primitive fails the test instead of hanging it. Thread tests share a probe on the test's stack,
// so the thread must have finished with it before the test returns.
constexpr uint32_t kBound = 10000;  // every wait that must succeed, in ms

class OsTest : public ::testing::Test {
 protected:
  // A fault that a failed test armed but did not use up would otherwise hit calls in the next
  // test.
  void TearDown() override { ClearFaults(); }
};

TEST_F(OsTest, MutexLockedElsewhereTimesOutThenAdmits) {
  Mutex *mutex = MutexCreate();
  ASSERT_NE(mutex, nullptr);
  ASSERT_EQ(MutexLock(mutex, kInfinite), WaitResult::Signalled);
  WaitResult immediate = WaitResult::Signalled, timed = WaitResult::Signalled;
  // The attempts need another thread, since the owner's own lock would succeed. Joining in the
  // same statement makes both results ready to read.
  std::thread([&] {
    immediate = MutexLock(mutex, 0);
    timed = MutexLock(mutex, 20);
  }).join();
  EXPECT_EQ(immediate, WaitResult::TimedOut);
  EXPECT_EQ(timed, WaitResult::TimedOut);
  MutexUnlock(mutex);
  WaitResult after = WaitResult::Failed;
  std::thread([&] {
    after = MutexLock(mutex, kBound);
    // The thread that got the mutex must give it back itself, before it ends, so that the mutex is
    // free when it is destroyed.
    if (after == WaitResult::Signalled) MutexUnlock(mutex);
  }).join();
  EXPECT_EQ(after, WaitResult::Signalled);
  MutexDestroy(mutex);
}

TEST_F(OsTest, MutexOwnerMayLockAgainAndMustUnlockAsOften) {
  Mutex *mutex = MutexCreate();
  ASSERT_NE(mutex, nullptr);
  ASSERT_EQ(MutexLock(mutex, 0), WaitResult::Signalled);
  ASSERT_EQ(MutexLock(mutex, 0), WaitResult::Signalled);
  // Two locks less one unlock leaves one hold, so the other thread must still be refused; only the
  // second unlock frees the mutex.
  MutexUnlock(mutex);
  WaitResult whileHeld = WaitResult::Signalled;
  std::thread([&] { whileHeld = MutexLock(mutex, 0); }).join();
  EXPECT_EQ(whileHeld, WaitResult::TimedOut);
  MutexUnlock(mutex);
  WaitResult released = WaitResult::Failed;
  std::thread([&] {
    released = MutexLock(mutex, 0);
    if (released == WaitResult::Signalled) MutexUnlock(mutex);
  }).join();
  EXPECT_EQ(released, WaitResult::Signalled);
  MutexDestroy(mutex);
}

TEST_F(OsTest, EventIsAutoResetWithOnePendingSignal) {
  Event *event = EventCreate();
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(EventWait(event, 0), WaitResult::TimedOut);  // created not signalled
  ASSERT_TRUE(EventSet(event));
  ASSERT_TRUE(EventSet(event));  // a second set while one is pending adds nothing
  EXPECT_EQ(EventWait(event, 0), WaitResult::Signalled);
  EXPECT_EQ(EventWait(event, 0), WaitResult::TimedOut);
  ASSERT_TRUE(EventSet(event));
  EventReset(event);
  EXPECT_EQ(EventWait(event, 1), WaitResult::TimedOut);
  EXPECT_TRUE(EventDestroy(event));
}

TEST_F(OsTest, EventSetReleasesAWaiterOnAnotherThread) {
  Event *event = EventCreate();
  ASSERT_NE(event, nullptr);
  WaitResult waited = WaitResult::Failed;
  // No start signal is needed: if the set comes before the wait, the event stays signalled until
  // the waiter takes it.
  std::thread waiter([&] { waited = EventWait(event, kBound); });
  ASSERT_TRUE(EventSet(event));
  waiter.join();
  EXPECT_EQ(waited, WaitResult::Signalled);
  EXPECT_EQ(EventWait(event, 0), WaitResult::TimedOut);  // the waiter consumed it
  EXPECT_TRUE(EventDestroy(event));
}

TEST_F(OsTest, SemaphoreKeepsItsMaximum) {
  Semaphore *semaphore = SemaphoreCreate(1, 100);
  ASSERT_NE(semaphore, nullptr);
  // Starting from 1, the 99 releases for i = 1 to 99 bring the count to exactly 100, so the next
  // one must be refused. The 100 zero waits afterwards prove that the refused release added
  // nothing.
  for (int i = 1; i < 100; ++i) ASSERT_TRUE(SemaphoreRelease(semaphore)) << i;
  EXPECT_FALSE(SemaphoreRelease(semaphore));  // at 100 already
  for (int i = 0; i < 100; ++i) ASSERT_EQ(SemaphoreWait(semaphore, 0), WaitResult::Signalled) << i;
  EXPECT_EQ(SemaphoreWait(semaphore, 0), WaitResult::TimedOut);
  EXPECT_TRUE(SemaphoreDestroy(semaphore));
}

TEST_F(OsTest, SemaphoreRefusesImpossibleCounts) {
  struct Case {
    int32_t initial, maximum;
  };
  // The cases are an initial count above the maximum, a maximum of zero, a negative initial count
  // and a negative maximum.
  for (Case c : {Case{2, 1}, Case{0, 0}, Case{-1, 5}, Case{1, -1}}) {
    Semaphore *semaphore = SemaphoreCreate(c.initial, c.maximum);
    EXPECT_EQ(semaphore, nullptr) << c.initial << "/" << c.maximum;
    if (semaphore != nullptr) SemaphoreDestroy(semaphore);
  }
}

TEST_F(OsTest, SemaphoreReleaseWakesAWaiterOnAnotherThread) {
  Semaphore *semaphore = SemaphoreCreate(0, 1);
  ASSERT_NE(semaphore, nullptr);
  WaitResult waited = WaitResult::Failed;
  std::thread waiter([&] { waited = SemaphoreWait(semaphore, kBound); });
  ASSERT_TRUE(SemaphoreRelease(semaphore));
  waiter.join();
  EXPECT_EQ(waited, WaitResult::Signalled);
  EXPECT_EQ(SemaphoreWait(semaphore, 1), WaitResult::TimedOut);
  EXPECT_TRUE(SemaphoreDestroy(semaphore));
}

// Shared between a test and its thread. The last two fields are atomic because both sides touch
// them; the events belong to the test, which destroys them after the thread is done.
struct ThreadProbe {
  Event *release = nullptr;
  Event *entered = nullptr;  // set once the thread is about to wait
  std::atomic<uint32_t> seenId{0};
  std::atomic<int> finished{0};
};

// The id is stored before the thread announces itself, and finished is set only after the wait
// returns. A finished value of 0 therefore means the thread never got past its wait.
void BlockUntilReleased(void *raw) {
  ThreadProbe *probe = static_cast<ThreadProbe *>(raw);
  probe->seenId.store(CurrentThreadId());
  if (probe->entered != nullptr) EventSet(probe->entered);
  EventWait(probe->release, kInfinite);
  probe->finished.store(1);
}

TEST_F(OsTest, ThreadReportsItsIdAndEndsWhenItsEntryReturns) {
  ThreadProbe probe;
  probe.release = EventCreate();
  ASSERT_NE(probe.release, nullptr);
  uint32_t id = 0;
  Thread *thread = ThreadCreate(BlockUntilReleased, &probe, &id);
  ASSERT_NE(thread, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_NE(id, CurrentThreadId());
  // Nobody has set the release event yet, so the thread cannot have ended, whether or not it has
  // reached its wait.
  EXPECT_EQ(ThreadWait(thread, 0), WaitResult::TimedOut);
  ASSERT_TRUE(EventSet(probe.release));
  // The thread's end must be awaited before the probe is read, or seenId and finished could still
  // hold their initial zeros.
  ASSERT_EQ(ThreadWait(thread, kBound), WaitResult::Signalled);
  EXPECT_EQ(probe.seenId.load(), id);
  EXPECT_EQ(probe.finished.load(), 1);
  EXPECT_TRUE(ThreadClose(thread));
  EventDestroy(probe.release);
}

TEST_F(OsTest, TerminateEndsABlockedThreadAndLeavesItsObjectsUsable) {
  ThreadProbe probe;
  probe.release = EventCreate();
  probe.entered = EventCreate();
  ASSERT_NE(probe.release, nullptr);
  ASSERT_NE(probe.entered, nullptr);
  uint32_t id = 0;
  Thread *thread = ThreadCreate(BlockUntilReleased, &probe, &id);
  ASSERT_NE(thread, nullptr);
  // Terminating a thread still starting up (inside the runtime, holding its
  // locks) is unsafe on Windows; callers terminate threads parked in a wait.
  ASSERT_EQ(EventWait(probe.entered, kBound), WaitResult::Signalled);
  EXPECT_TRUE(ThreadTerminate(thread));
  EXPECT_EQ(ThreadWait(thread, kBound), WaitResult::Signalled);
  // Still 0, so the thread was ended inside its wait and did not return from it.
  EXPECT_EQ(probe.finished.load(), 0);
  // The event the thread was waiting on is neither locked nor consumed.
  ASSERT_TRUE(EventSet(probe.release));
  EXPECT_EQ(EventWait(probe.release, kBound), WaitResult::Signalled);
  EXPECT_TRUE(ThreadClose(thread));
  EventDestroy(probe.entered);
  EventDestroy(probe.release);
}

TEST_F(OsTest, ClosingARunningThreadDetachesIt) {
  ThreadProbe probe;
  probe.release = EventCreate();
  Event *done = EventCreate();
  ASSERT_NE(probe.release, nullptr);
  ASSERT_NE(done, nullptr);
  // Once the thread is closed there is no handle left to wait on, so the thread sets a second
  // event as its last step. The context and probe live on the stack, which makes waiting for that
  // event necessary before the test returns.
  struct Context {
    ThreadProbe *probe;
    Event *done;
  } context{&probe, done};
  Thread *thread = ThreadCreate(
      [](void *raw) {
        Context *c = static_cast<Context *>(raw);
        BlockUntilReleased(c->probe);
        EventSet(c->done);
      },
      &context, nullptr);
  ASSERT_NE(thread, nullptr);
  EXPECT_TRUE(ThreadClose(thread));
  ASSERT_TRUE(EventSet(probe.release));
  EXPECT_EQ(EventWait(done, kBound), WaitResult::Signalled);
  EXPECT_EQ(probe.finished.load(), 1);
  EventDestroy(done);
  EventDestroy(probe.release);
}

TEST_F(OsTest, InjectedFaultsFailTheChosenCallsWithTheirError) {
  // One call is to fail with error 5 after one call is let through: the first create succeeds, the
  // second fails and the third succeeds again.
  InjectFault(Fault::MutexCreate, 1, 5, /*skip=*/1);
  Mutex *first = MutexCreate();
  EXPECT_NE(first, nullptr);  // skipped
  // Clearing the error number first proves that the 5 read below was set by the refused create.
  SetLastErrorNumber(0);
  EXPECT_EQ(MutexCreate(), nullptr);
  EXPECT_EQ(LastError(), 5u);
  Mutex *third = MutexCreate();
  EXPECT_NE(third, nullptr);  // the fault was used up
  MutexDestroy(first);
  MutexDestroy(third);

  InjectFault(Fault::EventWait, 2, 6);
  Event *event = EventCreate();
  ASSERT_NE(event, nullptr);
  ASSERT_TRUE(EventSet(event));
  // The two refused waits must not consume the pending signal, which the third wait then takes.
  EXPECT_EQ(EventWait(event, 0), WaitResult::Failed);
  EXPECT_EQ(EventWait(event, 0), WaitResult::Failed);
  EXPECT_EQ(EventWait(event, 0), WaitResult::Signalled);
  InjectFault(Fault::EventDestroy, 1, 6);
  EXPECT_FALSE(EventDestroy(event));
  ASSERT_TRUE(EventSet(event));  // a refused destroy leaves the event working
  EXPECT_EQ(EventWait(event, 0), WaitResult::Signalled);
  EXPECT_TRUE(EventDestroy(event));
}

TEST_F(OsTest, SystemMessageHasTextForAKnownError) {
  // 2 is "file not found" on both systems.
  EXPECT_FALSE(SystemMessage(2).empty());
}

TEST_F(OsTest, DebugOutputGoesToTheHookWhileOneIsSet) {
  {
    // The inner scope ends the capture, so its hook is gone before the next one is installed.
    test::DebugCapture capture;
    DebugOutput("first");
    DebugOutput("second\n");
    DebugOutput(nullptr);
    // Text arrives unchanged, with no newline added to the first message, and the null call leaves
    // no entry.
    EXPECT_EQ(capture.Messages(), (std::vector<std::string>{"first", "second\n"}));
  }
  test::DebugCapture later;
  EXPECT_TRUE(later.Messages().empty());
}

}  // namespace
}  // namespace orlo::os
