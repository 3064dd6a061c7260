// posix_support.h: helpers the POSIX side of the OS layer shares: deadlines
// for timed waits, a monotonic condition variable and an unwind-safe lock.
#pragma once

#include <pthread.h>
#include <time.h>

#include <cerrno>
#include <cstdint>

#include "hal/os.h"

namespace orlo::os::posix {

// The absolute time timeoutMs milliseconds after now on the given clock.
inline timespec DeadlineAfter(clockid_t clock, uint32_t timeoutMs) {
  timespec now{};
  clock_gettime(clock, &now);
  const uint64_t nanos = static_cast<uint64_t>(now.tv_nsec) + static_cast<uint64_t>(timeoutMs % 1000u) * 1000000u;
  now.tv_sec += static_cast<time_t>(timeoutMs / 1000u + nanos / 1000000000u);
  now.tv_nsec = static_cast<long>(nanos % 1000000000u);
  return now;
}

// Condition variables of this layer time out on the monotonic clock, so a
// change of the wall clock neither shortens nor stretches a wait.
inline bool InitMonotonicCondition(pthread_cond_t *condition) {
  pthread_condattr_t attributes;
  if (pthread_condattr_init(&attributes) != 0) return false;
  pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
  const int rc = pthread_cond_init(condition, &attributes);
  pthread_condattr_destroy(&attributes);
  return rc == 0;
}

// Holds a pthread mutex for a scope. Being a destructor, the unlock also runs
// when a thread is cancelled inside a condition wait (glibc unwinds cancelled
// threads), so a terminated thread never leaves a layer object locked.
class ScopedLock {
 public:
  explicit ScopedLock(pthread_mutex_t *mutex) : mutex_(mutex) { pthread_mutex_lock(mutex_); }
  ~ScopedLock() { pthread_mutex_unlock(mutex_); }
  ScopedLock(const ScopedLock &) = delete;
  ScopedLock &operator=(const ScopedLock &) = delete;

 private:
  pthread_mutex_t *mutex_;
};

// Frames of this layer that hold a cancellation point (a condition wait, a
// sleep) carry no AddressSanitizer redzones. glibc unwinds a cancelled thread
// without telling ASan, and GCC 12's runtime then trips over the redzones left
// below the first cleanup (a false stack-buffer-overflow in sigaltstack);
// with none left behind, terminating a thread parked in a wait is clean.
#if defined(__SANITIZE_ADDRESS__)
#define ORLO_CANCELLATION_FRAME __attribute__((no_sanitize_address))
#else
#define ORLO_CANCELLATION_FRAME
#endif

// Waits on condition (mutex held) until ready() holds or timeoutMs passes;
// kInfinite waits without limit. Returns whether ready() held at the end.
template <typename Ready>
ORLO_CANCELLATION_FRAME bool WaitUntil(pthread_cond_t *condition, pthread_mutex_t *mutex, uint32_t timeoutMs,
                                       Ready ready) {
  if (timeoutMs == kInfinite) {
    while (!ready()) pthread_cond_wait(condition, mutex);
    return true;
  }
  const timespec deadline = DeadlineAfter(CLOCK_MONOTONIC, timeoutMs);
  while (!ready()) {
    if (pthread_cond_timedwait(condition, mutex, &deadline) == ETIMEDOUT) return ready();
  }
  return true;
}

}  // namespace orlo::os::posix
