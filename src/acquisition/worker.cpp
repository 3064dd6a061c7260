// worker.cpp: the worker thread of a camera's job queue, its ticket, and the
// registry that lets a stop find, wait for and abandon a camera's worker.
#include <atomic>
#include <new>
#include <thread>

#include "acquisition/capture.h"
#include "acquisition/job_queue.h"
#include "settings/apply.h"
#include "settings/send.h"
#include "settings/settings_blob.h"

namespace orlo {
namespace {
// Guards the registry: g_registered and each ticket's registered and next.
Lock g_registryLock;
}  // namespace

// One started worker thread. Shared by the thread (one reference), the
// registry while registered (one) and each stop that waits for it (one each);
// the last reference frees it. The thread is detached at once: a stop waits
// for `done`, which the worker sets as its last step in module code. (Waiting
// for the thread handle instead would, at unload on Windows, also wait for the
// loader's lock that a thread needs to end.)
struct WorkerTicket {
  Orlo_Handle camera = 0;
  CameraEntry *entry = nullptr;  // the camera's state, one reference held for the ticket's life
  os::Event *done = nullptr;
  std::atomic<int32_t> refs{0};
  std::atomic<int32_t> abandoned{0};      // set by a stop that gave up waiting
  std::atomic<int32_t> stopRequested{0};  // a stop on another thread waits for it
  std::atomic<int32_t> inFlight{0};       // its job's kind while it counts in inFlight, else 0
  bool registered ORLO_GUARDED_BY(g_registryLock) = false;
  WorkerTicket *next ORLO_GUARDED_BY(g_registryLock) = nullptr;
};

namespace {

constexpr uint32_t kNoThreadId = 0xFFFFFFFFu;
constexpr int kEmptyQueueLooks = 32;

WorkerTicket *g_registered ORLO_GUARDED_BY(g_registryLock) = nullptr;  // the live worker of each camera
std::atomic<uint32_t> g_liveWorkers{0};
std::atomic<uint32_t> g_abandonedWorkers{0};
thread_local WorkerTicket *t_worker = nullptr;  // the calling thread's ticket, on a worker
std::atomic<WorkerEndDecisionHook> g_endDecisionHook{nullptr};

void Drop(WorkerTicket *ticket) {
  if (ticket->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  os::EventDestroy(ticket->done);
  ReleaseEntry(ticket->entry);
  delete ticket;
}

void Register(WorkerTicket *ticket) {
  LockHold lock(g_registryLock);
  ticket->registered = true;
  ticket->next = g_registered;
  g_registered = ticket;
}

// Takes the ticket out of the registry; true when it was still in it (its
// registry reference is then dropped).
bool Unregister(WorkerTicket *ticket) {
  {
    LockHold lock(g_registryLock);
    if (!ticket->registered) return false;
    ticket->registered = false;
    for (WorkerTicket **link = &g_registered; *link != nullptr; link = &(*link)->next) {
      if (*link == ticket) {
        *link = ticket->next;
        break;
      }
    }
  }
  Drop(ticket);
  return true;
}

// The registered worker of camera with a reference for the caller, or null.
WorkerTicket *TakeRegistered(Orlo_Handle camera) {
  LockHold lock(g_registryLock);
  for (WorkerTicket *t = g_registered; t != nullptr; t = t->next) {
    if (t->camera == camera) {
      t->refs.fetch_add(1, std::memory_order_relaxed);
      return t;
    }
  }
  return nullptr;
}

bool Abandoned(const WorkerTicket &t) { return t.abandoned.load(std::memory_order_acquire) != 0; }

// workerRunning is read here as a hint, without taking the lock for every test.
bool StillWanted(const WorkerTicket &t) { return !Abandoned(t) && WorkerRunningHint(*t.entry) != 0; }

// What the worker does next.
enum class Verdict : uint8_t {
  Run,        // a job is pending: take it
  LookAgain,  // the queue is empty for now: look again shortly
  End,        // the worker has ended (decided under queueMutex)
  Abandoned,  // a stop gave up waiting: touch nothing of the camera, end
};

// The end decision, under queueMutex together with StartWorkerIfNeeded's
// test: a job pushed after it finds workerCount 0 and starts a new worker.
// The worker undoes its own end only when its callback stopped it (an abort)
// and then queued again for the camera: those jobs found this worker still
// counted, so no new one was started for them, and this one stays. The end
// must change the counts, so it waits until it holds the mutex (held only
// for a few list operations, it is always given back); a mutex that fails
// outright changes nothing but the registry.
Verdict DecideEnd(WorkerTicket &t) {
  CameraEntry &entry = *t.entry;
  if (!LockQueue(entry, os::kInfinite)) {
    if (Abandoned(t)) return Verdict::Abandoned;
    Unregister(&t);
    return Verdict::End;
  }
  const QueueHold hold(entry);
  if (Abandoned(t)) return Verdict::Abandoned;
  if (entry.pendingCount > 0 && entry.stopping.load() == 0 && entry.abortRequested.load() == 0) {
    SetWorkerRunningLocked(entry, 1);  // the stop undone: see above
    return Verdict::Run;
  }
  SetWorkerRunningLocked(entry, 0);
  if (entry.workerCount > 0) --entry.workerCount;
  entry.workerThreadId = kNoThreadId;
  Unregister(&t);  // in the same hold: an abandoning stop then finds it gone
  return Verdict::End;
}

// The one place that decides whether the worker goes on. Jobs queued back to
// back arrive a little slower than the worker takes them, so an empty queue
// is looked at kEmptyQueueLooks times (the count without the mutex, so as not
// to contend with the queueing thread) before the end decision, and a burst is
// not split among several workers. Stopped, an abort pending, or a stop under
// way: the end decision at once.
Verdict NextStep(WorkerTicket &t, int emptyLooks) {
  if (Abandoned(t)) return Verdict::Abandoned;
  const CameraEntry &entry = *t.entry;
  const bool wanted = StillWanted(t) && entry.abortRequested.load() == 0;
  if (wanted && PendingHint(*t.entry) > 0) return Verdict::Run;
  if (wanted && entry.stopping.load() == 0 && emptyLooks < kEmptyQueueLooks) return Verdict::LookAgain;
  if (const WorkerEndDecisionHook hook = g_endDecisionHook.load(std::memory_order_acquire)) hook(t.camera);
  return DecideEnd(t);
}

// The pending job at the head of the queue, counted in flight; null when the
// queue turned out empty, or when the worker was stopped as it took the job
// (then the job is dropped without its callback).
FrameJob *TakeJob(WorkerTicket &t) {
  FrameJob *job = nullptr;
  TakeJobFrom(*t.entry, &job, t.inFlight);
  if (job != nullptr && !StillWanted(t)) {
    EndInFlight(*t.entry, t.inFlight);
    FreeJob(job);
    return nullptr;
  }
  return job;
}

// A settings job applies its record as a send would at this moment; a
// trigger-mode switch does not stop this worker (the format path switches
// the stream), so the next job is captured in the new mode.
Orlo_Result RunSettingsJob(CameraEntry &entry, FrameJob &job) {
  ResolvedSettings resolved;
  ResolveSettings(static_cast<Orlo_Settings *>(job.payload), resolved);
  return ApplyAgainstCurrent(*resolved.record, entry);
}

// A software-triggered frame waits for Orlo_Trigger; a stop releases the
// event too, and the frame then fails with Orlo_ErrFrameFailed.
Orlo_Result RunTriggeredFrame(CameraEntry &entry, Orlo_Frame &frame) {
  const bool released =
      entry.triggerEvent != nullptr && os::EventWait(entry.triggerEvent, os::kInfinite) == os::WaitResult::Signalled;
  if (released && entry.stopping.load() == 0) return CaptureFrameOf(entry, frame);
  frame.result = Orlo_ErrFrameFailed;
  return Orlo_ErrFrameFailed;
}

bool SoftTriggerSelected(const CameraEntry &entry) {
  return entry.current.softTrigger != 0 && entry.current.request.reqOption2 == 0;
}

void RunJob(CameraEntry &entry, FrameJob &job) {
  if (job.kind == kSettingsJob) {
    job.result = RunSettingsJob(entry, job);
  } else if (job.kind == kFrameJob) {
    auto &frame = *static_cast<Orlo_Frame *>(job.payload);
    job.result = SoftTriggerSelected(entry) ? RunTriggeredFrame(entry, frame) : CaptureFrameOf(entry, frame);
  } else {
    job.result = Orlo_ErrNotSupported;
  }
  job.callbackFlags = 1;
}

// A job whose stop gave up on it while it ran (its capture outlived the
// stop's bound) failed: the stop told the host so (Orlo_ErrTimeout), and the
// host keeps its frame or blob until this callback says the job is over.
void FailAbandonedJob(FrameJob &job) {
  job.result = Orlo_ErrFrameFailed;
  if (job.kind == kFrameJob) static_cast<Orlo_Frame *>(job.payload)->result = Orlo_ErrFrameFailed;
}

// One job, then its callback with no lock held. The camera is the host's
// again before the callback, which may send settings or grab for it. A job
// that a stop ended normally is dropped without its callback; one that a stop
// abandoned is called back, failed, once it has returned.
void RunAndCallBack(WorkerTicket &t, FrameJob *job) {
  RunJob(*t.entry, *job);
  EndInFlight(*t.entry, t.inFlight);
  const bool abandoned = Abandoned(t);
  if (abandoned) FailAbandonedJob(*job);
  if (job->callback != nullptr && (abandoned || StillWanted(t)))
    job->callback(job->userPtr, job->userData, job->result, job->callbackFlags);
  FreeJob(job);
}

// One job at a time, in queue order. Returns when the worker has ended.
void RunJobs(WorkerTicket &t) {
  int emptyLooks = 0;
  for (;;) {
    switch (NextStep(t, emptyLooks)) {
      case Verdict::Run:
        if (FrameJob *job = TakeJob(t)) {
          emptyLooks = 0;
          RunAndCallBack(t, job);
        } else {
          ++emptyLooks;
        }
        break;
      case Verdict::LookAgain:
        ++emptyLooks;
        std::this_thread::yield();
        break;
      case Verdict::End:
      case Verdict::Abandoned:
        return;
    }
  }
}

void WorkerEntry(void *argument) { WorkerThread(static_cast<WorkerTicket *>(argument)); }

}  // namespace

void WorkerThread(WorkerTicket *ticket) {
  t_worker = ticket;
  if (CameraEntry &entry = *ticket->entry; LockQueue(entry)) {
    const QueueHold hold(entry);
    entry.workerThreadId = os::CurrentThreadId();
  }
  RunJobs(*ticket);
  t_worker = nullptr;
  os::EventSet(ticket->done);
  Drop(ticket);
  g_liveWorkers.fetch_sub(1, std::memory_order_acq_rel);
}

WorkerTicket *ReserveWorkerLocked(CameraEntry &entry, Orlo_Handle camera) {
  WorkerTicket *ticket = new (std::nothrow) WorkerTicket;
  if (ticket == nullptr) return nullptr;
  ticket->camera = camera;
  ticket->done = os::EventCreate();
  if (ticket->done == nullptr) {
    delete ticket;
    return nullptr;
  }
  RetainEntry(entry);
  ticket->entry = &entry;
  ticket->refs.store(2);  // the thread's and the registry's
  Register(ticket);
  SetWorkerRunningLocked(entry, 1);  // set here, not by the thread, so a stop before it runs is not undone
  ++entry.workerCount;
  g_liveWorkers.fetch_add(1, std::memory_order_acq_rel);
  return ticket;
}

bool StartReservedWorker(CameraEntry &entry, WorkerTicket *ticket) {
  uint32_t threadId = kNoThreadId;
  if (RunOnWorkerThread(WorkerEntry, ticket, &threadId)) return true;
  g_liveWorkers.fetch_sub(1, std::memory_order_acq_rel);
  // The reservation is taken back whatever the wait costs, as at a worker's end.
  if (LockQueue(entry, os::kInfinite)) {
    const QueueHold hold(entry);
    if (entry.workerCount > 0) --entry.workerCount;
    SetWorkerRunningLocked(entry, 0);
    Unregister(ticket);
  } else {
    Unregister(ticket);
  }
  os::EventSet(ticket->done);
  Drop(ticket);
  return false;
}

bool IsCallingWorkerOf(Orlo_Handle camera) { return t_worker != nullptr && t_worker->camera == camera; }

bool CallingWorkerIsBeingStopped(Orlo_Handle camera) {
  return IsCallingWorkerOf(camera) && t_worker->stopRequested.load(std::memory_order_acquire) != 0;
}

CameraEntry *RetainUnlistedWorkerEntry(Orlo_Handle *camera) {
  LockHold lock(g_registryLock);
  for (WorkerTicket *t = g_registered; t != nullptr; t = t->next) {
    if (FindEntry(t->camera) == t->entry) continue;
    RetainEntry(*t->entry);
    *camera = t->camera;
    return t->entry;
  }
  return nullptr;
}

bool HasRegisteredWorker(Orlo_Handle camera) {
  WorkerTicket *ticket = TakeRegistered(camera);
  if (ticket == nullptr) return false;
  Drop(ticket);
  return true;
}

uint32_t InFlightKind(Orlo_Handle camera) {
  WorkerTicket *ticket = TakeRegistered(camera);
  if (ticket == nullptr) return 0;
  const int32_t kind = ticket->inFlight.load();
  Drop(ticket);
  return static_cast<uint32_t>(kind);
}

namespace {

// The stop gave up waiting: from now on the worker touches nothing of the
// camera; the counts it held are given back here, under the mutex, which the
// abandon waits for as the worker's own end does (a mutex that fails outright
// changes only the registry and the in-flight count).
bool Abandon(WorkerTicket *ticket) {
  ticket->abandoned.store(1, std::memory_order_release);
  CameraEntry &entry = *ticket->entry;
  if (!LockQueue(entry, os::kInfinite)) {
    if (!Unregister(ticket)) return false;
    g_abandonedWorkers.fetch_add(1, std::memory_order_relaxed);
    EndInFlight(entry, ticket->inFlight);
    return true;
  }
  const QueueHold hold(entry);
  if (!Unregister(ticket)) return false;  // it ended on its own meanwhile
  g_abandonedWorkers.fetch_add(1, std::memory_order_relaxed);
  // The job it is stuck in no longer keeps the camera busy: after the stop the
  // camera takes sends and grabs again, as it takes new jobs.
  EndInFlight(entry, ticket->inFlight);
  SetWorkerRunningLocked(entry, 0);
  if (entry.workerCount > 0) --entry.workerCount;
  entry.workerThreadId = kNoThreadId;
  return true;
}

}  // namespace

// Instead of terminating a worker that outlives the bound (which could end it
// inside the vendor library with the library's locks held for good), the stop
// abandons it: the worker ends by itself when that call returns, without
// touching the queue or calling back.
bool WaitOrAbandonWorker(Orlo_Handle camera, uint32_t timeoutMs) {
  WorkerTicket *ticket = TakeRegistered(camera);
  if (ticket == nullptr) return false;
  bool abandoned = false;
  if (ticket != t_worker) {
    ticket->stopRequested.store(1, std::memory_order_release);
    if (os::EventWait(ticket->done, timeoutMs) == os::WaitResult::Signalled) {
      os::EventSet(ticket->done);  // stays set for any other waiter
    } else {
      abandoned = Abandon(ticket);
    }
  }
  Drop(ticket);
  return abandoned;
}

uint32_t LiveWorkerCount() { return g_liveWorkers.load(std::memory_order_acquire); }

uint32_t AbandonedWorkerCount() { return g_abandonedWorkers.load(std::memory_order_relaxed); }

// No worker is registered any more (the unload stopped them all), so the
// live ones are abandoned ones, or ones past their end decision. Nothing
// tells their end apart, hence the short sleeps; they come only after a stop
// gave up on a stuck job.
void WaitForAbandonedWorkers() {
  while (LiveWorkerCount() != 0) os::SleepMs(1);
}

void SetWorkerEndDecisionHook(WorkerEndDecisionHook hook) { g_endDecisionHook.store(hook, std::memory_order_release); }

}  // namespace orlo
