// lock.h: the module's plain lock as a capability, so that clang's
// thread-safety analysis checks every field it guards (thread_safety.h).
// The lock is the standard mutex; only the annotations are added.
#pragma once

#include <mutex>

#include "hal/thread_safety.h"

namespace orlo {

class ORLO_CAPABILITY("mutex") Lock {
 public:
  void lock() ORLO_ACQUIRE() { mutex_.lock(); }
  void unlock() ORLO_RELEASE() { mutex_.unlock(); }

 private:
  std::mutex mutex_;
};

// Holds a Lock for the scope.
class ORLO_SCOPED_CAPABILITY LockHold {
 public:
  explicit LockHold(Lock &lock) ORLO_ACQUIRE(lock) : lock_(lock) { lock_.lock(); }
  ~LockHold() ORLO_RELEASE() { lock_.unlock(); }
  LockHold(const LockHold &) = delete;
  LockHold &operator=(const LockHold &) = delete;

 private:
  Lock &lock_;
};

}  // namespace orlo
