// os_thread.cpp: the OS layer's threads on POSIX. A thread handle is a heap
// record shared by the creator and the thread: the pthread, a `finished` flag
// under its own mutex and condition variable (so waits can time out), and a
// count of the two owners; whichever lets go last frees it.
//
// Termination uses deferred cancellation only: pthread_cancel takes effect at
// the next cancellation point of the thread (a condition wait, a sleep, a
// write), where glibc unwinds the thread's stack, running destructors on the
// way (the layer's own locks are released by them). A thread that reaches no
// cancellation point within kTerminateWaitMs is reported as not terminated.
// Asynchronous cancellation, which would stop a thread anywhere (inside malloc,
// holding any lock), is never used.
#include <sys/syscall.h>
#include <unistd.h>

#include <new>

#include "hal/posix/posix_support.h"

namespace orlo::os {

namespace {
constexpr uint32_t kTerminateWaitMs = 5000;
}

struct Thread {
  pthread_t thread;
  pthread_mutex_t mutex;
  pthread_cond_t changed;
  ThreadEntry entry;
  void *argument;
  uint32_t threadId;  // written by the new thread before `started`
  bool started;
  bool finished;
  int owners;  // the creator's handle and the running thread
};

namespace {

void FreeThread(Thread *thread) {
  pthread_cond_destroy(&thread->changed);
  pthread_mutex_destroy(&thread->mutex);
  delete thread;
}

// Drops one owner; the last one frees the record.
void Release(Thread *thread) {
  bool last = false;
  {
    posix::ScopedLock lock(&thread->mutex);
    last = --thread->owners == 0;
  }
  if (last) FreeThread(thread);
}

// Marks the thread ended, also when it unwinds through cancellation.
struct FinishOnExit {
  Thread *thread;
  ~FinishOnExit() {
    {
      posix::ScopedLock lock(&thread->mutex);
      thread->finished = true;
      pthread_cond_broadcast(&thread->changed);
    }
    Release(thread);
  }
};

void *ThreadStart(void *raw) {
  Thread *thread = static_cast<Thread *>(raw);
  FinishOnExit finish{thread};
  const ThreadEntry entry = thread->entry;
  void *const argument = thread->argument;
  {
    posix::ScopedLock lock(&thread->mutex);
    thread->threadId = CurrentThreadId();
    thread->started = true;
    pthread_cond_broadcast(&thread->changed);
  }
  entry(argument);
  return nullptr;
}

Thread *NewThreadRecord(ThreadEntry entry, void *argument) {
  Thread *thread = new (std::nothrow) Thread;
  if (thread == nullptr) return nullptr;
  *thread = Thread{};
  thread->entry = entry;
  thread->argument = argument;
  thread->owners = 2;
  if (pthread_mutex_init(&thread->mutex, nullptr) != 0) {
    delete thread;
    return nullptr;
  }
  if (!posix::InitMonotonicCondition(&thread->changed)) {
    pthread_mutex_destroy(&thread->mutex);
    delete thread;
    return nullptr;
  }
  return thread;
}

}  // namespace

Thread *ThreadCreate(ThreadEntry entry, void *argument, uint32_t *threadId) {
  if (TakeFault(Fault::ThreadCreate)) return nullptr;
  if (entry == nullptr) {
    SetLastErrorNumber(EINVAL);
    return nullptr;
  }
  Thread *thread = NewThreadRecord(entry, argument);
  if (thread == nullptr) {
    SetLastErrorNumber(ENOMEM);
    return nullptr;
  }
  const int rc = pthread_create(&thread->thread, nullptr, ThreadStart, thread);
  if (rc != 0) {
    FreeThread(thread);
    SetLastErrorNumber(static_cast<uint32_t>(rc));
    return nullptr;
  }
  // The id is the kernel's, known only on the new thread: wait until it is out.
  posix::ScopedLock lock(&thread->mutex);
  posix::WaitUntil(&thread->changed, &thread->mutex, kInfinite, [thread] { return thread->started; });
  if (threadId != nullptr) *threadId = thread->threadId;
  return thread;
}

WaitResult ThreadWait(Thread *thread, uint32_t timeoutMs) {
  if (TakeFault(Fault::ThreadWait)) return WaitResult::Failed;
  if (thread == nullptr) {
    SetLastErrorNumber(EINVAL);
    return WaitResult::Failed;
  }
  posix::ScopedLock lock(&thread->mutex);
  if (posix::WaitUntil(&thread->changed, &thread->mutex, timeoutMs, [thread] { return thread->finished; }))
    return WaitResult::Signalled;
  SetLastErrorNumber(ETIMEDOUT);
  return WaitResult::TimedOut;
}

bool ThreadTerminate(Thread *thread) {
  if (TakeFault(Fault::ThreadTerminate)) return false;
  if (thread == nullptr) {
    SetLastErrorNumber(EINVAL);
    return false;
  }
  {
    posix::ScopedLock lock(&thread->mutex);
    if (thread->finished) return true;
  }
  // The handle keeps the pthread joinable (not detached) until ThreadClose,
  // so thread->thread stays valid here even if the thread has just ended.
  const int rc = pthread_cancel(thread->thread);
  if (rc != 0) {
    SetLastErrorNumber(static_cast<uint32_t>(rc));
    return false;
  }
  if (ThreadWait(thread, kTerminateWaitMs) == WaitResult::Signalled) return true;
  SetLastErrorNumber(ETIMEDOUT);
  return false;
}

bool ThreadClose(Thread *thread) {
  if (thread == nullptr) {
    SetLastErrorNumber(EINVAL);
    return false;
  }
  bool finished = false;
  {
    posix::ScopedLock lock(&thread->mutex);
    finished = thread->finished;
  }
  // An ended thread is joined (it is past its last step and joins at once);
  // one still running is detached and frees its share when it ends.
  if (finished) {
    pthread_join(thread->thread, nullptr);
  } else {
    pthread_detach(thread->thread);
  }
  Release(thread);
  return true;
}

uint32_t CurrentThreadId() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

}  // namespace orlo::os
