// sim_os.h: the few OS services the simulator needs: its one state lock with
// one condition, sleeping and the calling thread's id.
#pragma once

#include <cstdint>

namespace simcam {

void LockState();
void UnlockState();
// Waits on the state condition with the lock held; the lock is released while
// waiting and held again on return. Returns after a notification, a spurious
// wake-up or timeoutMs.
void WaitState(uint32_t timeoutMs);
void NotifyState();

void SleepMs(uint32_t milliseconds);
// A monotonic clock in milliseconds.
uint64_t NowMs();
uint32_t CurrentThreadId();

// Holds the state lock for a scope; may be released and taken again inside.
class StateLock {
 public:
  StateLock() { Lock(); }
  ~StateLock() { Unlock(); }
  StateLock(const StateLock &) = delete;
  StateLock &operator=(const StateLock &) = delete;
  void Lock() {
    if (!held_) LockState();
    held_ = true;
  }
  void Unlock() {
    if (held_) UnlockState();
    held_ = false;
  }
  bool Held() const { return held_; }

 private:
  bool held_ = false;
};

}  // namespace simcam
