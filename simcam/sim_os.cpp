// sim_os.cpp: the simulator's lock, condition, sleeps, clocks, thread id and
// standard error on Win32 and POSIX. Both objects are statically initialised,
// so no call order at start-up or shut-down matters.
#include "sim_os.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
#include <cerrno>
#endif

#include <cstdio>

namespace simcam {

#if defined(_WIN32)

namespace {
SRWLOCK gLock = SRWLOCK_INIT;
CONDITION_VARIABLE gCondition = CONDITION_VARIABLE_INIT;
}  // namespace

void LockState() { AcquireSRWLockExclusive(&gLock); }
void UnlockState() { ReleaseSRWLockExclusive(&gLock); }
void WaitState(uint32_t timeoutMs) { SleepConditionVariableSRW(&gCondition, &gLock, timeoutMs, 0); }
void NotifyState() { WakeAllConditionVariable(&gCondition); }
void SleepMs(uint32_t milliseconds) { Sleep(milliseconds); }
uint32_t CurrentThreadId() { return GetCurrentThreadId(); }
uint64_t NowMs() { return GetTickCount64(); }

void SleepUs(uint32_t microseconds) { Sleep((microseconds + 999) / 1000); }

uint64_t NowUs() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  const uint64_t ticks = static_cast<uint64_t>(now.QuadPart), hz = static_cast<uint64_t>(frequency.QuadPart);
  return ticks / hz * 1000000u + ticks % hz * 1000000u / hz;
}

#else

namespace {
pthread_mutex_t gLock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t gCondition = PTHREAD_COND_INITIALIZER;

timespec Deadline(uint32_t timeoutMs) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  uint64_t ns = static_cast<uint64_t>(now.tv_nsec) + static_cast<uint64_t>(timeoutMs % 1000) * 1000000u;
  now.tv_sec += static_cast<time_t>(timeoutMs / 1000 + ns / 1000000000u);
  now.tv_nsec = static_cast<long>(ns % 1000000000u);
  return now;
}
}  // namespace

void LockState() { pthread_mutex_lock(&gLock); }
void UnlockState() { pthread_mutex_unlock(&gLock); }
void WaitState(uint32_t timeoutMs) {
  timespec deadline = Deadline(timeoutMs);
  pthread_cond_timedwait(&gCondition, &gLock, &deadline);
}
void NotifyState() { pthread_cond_broadcast(&gCondition); }

void SleepMs(uint32_t milliseconds) {
  timespec left{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

void SleepUs(uint32_t microseconds) {
  timespec left{static_cast<time_t>(microseconds / 1000000), static_cast<long>(microseconds % 1000000) * 1000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

uint32_t CurrentThreadId() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

uint64_t NowMs() { return NowUs() / 1000u; }

uint64_t NowUs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

#endif

// The C runtime's stderr rather than the OS handle, so that a host that
// redirects it (a test capturing the output) sees the text too.
void WriteStderr(const char *text) {
  std::fputs(text, stderr);
  std::fflush(stderr);
}

}  // namespace simcam
