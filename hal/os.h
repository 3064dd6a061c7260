// os.h: the module's internal OS layer. One small interface with a Win32
// implementation (hal/win32/) and a POSIX one (hal/posix/); the build picks one.
// Nothing outside hal/ (and the vendor loader) touches the OS directly.
#pragma once

#include <cstdint>
#include <string>

namespace orlo::os {

constexpr uint32_t kInfinite = 0xFFFFFFFFu;

enum class WaitResult { Signalled, TimedOut, Failed };

// Unnamed mutex, created not owned. A wait that times out, is abandoned or
// fails does not hold the mutex.
struct Mutex;
Mutex *MutexCreate();
void MutexDestroy(Mutex *mutex);
WaitResult MutexLock(Mutex *mutex, uint32_t timeoutMs);
void MutexUnlock(Mutex *mutex);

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

// Threads, started at once with default stack size. ThreadWait reports
// Signalled once the thread has ended. ThreadClose releases the handle without
// ending the thread (a thread still running is detached).
struct Thread;
using ThreadEntry = void (*)(void *argument);
Thread *ThreadCreate(ThreadEntry entry, void *argument, uint32_t *threadId);
WaitResult ThreadWait(Thread *thread, uint32_t timeoutMs);
bool ThreadTerminate(Thread *thread);
bool ThreadClose(Thread *thread);
uint32_t CurrentThreadId();

void SleepMs(uint32_t ms);

// The debugger output channel: OutputDebugStringA on Windows, standard error
// elsewhere. Tests may install a hook that receives every message instead.
void DebugOutput(const char *text);
using DebugOutputHook = void (*)(const char *text);
void SetDebugOutputHook(DebugOutputHook hook);

// The calling thread's last OS error number and the system's text for one.
uint32_t LastError();
std::string SystemMessage(uint32_t error);

}  // namespace orlo::os
