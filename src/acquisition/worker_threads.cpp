// worker_threads.cpp: the OS threads that camera workers run on. A thread
// whose worker has ended stays parked for up to kParkMs and takes the next
// worker that starts, of any camera, instead of a new thread being created
// for it: starting a thread costs as much as a hundred jobs, and a camera fed
// one frame at a time would otherwise pay it for every frame. A parked thread
// holds nothing of any camera; a worker's own life (its ticket, workerCount,
// workerRunning, the end decision under queueMutex) is the same whichever
// thread runs it.
#include <atomic>
#include <new>
#include <vector>

#include "acquisition/job_queue.h"

namespace orlo {
namespace {

// Long enough that a host which ends its last stream and then exits finds the
// thread parked, never half-way through its exit (a thread ending while the
// process exits races the exit's own checks of the threads).
constexpr uint32_t kParkMs = 2000;
// Dismissed threads wake at once and end; the bound only keeps an unload from
// hanging on one that does not get to run. (A terminating process, whose
// other threads are gone already, dismisses none: see ModuleDetach.)
constexpr uint32_t kDismissWaitMs = 2000;

// Guards the parked list, the ended threads' handles and what is handed to a
// parked thread. Taken with no other lock held; nothing is waited for while
// it is held.
Lock g_poolLock;

struct PoolThread {
  os::Thread *handle = nullptr;    // the thread's own, under g_poolLock; set before it takes work
  os::Event *wake = nullptr;       // set under g_poolLock: work handed over, or dismissed
  os::ThreadEntry body = nullptr;  // the handed-over work, under g_poolLock
  void *argument = nullptr;        // under g_poolLock
  bool dismissed = false;          // under g_poolLock
  uint32_t threadId = 0;           // written by the thread before it first parks
  PoolThread *next = nullptr;      // the parked list, under g_poolLock
};

PoolThread *g_parked ORLO_GUARDED_BY(g_poolLock) = nullptr;
// Handles of dismissed threads that have ended their loop, to be joined: a
// thread that is only detached may still be tearing down (its thread-local
// storage) when the module unloads or the process exits. Under g_poolLock.
// Never destroyed:
// the unload hook runs after the library's static destructors.
std::vector<os::Thread *> &g_ended = *new std::vector<os::Thread *>;
bool g_closed ORLO_GUARDED_BY(g_poolLock) = false;  // after the unload's dismissal no thread parks
std::atomic<uint32_t> g_threads{0};                 // pool threads alive
std::atomic<uint32_t> g_running{0};                 // of them, running a worker

void Unlink(PoolThread *thread) ORLO_REQUIRES(g_poolLock) {
  for (PoolThread **link = &g_parked; *link != nullptr; link = &(*link)->next) {
    if (*link == thread) {
      *link = thread->next;
      return;
    }
  }
}

// Waits up to kParkMs for new work. True: work was handed over (the thread
// is off the parked list); false: none came, or the thread was dismissed.
bool Park(PoolThread &self) {
  {
    LockHold lock(g_poolLock);
    // The unload has begun: end as a dismissed thread, which the unload joins.
    if (g_closed) {
      self.dismissed = true;
      return false;
    }
    self.next = g_parked;
    g_parked = &self;
  }
  const os::WaitResult waited = os::EventWait(self.wake, kParkMs);
  LockHold lock(g_poolLock);
  if (self.dismissed) return false;  // the dismissing call unlinked it
  if (self.body != nullptr) {
    // Handed over just as the wait timed out: the release is still pending.
    if (waited != os::WaitResult::Signalled) os::EventReset(self.wake);
    return true;
  }
  Unlink(&self);
  return false;
}

// Joins the ended threads that have finished (all of them, waiting up to
// waitMs for each, when waitMs is not 0); the others stay for the next time.
void JoinEnded(uint32_t waitMs) {
  std::vector<os::Thread *> ended;
  {
    LockHold lock(g_poolLock);
    ended.swap(g_ended);
  }
  std::vector<os::Thread *> later;
  for (os::Thread *thread : ended) {
    if (os::ThreadWait(thread, waitMs) == os::WaitResult::Signalled) {
      os::ThreadClose(thread);  // finished: joined
    } else {
      later.push_back(thread);
    }
  }
  LockHold lock(g_poolLock);
  g_ended.insert(g_ended.end(), later.begin(), later.end());
}

void PoolThreadMain(void *argument) {
  auto *self = static_cast<PoolThread *>(argument);
  self->threadId = os::CurrentThreadId();
  // A new thread takes its first work only once its creator has given it its
  // handle, so that it can hand the handle on when it ends.
  os::EventWait(self->wake, os::kInfinite);
  for (;;) {
    os::ThreadEntry body = nullptr;
    void *bodyArgument = nullptr;
    {
      LockHold lock(g_poolLock);
      body = self->body;
      bodyArgument = self->argument;
      self->body = nullptr;
    }
    body(bodyArgument);
    g_running.fetch_sub(1, std::memory_order_acq_rel);
    if (!Park(*self)) break;
  }
  os::EventDestroy(self->wake);  // off the list: no one else reaches it now
  // A dismissed thread is joined by the unload that dismissed it; one whose
  // park ran out detaches itself and leaves no thread to join behind.
  os::Thread *detach = nullptr;
  {
    LockHold lock(g_poolLock);
    if (self->dismissed) {
      g_ended.push_back(self->handle);
    } else {
      detach = self->handle;
    }
  }
  if (detach != nullptr) os::ThreadClose(detach);
  delete self;
  g_threads.fetch_sub(1, std::memory_order_acq_rel);
}

}  // namespace

bool RunOnWorkerThread(os::ThreadEntry body, void *argument, uint32_t *threadId) {
  JoinEnded(0);
  {
    LockHold lock(g_poolLock);
    g_closed = false;  // a worker starting: the module is in use (again, after a reload)
    g_running.fetch_add(1, std::memory_order_acq_rel);
    if (PoolThread *parked = g_parked; parked != nullptr) {
      g_parked = parked->next;
      parked->body = body;
      parked->argument = argument;
      *threadId = parked->threadId;
      os::EventSet(parked->wake);
      return true;
    }
  }
  PoolThread *created = new (std::nothrow) PoolThread;
  os::Thread *thread = nullptr;
  if (created != nullptr) {
    created->wake = os::EventCreate();
    created->body = body;
    created->argument = argument;
    g_threads.fetch_add(1, std::memory_order_acq_rel);
    if (created->wake != nullptr) thread = os::ThreadCreate(PoolThreadMain, created, threadId);
  }
  if (thread == nullptr) {
    if (created != nullptr) {
      g_threads.fetch_sub(1, std::memory_order_acq_rel);
      os::EventDestroy(created->wake);
      delete created;
    }
    g_running.fetch_sub(1, std::memory_order_acq_rel);
    return false;
  }
  {
    LockHold lock(g_poolLock);
    created->handle = thread;
  }
  os::EventSet(created->wake);
  return true;
}

// Parked threads are woken and end; one whose worker has just ended finds
// the pool closed and ends instead of parking. The wait covers both. A thread
// still running a worker is the stop's business (StopWorker); one left behind
// by an abandoning stop ends when the call that holds it returns.
void DismissParkedWorkerThreads() {
  {
    LockHold lock(g_poolLock);
    g_closed = true;
    for (PoolThread *parked = g_parked, *next = nullptr; parked != nullptr; parked = next) {
      next = parked->next;
      parked->dismissed = true;
      os::EventSet(parked->wake);
    }
    g_parked = nullptr;
  }
  // Every thread is waited for, also one whose worker has just ended but
  // which has not yet come back to park (it finds the pool closed); only one
  // still held inside a vendor call outlives the bound.
  for (uint32_t waited = 0; waited < kDismissWaitMs; ++waited) {
    if (g_threads.load(std::memory_order_acquire) == 0) break;
    os::SleepMs(1);
  }
  JoinEnded(kDismissWaitMs);
}

uint32_t ParkedWorkerThreadCount() {
  LockHold lock(g_poolLock);
  uint32_t count = 0;
  for (const PoolThread *parked = g_parked; parked != nullptr; parked = parked->next) ++count;
  return count;
}

}  // namespace orlo
