// hal_semaphore_test.cpp: the exported semaphore functions and the classes
// Orlo::OrloSemaphore and Orlo::OrloObject.
#include <gtest/gtest.h>

#include <thread>

#include "hal/hal_cells.h"
#include "hal/os.h"
#include "orlo_hal.h"
#include "support/debug_capture.h"

namespace {

using orlo::os::Fault;
using orlo::os::WaitResult;

constexpr uint32_t kBound = 10000;  // ms

// Stands for "not written": a refused creation must leave this value in the caller's variable.
HAL_Semaphore Sentinel() { return reinterpret_cast<HAL_Semaphore>(static_cast<uintptr_t>(0x5A5A5A5A)); }

// Whether one more wait would succeed at once, without blocking the test.
bool CanTake(HAL_Semaphore semaphore) {
  // Polls the OS semaphore directly, since HAL_SemaphoreWait has no time limit and would block on
  // a count of 0. A true result has taken one count, so a test that goes on using the semaphore
  // must signal to give it back. The semaphore must not be null.
  return orlo::os::SemaphoreWait(semaphore->semaphore, 0) == WaitResult::Signalled;
}

// Injected faults are the state shared between tests, so they are cleared here; each test creates
// and destroys its own semaphores.
class HalSemaphoreTest : public ::testing::Test {
 protected:
  void TearDown() override { orlo::os::ClearFaults(); }
};

TEST_F(HalSemaphoreTest, NewSemaphoreAdmitsOneWaitAndTheSecondBlocksUntilASignal) {
  HAL_Semaphore semaphore = nullptr;
  ASSERT_EQ(HAL_SemaphoreCreate(&semaphore), 0u);
  ASSERT_NE(semaphore, nullptr);
  ASSERT_EQ(HAL_SemaphoreWait(semaphore), 0u);

  orlo::os::Event *through = orlo::os::EventCreate();
  ASSERT_NE(through, nullptr);
  // Differs from both 0 and 32, so it shows whether the waiter stored a result.
  HAL_Result second = 99;
  std::thread waiter([&] {
    second = HAL_SemaphoreWait(semaphore);
    orlo::os::EventSet(through);
  });
  EXPECT_EQ(orlo::os::EventWait(through, 50), WaitResult::TimedOut);  // still blocked
  // Signalled from a third thread, which did not do the first wait: a semaphore has no owning
  // thread. The join makes sure the signal was given before the test waits for the result.
  std::thread([&] { EXPECT_EQ(HAL_SemaphoreSignal(semaphore), 0u); }).join();
  EXPECT_EQ(orlo::os::EventWait(through, kBound), WaitResult::Signalled);
  waiter.join();
  EXPECT_EQ(second, 0u);
  EXPECT_EQ(HAL_SemaphoreDestroy(&semaphore), 0u);
  orlo::os::EventDestroy(through);
}

TEST_F(HalSemaphoreTest, SignalBeyondTheMaximumReturnsZeroAndTheCountStaysAtOneHundred) {
  HAL_Semaphore semaphore = nullptr;
  ASSERT_EQ(HAL_SemaphoreCreate(&semaphore), 0u);
  // The count starts at 1, so 99 signals fill it to 100 and the other 51 change nothing, though
  // they also return 0. Exactly 100 waits then succeed, and a further one would block.
  for (int i = 0; i < 150; ++i) ASSERT_EQ(HAL_SemaphoreSignal(semaphore), 0u) << i;
  for (int i = 0; i < 100; ++i) ASSERT_EQ(HAL_SemaphoreWait(semaphore), 0u) << i;
  EXPECT_FALSE(CanTake(semaphore));
  EXPECT_EQ(HAL_SemaphoreDestroy(&semaphore), 0u);
}

TEST_F(HalSemaphoreTest, DestroyNullsTheReferenceAndANullReferenceIsLeftAlone) {
  HAL_Semaphore semaphore = nullptr;
  ASSERT_EQ(HAL_SemaphoreCreate(&semaphore), 0u);
  EXPECT_EQ(HAL_SemaphoreDestroy(&semaphore), 0u);
  EXPECT_EQ(semaphore, nullptr);
  EXPECT_EQ(HAL_SemaphoreDestroy(&semaphore), 0u);  // a second destroy is harmless
  // A null pointer to the reference is refused with 32, whereas a reference that holds null counts
  // as already destroyed and gives 0.
  EXPECT_EQ(HAL_SemaphoreDestroy(nullptr), 32u);
}

TEST_F(HalSemaphoreTest, RefusedCreationReturns32AndWritesNothing) {
  struct Case {
    const char *name;
    Fault fault;
  };
  // Fails first the cell's memory, then the OS semaphore; the caller must not be able to tell the
  // two apart.
  for (Case c : {Case{"cell", Fault::Allocation}, Case{"os", Fault::SemaphoreCreate}}) {
    orlo::os::InjectFault(c.fault, 1, 8);
    HAL_Semaphore semaphore = Sentinel();
    EXPECT_EQ(HAL_SemaphoreCreate(&semaphore), 32u) << c.name;
    EXPECT_EQ(semaphore, Sentinel()) << c.name;
  }
  EXPECT_EQ(HAL_SemaphoreCreate(nullptr), 32u);
}

TEST_F(HalSemaphoreTest, FailedWaitReturns32AndNullIsNeverTouched) {
  HAL_Semaphore semaphore = nullptr;
  ASSERT_EQ(HAL_SemaphoreCreate(&semaphore), 0u);
  orlo::os::InjectFault(Fault::SemaphoreWait, 1, 6);
  EXPECT_EQ(HAL_SemaphoreWait(semaphore), 32u);
  EXPECT_TRUE(CanTake(semaphore));  // the failed wait took nothing
  EXPECT_EQ(HAL_SemaphoreDestroy(&semaphore), 0u);
  EXPECT_EQ(HAL_SemaphoreWait(nullptr), 32u);
  EXPECT_EQ(HAL_SemaphoreSignal(nullptr), 0u);
}

TEST_F(HalSemaphoreTest, OrloSemaphoreIsALockAnyThreadMayRelease) {
  // Declared outside the inner scope so that it outlives the lock and also catches anything the
  // destructor reports.
  orlo::test::DebugCapture capture;
  {
    Orlo::OrloSemaphore lock;
    ASSERT_NE(lock.semaphore, nullptr);
    lock.Wait();
    EXPECT_FALSE(CanTake(lock.semaphore));
    std::thread([&] { lock.Signal(); }).join();
    EXPECT_TRUE(CanTake(lock.semaphore));
    // Gives back the count that the successful CanTake just took.
    lock.Signal();
  }
  EXPECT_TRUE(capture.Messages().empty());
}

TEST_F(HalSemaphoreTest, CopyAssignmentSharesOneOsSemaphore) {
  Orlo::OrloSemaphore first;
  Orlo::OrloSemaphore second;
  // The assignment overwrites this handle. It is saved and put back before the scope ends;
  // otherwise both objects would hold the first semaphore when they are destroyed, and nothing
  // would refer to this one.
  const HAL_Semaphore own = second.semaphore;
  Orlo::OrloSemaphore &assigned = (second = first);
  EXPECT_EQ(&assigned, &second);
  EXPECT_EQ(second.semaphore, first.semaphore);
  first.Wait();  // takes the only count, through the first object
  EXPECT_FALSE(CanTake(second.semaphore));
  second.Signal();  // given back through the second
  EXPECT_TRUE(CanTake(first.semaphore));
  first.Signal();
  second.semaphore = own;  // each object destroys one semaphore again
}

TEST_F(HalSemaphoreTest, OrloObjectAssignmentReturnsThisObject) {
  Orlo::OrloObject a, b;
  EXPECT_EQ(&(a = b), &a);
}

TEST_F(HalSemaphoreTest, FailedCreationIsReportedAndTheObjectStaysHarmless) {
  orlo::test::DebugCapture capture;
  orlo::os::InjectFault(Fault::SemaphoreCreate, 1, 8);
  {
    Orlo::OrloSemaphore broken;
    EXPECT_EQ(broken.semaphore, nullptr);
    EXPECT_EQ(capture.Messages(),
              std::vector<std::string>{"OrloSemaphore::OrloSemaphore() call to HAL_SemaphoreCreate failed\n"});
    capture.Clear();
    // With a null handle the wait gets 32 and is reported, while the signal gets 0 and stays
    // silent, so the two calls together leave exactly one message.
    broken.Wait();
    broken.Signal();
    EXPECT_EQ(capture.Messages(),
              std::vector<std::string>{"OrloSemaphore::OrloSemaphore() call to HAL_SemaphoreWait failed\n"});
    // Emptied so that the check after the scope sees nothing but the destructor's output.
    capture.Clear();
  }
  EXPECT_TRUE(capture.Messages().empty());  // destroying nothing is no failure
}

TEST_F(HalSemaphoreTest, FailedWaitIsReportedAndWaitReturns) {
  orlo::test::DebugCapture capture;
  Orlo::OrloSemaphore lock;
  orlo::os::InjectFault(Fault::SemaphoreWait, 1, 6);
  lock.Wait();
  EXPECT_EQ(capture.Messages(),
            std::vector<std::string>{"OrloSemaphore::OrloSemaphore() call to HAL_SemaphoreWait failed\n"});
  // The failed wait took no count, so Wait returned without holding the lock. CanTake now takes
  // the count, and the Signal below returns it.
  EXPECT_TRUE(CanTake(lock.semaphore));
  lock.Signal();
}

}  // namespace
