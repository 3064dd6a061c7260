// os_mutex.cpp: the OS layer's mutex on POSIX, a recursive pthread mutex
// (recursive like a Windows mutex) with pthread_mutex_timedlock for time-outs.
#include <new>

#include "hal/posix/posix_support.h"

namespace orlo::os {

struct Mutex {
  pthread_mutex_t mutex;
};

Mutex *MutexCreate() {
  if (TakeFault(Fault::MutexCreate)) return nullptr;
  Mutex *created = new (std::nothrow) Mutex;
  if (created == nullptr) {
    SetLastErrorNumber(ENOMEM);
    return nullptr;
  }
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  const int rc = pthread_mutex_init(&created->mutex, &attributes);
  pthread_mutexattr_destroy(&attributes);
  if (rc != 0) {
    delete created;
    SetLastErrorNumber(static_cast<uint32_t>(rc));
    return nullptr;
  }
  return created;
}

void MutexDestroy(Mutex *mutex) {
  if (mutex == nullptr) return;
  pthread_mutex_destroy(&mutex->mutex);
  delete mutex;
}

// pthread_mutex_timedlock takes a wall-clock deadline; a jump of the wall
// clock during the wait changes its length, which callers tolerate (their
// limits are safety bounds, not schedules).
WaitResult MutexLock(Mutex *mutex, uint32_t timeoutMs) {
  if (mutex == nullptr) {
    SetLastErrorNumber(EINVAL);
    return WaitResult::Failed;
  }
  int rc = 0;
  if (timeoutMs == kInfinite) {
    rc = pthread_mutex_lock(&mutex->mutex);
  } else if (timeoutMs == 0) {
    rc = pthread_mutex_trylock(&mutex->mutex);
  } else {
    const timespec deadline = posix::DeadlineAfter(CLOCK_REALTIME, timeoutMs);
    rc = pthread_mutex_timedlock(&mutex->mutex, &deadline);
  }
  if (rc == 0) return WaitResult::Signalled;
  SetLastErrorNumber(static_cast<uint32_t>(rc));
  return rc == ETIMEDOUT || rc == EBUSY ? WaitResult::TimedOut : WaitResult::Failed;
}

void MutexUnlock(Mutex *mutex) {
  if (mutex != nullptr) pthread_mutex_unlock(&mutex->mutex);
}

}  // namespace orlo::os
