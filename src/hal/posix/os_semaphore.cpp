// os_semaphore.cpp: the OS layer's counting semaphore on POSIX: a count with
// a maximum under a mutex with a condition variable (sem_t has no maximum).
#include <new>

#include "hal/posix/posix_support.h"

namespace orlo::os {

// Waiters sleep on `released` until count is above zero, then take one unit; a release adds one
// and wakes a waiter. Once created, count changes only under mutex, which keeps it between 0 and
// maximum.
struct Semaphore {
  pthread_mutex_t mutex;
  pthread_cond_t released;
  int32_t count;
  int32_t maximum;
};

Semaphore *SemaphoreCreate(int32_t initialCount, int32_t maximumCount) {
  if (TakeFault(Fault::SemaphoreCreate)) return nullptr;
  if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
    SetLastErrorNumber(EINVAL);
    return nullptr;
  }
  Semaphore *created = new (std::nothrow) Semaphore;
  if (created == nullptr) {
    SetLastErrorNumber(ENOMEM);
    return nullptr;
  }
  created->count = initialCount;
  created->maximum = maximumCount;
  // pthread calls return their error instead of setting errno, so the last error is set by hand.
  if (pthread_mutex_init(&created->mutex, nullptr) != 0) {
    delete created;
    SetLastErrorNumber(EAGAIN);
    return nullptr;
  }
  if (!posix::InitMonotonicCondition(&created->released)) {
    pthread_mutex_destroy(&created->mutex);
    delete created;
    SetLastErrorNumber(EAGAIN);
    return nullptr;
  }
  return created;
}

bool SemaphoreDestroy(Semaphore *semaphore) {
  if (semaphore == nullptr) {
    SetLastErrorNumber(EINVAL);
    return false;
  }
  // No thread may still be waiting here or holding the mutex: POSIX leaves destroying either in
  // use undefined.
  pthread_cond_destroy(&semaphore->released);
  pthread_mutex_destroy(&semaphore->mutex);
  delete semaphore;
  return true;
}

bool SemaphoreRelease(Semaphore *semaphore) {
  if (semaphore == nullptr) {
    SetLastErrorNumber(EINVAL);
    return false;
  }
  posix::ScopedLock lock(&semaphore->mutex);
  // With maximum 100, a release at count 100 leaves it at 100 and fails.
  if (semaphore->count >= semaphore->maximum) {
    SetLastErrorNumber(EOVERFLOW);
    return false;
  }
  ++semaphore->count;
  // One new unit can satisfy one waiter, so waking them all would gain nothing.
  pthread_cond_signal(&semaphore->released);
  return true;
}

WaitResult SemaphoreWait(Semaphore *semaphore, uint32_t timeoutMs) {
  if (TakeFault(Fault::SemaphoreWait)) return WaitResult::Failed;
  if (semaphore == nullptr) {
    SetLastErrorNumber(EINVAL);
    return WaitResult::Failed;
  }
  posix::ScopedLock lock(&semaphore->mutex);
  // The predicate is tested before any sleep, so a zero time-out still succeeds when a unit is
  // free.
  if (!posix::WaitUntil(&semaphore->released, &semaphore->mutex, timeoutMs,
                        [semaphore] { return semaphore->count > 0; })) {
    SetLastErrorNumber(ETIMEDOUT);
    return WaitResult::TimedOut;
  }
  // Still under the lock that saw count above zero, so two waiters cannot take the same unit.
  --semaphore->count;
  return WaitResult::Signalled;
}

}  // namespace orlo::os
