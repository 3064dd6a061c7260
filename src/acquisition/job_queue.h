// job_queue.h: the per-camera job queue, its worker thread, and the stop.
//
// The camera's locks, their order and what each guards are written beside
// the fields of CameraEntry (core/camera_table.h). Every wait for queueMutex
// here is bounded by kQueueLockTimeoutMs, except the worker's end-of-life
// bookkeeping, which waits until it holds the mutex; a wait that runs out
// changes no count. Functions named ...Locked are called with queueMutex held.
//
// Busy: the camera's work is pendingCount plus inFlight (BusyCount, read
//   under queueMutex). inFlight is 1 from the worker's pop of a job (raised in
//   the same hold of queueMutex as the pop, so no reader ever sees the job in
//   neither count) until its trigger wait, capture or settings apply has
//   returned; it drops BEFORE the job's callback runs, and a stop that
//   abandons the worker gives it back. The worker's ticket marks the kind of
//   that job meanwhile (InFlightKind).
//   The grab refuses with Orlo_ErrBusy while BusyCount is not 0: it never
//   stops a worker, and a last job still being captured has nothing pending.
//   The send refuses while jobs are PENDING (PendingCount); with none pending
//   it looks at the job in flight, after refusing a record that is not this
//   camera's: a settings job in flight rewrites the current record, so the
//   send refuses whatever it holds; beside a frame job (capturing, or waiting
//   for its trigger) a record that keeps the trigger mode is refused, since a
//   region changed between that capture's buffer test and its vendor call
//   would make the capture write past the caller's buffer, while a record that
//   switches the trigger mode stops the worker first (StopWorker waits for the
//   capture to return, or aborts the trigger wait, or abandons the worker
//   after its bound, giving inFlight back) and then applies. Callers rely on
//   that switch to leave a software-trigger wait by sending settings.
//   Both hold queueSemaphore from their busy test to their end, and only the
//   queueing calls (which take it too) add jobs, so the test stays exact for
//   their whole run: the job in flight can only end meanwhile. A callback may
//   still send or grab for its own camera: its job is no longer in flight
//   then. The limit of kMaxPendingJobs counts pending jobs only.
//
// Who owns a job
// --------------
//   the queueing call, from allocation until PushJob links it (every refusal
//     frees it there, and its callback is never called);
//   the queue (under queueMutex) from PushJob until PopJob unlinks it;
//   the worker from PopJob until it has called back and freed it; a worker
//     that finds itself stopped frees the job without calling back;
//   StopWorker for the jobs it pops while draining (freed, no callback).
// The host's frame or blob inside a job is borrowed, never freed.
//
// What the worker touches with no lock held: the job it owns and its payload;
// the camera's current record (CaptureFrame reads it, ApplySettings writes
// it; the grab keeps out while the camera is busy, the send keeps out while a
// settings job is in flight and beside a frame job only reads it until its
// stop has ended the worker, and a queueing call only reads it for its first
// screen and rewrites the frame format only when the camera reports a changed
// one); the trigger event; the entry's atomic words; its own WorkerTicket.
// It holds its camera's state (a reference, in its ticket) for its whole life
// and never looks the camera up by handle, so a rebuild of the table, which
// moves the state as it is, or drops it when the camera went away, never
// pulls anything from under it.
//
// Ending: one verdict (NextStep in worker.cpp) decides whether the worker
// runs a job, looks at an empty queue again, ends, or has been abandoned. It
// ends only by its end decision under queueMutex, taken together with the
// start test of StartWorkerIfNeeded, after a few more looks at an empty queue
// (PendingHint) so that a burst of jobs is not split among several workers. Its OS thread then parks briefly and
// may run the next worker of any camera; a parked thread holds nothing of a
// camera, and the unload hook ends every parked thread.
//
// Stopping: StopWorker waits at most the stop bound (StopBoundMs) for the
// worker. One that outlives the bound (stuck in a vendor call or a callback)
// is abandoned, not terminated: from then on it touches nothing of the queue,
// and ends when the call that holds it returns. The stop reports it
// (Orlo_ErrTimeout): the job's frame may still be written by that returning
// capture, so it stays the host's to keep until its callback, which the
// worker makes, failed, once the job has returned. The unload waits for every
// abandoned worker, so that none runs code that is being unmapped.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/camera_table.h"
#include "orlo.h"

namespace orlo {

enum JobKind : uint32_t { kSettingsJob = 1, kFrameJob = 2 };

struct FrameJob {
  uint32_t kind = 0;
  uint32_t jobThreadId = 0xFFFFFFFFu;
  Orlo_JobCallback callback = nullptr;
  uint32_t callbackFlags = 0;
  void *userPtr = nullptr;
  uint32_t userData = 0;
  uint32_t result = 0;
  uint32_t payloadSize = 0;  // 72 for a frame job, 260 for a settings job
  void *payload = nullptr;   // the caller's Orlo_Frame or Orlo_Settings
};

struct QueueNode {
  FrameJob *job = nullptr;
  QueueNode *next = nullptr;
};

constexpr int32_t kMaxPendingJobs = 100;
constexpr uint32_t kQueueLockTimeoutMs = 5000;
constexpr uint32_t kFrameJobPayloadSize = 72;
constexpr uint32_t kSettingsJobPayloadSize = 260;

int32_t PendingCount(Orlo_Handle camera);    // -1 when not found or not locked
int32_t PendingCountOf(CameraEntry &entry);  // -1 when not locked

// pendingCount read without queueMutex: a hint that may be stale by the time
// it is used, for tests that are taken again under the mutex (or that only
// decide whether to look again). The count is written under queueMutex, as an
// atomic, so that this read is not a data race.
inline int32_t PendingHint(CameraEntry &entry) ORLO_NO_THREAD_SAFETY_ANALYSIS {
  return std::atomic_ref<int32_t>(entry.pendingCount).load(std::memory_order_relaxed);
}
// pendingCount plus inFlight under queueMutex: what the busy test of the grab
// reads. -1 when the camera is not found or the mutex is not obtained; callers
// treat any non-zero value as busy.
int32_t BusyCount(Orlo_Handle camera);
int32_t BusyCountOf(CameraEntry &entry);

Orlo_Result PushJob(Orlo_Handle camera, FrameJob *job);
Orlo_Result PopJob(Orlo_Handle camera, FrameJob **job);
// The same, for callers that have found the entry already.
Orlo_Result PushJobTo(CameraEntry &entry, FrameJob *job);
Orlo_Result PopJobFrom(CameraEntry &entry, FrameJob **job);

// The worker's pop: PopJobFrom that, in the same hold of queueMutex, counts
// the job taken out in the camera's inFlight and sets mark (the worker's own
// record that it holds that count) to the job's kind: kSettingsJob, or
// kFrameJob for any other.
Orlo_Result TakeJobFrom(CameraEntry &entry, FrameJob **job, std::atomic<int32_t> &mark);
// Gives the count of TakeJobFrom back when mark is still set, clearing it;
// the worker (its job has returned) and an abandoning stop may both call it,
// and only one of them gives the count back.
void EndInFlight(CameraEntry &entry, std::atomic<int32_t> &mark);
void SetWorkerRunning(Orlo_Handle camera, uint32_t value);
uint32_t IsWorkerRunning(Orlo_Handle camera);
Orlo_Result ClearWorkerRunning(Orlo_Handle camera);
void StartWorkerIfNeeded(Orlo_Handle camera);
void StartWorkerIfNeededOf(CameraEntry &entry, Orlo_Handle camera);
Orlo_Result QueueJob(Orlo_Handle camera, FrameJob *job);
Orlo_Result QueueJobTo(CameraEntry &entry, Orlo_Handle camera, FrameJob *job);

// Takes the camera's queueMutex. The mutex is only ever held for a few list
// operations, so a busy one is tried again a few times before the timed wait
// of at most timeoutMs: sleeping in the kernel and being woken costs far more
// than the hold, and with the queueing thread and the worker both taking the
// lock once per job it would otherwise happen for most jobs of a burst.
// False when the wait timed out, was abandoned or failed (also for a camera
// whose mutex could not be created): nothing is held then.
bool LockQueue(CameraEntry &entry, uint32_t timeoutMs = kQueueLockTimeoutMs) ORLO_TRY_ACQUIRE(true, entry.queueMutex);
void UnlockQueue(CameraEntry &entry) ORLO_RELEASE(entry.queueMutex);

// Releases, at the end of its scope, the queueMutex that LockQueue took:
//   if (!LockQueue(entry)) return ...;
//   const QueueHold hold(entry);
class ORLO_SCOPED_CAPABILITY QueueHold {
 public:
  explicit QueueHold(CameraEntry &entry) ORLO_REQUIRES(entry.queueMutex) : entry_(entry) {}
  ~QueueHold() ORLO_RELEASE() { UnlockQueue(entry_); }
  QueueHold(const QueueHold &) = delete;
  QueueHold &operator=(const QueueHold &) = delete;

 private:
  CameraEntry &entry_;
};

// workerRunning read without queueMutex, as PendingHint reads pendingCount.
inline int32_t WorkerRunningHint(const CameraEntry &entry) ORLO_NO_THREAD_SAFETY_ANALYSIS {
  return std::atomic_ref<int32_t>(const_cast<int32_t &>(entry.workerRunning)).load(std::memory_order_acquire);
}
// The one way workerRunning changes.
inline void SetWorkerRunningLocked(CameraEntry &entry, int32_t value) ORLO_REQUIRES(entry.queueMutex) {
  std::atomic_ref<int32_t>(entry.workerRunning).store(value, std::memory_order_release);
}

// Jobs (job_blocks.cpp). A new job of kind for the queueing calls, null when
// memory is short; its queue node comes with it, and FreeJob (from any
// thread) keeps both for a later job. The unload hook releases the kept ones.
FrameJob *NewFrameJob(uint32_t kind, void *payload, Orlo_JobCallback callback, uint32_t callbackFlags, void *userPtr,
                      uint32_t userData);
QueueNode *NodeOf(FrameJob *job);
void FreeJob(FrameJob *job);
void ReleaseSpareJobBlocks();

// ---------------------------------------------------------------------------
// Worker threads (worker.cpp). Each started worker has a WorkerTicket, shared
// by the thread and whoever stops it; the registry maps a camera to its live
// (registered, not abandoned) worker.

struct WorkerTicket;

// A worker is started in two steps, so that no thread is created while
// queueMutex is held. Under the mutex, the start test reserves the worker:
// its ticket is registered, workerRunning set to 1 and workerCount raised;
// null when memory is short. Then, with no lock held, the reserved worker is
// run on a thread; when none can be had the reservation is taken back (under
// the mutex) and false returned. The worker stores its thread's id itself.
WorkerTicket *ReserveWorkerLocked(CameraEntry &entry, Orlo_Handle camera) ORLO_REQUIRES(entry.queueMutex);
bool StartReservedWorker(CameraEntry &entry, WorkerTicket *ticket);

// The body of a worker thread; its argument is the worker's ticket, which
// names the camera by handle.
void WorkerThread(WorkerTicket *ticket);

// True when the calling thread is the worker of camera (a callback runs).
bool IsCallingWorkerOf(Orlo_Handle camera);

// True when the calling thread is the worker of camera and another thread is
// waiting for it to end (a stop in progress).
bool CallingWorkerIsBeingStopped(Orlo_Handle camera);

// The state of a registered worker whose camera the table no longer lists
// under its handle, with a reference for the caller, and that handle; null
// when there is none.
CameraEntry *RetainUnlistedWorkerEntry(Orlo_Handle *camera);

// True when camera has a registered worker.
bool HasRegisteredWorker(Orlo_Handle camera);

// The kind of the job that the camera's registered worker has in flight
// (kSettingsJob, kFrameJob), 0 when none is. Read without queueMutex: a
// caller that has seen pendingCount 0 under the mutex and holds
// queueSemaphore sees the mark of every job popped before, and the value can
// only drop to 0 while it holds the semaphore.
uint32_t InFlightKind(Orlo_Handle camera);

// Waits (at most timeoutMs) for the registered worker of camera to end; when
// it does not, abandons it: it is unregistered, workerCount drops and the
// worker, once back from whatever call holds it, calls its job back failed
// (Orlo_ErrFrameFailed) and ends without touching the queue. True when it
// abandoned the worker. Returns false at once when camera has no worker, and
// when the caller is that worker itself.
bool WaitOrAbandonWorker(Orlo_Handle camera, uint32_t timeoutMs);

// Worker threads started and not yet past their last step, abandoned ones
// included. Tests use it to let every worker end before the table goes.
uint32_t LiveWorkerCount();

// Workers a stop has given up waiting for, since the module was loaded. Tests
// use it to tell a worker that ended by itself from an abandoned one.
uint32_t AbandonedWorkerCount();

// Test seam: called on the worker, with no lock held, after its last look at
// an empty queue and right before its end decision; null (the default) for none.
using WorkerEndDecisionHook = void (*)(Orlo_Handle camera);
void SetWorkerEndDecisionHook(WorkerEndDecisionHook hook);

// ---------------------------------------------------------------------------
// The OS threads workers run on (worker_threads.cpp).

// Runs body(argument) on a parked worker thread when there is one, else on a
// new detached thread; threadId receives the thread's id. False when no
// thread could be had.
bool RunOnWorkerThread(os::ThreadEntry body, void *argument, uint32_t *threadId);

// Unload hook: ends every parked worker thread, waiting (briefly) until they
// have gone, so that none is left sleeping in code about to be unmapped.
void DismissParkedWorkerThreads();

// Threads parked now, waiting for a worker to run.
uint32_t ParkedWorkerThreadCount();

// ---------------------------------------------------------------------------
// Stop (trigger_abort.cpp).

// Stops the camera's worker and discards its queue without callbacks. Waits
// at most the stop bound; never waits for the calling thread itself. Results:
// Orlo_Success; Orlo_ErrInvalidHandle; Orlo_ErrTimeout when the job in flight
// outlived the bound: the worker was abandoned, and that job's frame or blob
// stays in use until its callback, which comes (failed) when the job returns.
Orlo_Result StopWorker(Orlo_Handle camera);
// The same for a camera whose state the caller holds, listed or not.
Orlo_Result StopWorkerOf(CameraEntry &entry, Orlo_Handle camera);

// Waits, without a bound, until every abandoned worker has returned from the
// job that held it and ended: the unload's last step before the module's
// code and the host's frames can go.
void WaitForAbandonedWorkers();

// Orlo_Abort's work, with the camera's semaphore held: the abort request
// set, then the stop. Results as StopWorker's.
Orlo_Result AbortWork(CameraEntry &entry, Orlo_Handle camera);

// Unload hook: stops the worker of every camera with queued jobs or a live
// worker, in table order.
void StopAllWorkers();

}  // namespace orlo
