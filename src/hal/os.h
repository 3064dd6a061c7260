// os.h: the module's internal OS layer. One small interface with a Win32
// implementation (hal/win32/) and a POSIX one (hal/posix/); the build picks one.
// Nothing outside hal/ touches the OS directly.
#pragma once

#include <cstdint>
#include <string>

#include "hal/thread_safety.h"

namespace orlo::os {

constexpr uint32_t kInfinite = 0xFFFFFFFFu;

enum class WaitResult { Signalled, TimedOut, Failed };

// Unnamed mutex, created not owned. The owner may lock it again (recursive, as
// Windows mutexes are) and must unlock it as often. A wait that times out, is
// abandoned or fails does not hold the mutex.
struct ORLO_CAPABILITY("mutex") Mutex;
Mutex *MutexCreate();
void MutexDestroy(Mutex *mutex);
WaitResult MutexLock(Mutex *mutex, uint32_t timeoutMs);
void MutexUnlock(Mutex *mutex);

// A short pause inside a spin on another core's lock: lets that core finish
// (and a sibling hyper-thread run) instead of stealing the line at once.
inline void SpinPause() {
#if defined(__i386__) || defined(__x86_64__)
  __builtin_ia32_pause();
#endif
}

// Unnamed auto-reset event, created not signalled. A set while nobody waits
// stays pending (at most one) until the next wait.
struct Event;
Event *EventCreate();
bool EventDestroy(Event *event);
bool EventSet(Event *event);
void EventReset(Event *event);
WaitResult EventWait(Event *event, uint32_t timeoutMs);

// Unnamed counting semaphore with an initial and a maximum count. A release
// beyond the maximum fails and changes nothing.
struct Semaphore;
Semaphore *SemaphoreCreate(int32_t initialCount, int32_t maximumCount);
bool SemaphoreDestroy(Semaphore *semaphore);
bool SemaphoreRelease(Semaphore *semaphore);
WaitResult SemaphoreWait(Semaphore *semaphore, uint32_t timeoutMs);

// Threads, started at once with default stack size; threadId receives the
// new thread's id before ThreadCreate returns. ThreadWait reports Signalled
// once the thread has ended. ThreadTerminate ends a running thread and reports
// whether it did (see the platform files for how). ThreadClose releases the
// handle without ending the thread (a thread still running is detached).
struct Thread;
using ThreadEntry = void (*)(void *argument);
Thread *ThreadCreate(ThreadEntry entry, void *argument, uint32_t *threadId);
WaitResult ThreadWait(Thread *thread, uint32_t timeoutMs);
bool ThreadTerminate(Thread *thread);
bool ThreadClose(Thread *thread);
uint32_t CurrentThreadId();

void SleepMs(uint32_t ms);

// Shared libraries, loaded for the process's life (never unloaded). A null
// library when the file cannot be loaded. LibraryOrdinal finds an export by
// ordinal: on Windows the export's ordinal, elsewhere the symbol named
// prefix_N (prefix "vendorcam", ordinal 150: vendorcam_150); null when the
// library lacks it. LibraryFileName is the platform's file name of a library
// named baseName (vendorcam.dll, libvendorcam.so).
struct Library;
Library *LibraryOpen(const char *fileName);
void *LibraryOrdinal(Library *library, const char *prefix, uint32_t ordinal);
std::string LibraryFileName(const char *baseName);

// The debugger output channel: OutputDebugStringA on Windows, standard error
// elsewhere. Tests may install a hook that receives every message instead.
void DebugOutput(const char *text);
using DebugOutputHook = void (*)(const char *text);
void SetDebugOutputHook(DebugOutputHook hook);

// The calling thread's last OS error number and the system's text for one
// (the text is empty when the system has none). Every function of this layer
// that fails leaves its reason as the last error.
uint32_t LastError();
void SetLastErrorNumber(uint32_t error);
std::string SystemMessage(uint32_t error);

// Each platform's own write to the debugger channel, past any hook.
void DebugOutputToSystem(const char *text);

// Test seam: operations that a test can make fail as though the OS (or the
// heap, for Allocation) refused. InjectFault lets `skip` calls of that kind
// pass, then makes the next `count` fail with `error` left as the last error;
// ClearFaults drops every pending fault. Implementations call TakeFault first thing; it is one
// relaxed atomic load when nothing is injected.
enum class Fault : uint32_t {
  Allocation,  // the portability layer's heap cells and records
  MutexCreate,
  EventCreate,
  EventSet,
  EventWait,
  EventDestroy,
  SemaphoreCreate,
  SemaphoreWait,
  ThreadCreate,
  ThreadWait,
  ThreadTerminate,
  Count
};
void InjectFault(Fault fault, uint32_t count, uint32_t error, uint32_t skip = 0);
void ClearFaults();
bool TakeFault(Fault fault);

}  // namespace orlo::os
