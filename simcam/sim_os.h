// sim_os.h: the few OS services the simulator needs: its one state lock with
// one condition, sleeping, a monotonic clock, the calling thread's id and
// writing a line to standard error.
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
// Sleeps about microseconds (at least that long; Windows rounds up to whole
// milliseconds), for the frame clock of the real-time cameras.
void SleepUs(uint32_t microseconds);
// A monotonic clock in milliseconds.
uint64_t NowMs();
// The same clock in microseconds, fine enough to schedule frames by.
uint64_t NowUs();
uint32_t CurrentThreadId();
// Writes text to the process's standard error at once (unbuffered).
void WriteStderr(const char *text);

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
