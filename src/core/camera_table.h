// camera_table.h: the global camera table, its entries and the camera lookup.
// The table has its own lock (g_tableLock). A lookup is one step: under the
// lock the entry is found and a reference taken, and the caller gets the held
// entry (HeldEntry), which stays alive for it whatever a rebuild does. A
// rebuild (Orlo_ListCameras) or a release (Orlo_ReleaseDriver) that overlaps
// other calls' lookups is therefore safe: a lookup sees either the old table
// or the new one whole, and an entry it holds outlives both. Rebuilds and
// releases are serialised among themselves.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/settings_record.h"
#include "hal/lock.h"
#include "hal/os.h"
#include "orlo.h"
#include "orlo_hal.h"

namespace orlo {

struct QueueNode;
struct EnumRecord;

// Guards which table is the global one and the renumbering of its entries.
// Innermost: held only for a lookup's few steps or a table's swap.
extern Lock g_tableLock;

// One camera's state. Each entry lives on the heap at a stable address, held
// by reference counts: the table holds one while the camera is enumerated, and
// each worker one for its whole life, so a camera carried over a rebuild is
// the same object afterwards, and a worker that is still winding down (or a
// camera that went away under it) keeps its state alive until it has ended.
//
// The per-camera locks, outermost first; a lock is only ever taken with the
// ones above it held or none:
//   queueSemaphore: held across a whole queueing call, the send, the grab,
//     the one-shot measurements, Orlo_Abort and the close with their stop
//     (CameraCall, acquisition/camera_call.h).
//   queueMutex: held only inside the small queue operations (job_queue.h),
//     never across a vendor call, a settings apply, a trigger wait, a
//     callback or a thread's creation.
//   recordLock, and the module-wide worker registry, thread pool and spare
//     job locks: inner, never one inside another, nothing waited for while
//     any is held.
//   g_tableLock: innermost of all, so that a lookup may run under any of them.
// What each lock guards is said beside the field, once.
struct CameraEntry {
  // Identity, from the enumeration: written when the entry is made, before
  // any other thread can reach it.
  int32_t cameraType = 0;
  uint32_t serialCopy = 0;
  uint32_t enumWord0 = 0;
  uint32_t serialNumber = 0;
  // Position + 1: renumbered by a rebuild as it publishes its table.
  int32_t cameraNumber ORLO_GUARDED_BY(g_tableLock) = 0;
  // The open camera: written by open and close on the host's thread (a close
  // stops the worker first), read by every lookup by handle, on any thread
  // (a close of one camera runs beside lookups of the others, hence the
  // atomic). isOpen is read by the list; hosts do not open or close a camera
  // while another call uses it.
  std::atomic<Orlo_Handle> handle{0};  // vendor handle while open, else 0
  int32_t isOpen = 0;
  // Per-model constants: written by the open's discovery, read-only after.
  int32_t bitDepth = 8;
  float modelValueA = 0.0f;
  float modelValueB = 0.0f;
  int32_t modelValueC = 0;
  // The per-camera objects, created with the entry and destroyed with it.
  os::Mutex *queueMutex = nullptr;                // guards the queue state below
  os::Event *triggerEvent = nullptr;              // auto-reset, released by Orlo_Trigger
  Orlo::OrloSemaphore *queueSemaphore = nullptr;  // the outer lock (see above)
  // Queue state. The queue's own fields share one cache line, which the
  // queueing thread and the worker then pass between them once per job
  // instead of several.
  // Written by the push and the pop (SetPendingLocked), as an atomic word, so
  // that PendingHint may read it without the mutex (the queue-full pre-test,
  // the worker's looks at an empty queue): every decision a hint feeds is
  // taken again under the mutex.
  alignas(64) int32_t pendingCount ORLO_GUARDED_BY(queueMutex) = 0;
  // 1 from the worker's reservation to its end decision, 0 after a stop
  // cleared it. Written only under queueMutex (SetWorkerRunningLocked), as an
  // atomic word, so that the worker reads it between jobs without the mutex
  // (WorkerRunningHint): a stale 1 lets it take one more job, which it drops
  // without a callback once it sees the 0.
  int32_t workerRunning ORLO_GUARDED_BY(queueMutex) = 0;
  // Raised by the reservation, dropped by the end decision, an abandoning
  // stop and a launch rolled back.
  int32_t workerCount ORLO_GUARDED_BY(queueMutex) = 0;
  QueueNode *queueHead ORLO_GUARDED_BY(queueMutex) = nullptr;  // PushLocked, PopLocked
  QueueNode *queueTail ORLO_GUARDED_BY(queueMutex) = nullptr;
  uint32_t workerThreadId ORLO_GUARDED_BY(queueMutex) = 0xFFFFFFFFu;  // for tests
  // Written under queueSemaphore: stopping by a stop while it runs, read by
  // the worker's verdict and trigger wait; abortRequested set by Orlo_Abort
  // and a close, cleared by the next queueing call, read by the verdict.
  std::atomic<int32_t> stopping{0};
  std::atomic<int32_t> abortRequested{0};
  // Guards the writes of current (all but its streamingCopy).
  mutable Lock recordLock;
  // The current record, with one rule: it is written only by the camera's
  // owner (a host thread holding queueSemaphore while the camera is not busy,
  // or the worker for the job it has in flight; open and close), and only
  // under recordLock (StoreCurrent, UpdateCurrent). The owner reads it
  // without the lock, since nobody else writes it; every other thread (the
  // trigger, a queueing call's screen, the information and parameter
  // queries) takes a copy under the lock (ReadCurrent). The analysis cannot
  // express "the owner, or the lock", so current carries no annotation; the
  // writers are the three functions below. Its streamingCopy is the stream
  // state's own atomic word (stream_state.h), never copied with the rest.
  SettingsRecord current{};
  // Written by the open's discovery only, read-only after.
  SettingsRecord defaults{};
  SettingsRecord minimum{};
  SettingsRecord maximum{};
  // The camera's work in flight: 1 while the worker runs a job it has taken
  // out of the queue, raised under queueMutex in the same hold as the pop (so
  // no reader under the mutex ever sees the job in neither count), dropped
  // as an atomic once per job by the worker or an abandoning stop
  // (EndInFlight) BEFORE the job's callback. The busy test reads it under the
  // mutex. On a cache line of its own: the worker changes it twice per job,
  // and beside the queue's fields every change would take their line away
  // from the queueing thread.
  alignas(64) std::atomic<int32_t> inFlight{0};
  // The references that keep the entry alive (see above); the last release
  // destroys it.
  std::atomic<int32_t> refs{1};
};

// The current record as one consistent copy, for threads that do not own the
// camera (the trigger, the queueing calls' screen, the information queries).
SettingsRecord ReadCurrent(const CameraEntry &entry);
// Replaces the current record by record, all but its stream state.
void StoreCurrent(CameraEntry &entry, const SettingsRecord &record);
// Runs change on the current record under recordLock; change must not touch
// streamingCopy, nor call anything that takes a lock.
template <typename Change>
void UpdateCurrent(CameraEntry &entry, Change change) {
  LockHold lock(entry.recordLock);
  change(entry.current);
}

// A new entry for an enumerated camera at index, with its objects (an object
// that cannot be created is left null and not reported) and one reference,
// the caller's. Null when memory is short.
CameraEntry *NewCameraEntry(const EnumRecord &record, int index);
// Another reference to entry.
void RetainEntry(CameraEntry &entry);
// Gives a reference back; the last one destroys the entry's objects and the entry.
void ReleaseEntry(CameraEntry *entry);

// The entries are the table's references, in enumeration order.
struct CameraTable {
  int32_t count = 0;
  CameraEntry **entries = nullptr;
};

// Index of the entry whose handle is h, or -1 (h 0, no table, no entries).
int FindCamera(Orlo_Handle h) ORLO_EXCLUDES(g_tableLock);

// The entry of a handle, held (one reference) for the scope: found and
// retained in one hold of the table lock, so that an exported operation that
// works for a camera across vendor calls keeps its state alive even when a
// rebuild drops the camera meanwhile (a hot plug).
class HeldEntry {
 public:
  explicit HeldEntry(Orlo_Handle h);
  ~HeldEntry() { ReleaseEntry(entry_); }
  HeldEntry(HeldEntry &&other) noexcept : entry_(other.entry_) { other.entry_ = nullptr; }
  HeldEntry(const HeldEntry &) = delete;
  HeldEntry &operator=(const HeldEntry &) = delete;
  HeldEntry &operator=(HeldEntry &&) = delete;
  CameraEntry *get() const { return entry_; }
  // The entry at index (0-based) of the current table, held; empty when the
  // index is out of range.
  static HeldEntry AtIndex(int index);

 private:
  struct Adopt {};
  HeldEntry(CameraEntry *retained, Adopt) : entry_(retained) {}
  CameraEntry *entry_;
};

// The entry of h, or at index, without a reference: the pointer stays valid
// only while the caller holds the entry otherwise (an export's HeldEntry, a
// worker's ticket) or no rebuild can run (tests).
CameraEntry *FindEntry(Orlo_Handle h) ORLO_EXCLUDES(g_tableLock);
CameraEntry *EntryAt(int index) ORLO_EXCLUDES(g_tableLock);

// The held lookup for a holder that is not a scope: the entry of h with a
// reference the caller gives back with ReleaseEntry, or null.
CameraEntry *RetainFound(Orlo_Handle h) ORLO_EXCLUDES(g_tableLock);

// Runs visit(entry) for every entry in table order, under the table lock, and
// returns the count; visit must take no lock and call nothing that does.
template <typename Visit>
uint32_t VisitCameras(Visit visit) ORLO_EXCLUDES(g_tableLock);

// What a rebuild does with an open camera it drops, before its table goes:
// closeHandle says that the camera may still be attached and is closed as
// Orlo_CloseCamera closes it; otherwise it went away and only its worker is
// stopped. The layer that owns workers and closes gives it.
using RetireCamera = void (*)(CameraEntry &entry, Orlo_Handle camera, bool closeHandle);

// Enumerates and builds the table: the same cameras in the same order keep the
// table; otherwise a new table takes over, by serial number, the entries of
// the cameras still attached (their state objects move as they are, only
// their number changes) and releases the others, each open one retired
// first, while the old table can still find it.
Orlo_Result BuildCameraTable(RetireCamera retire);
void ReleaseCameraTable();

// The current table, whose entries only a caller that no rebuild can overlap
// may read (the rebuild itself, the unload, tests); and, for tests and the
// first load, a table installed in its place (the caller keeps what it
// exchanged out; nothing is freed).
CameraTable *CurrentCameraTable() ORLO_EXCLUDES(g_tableLock);
CameraTable *ExchangeCameraTable(CameraTable *table) ORLO_EXCLUDES(g_tableLock);

// Camera type code of a vendor model number.
int32_t CameraTypeOfModel(uint32_t model);

namespace detail {
// The global table, null when no camera was found.
extern CameraTable *g_cameraTable ORLO_GUARDED_BY(g_tableLock);
}  // namespace detail

template <typename Visit>
uint32_t VisitCameras(Visit visit) {
  LockHold lock(g_tableLock);
  const CameraTable *table = detail::g_cameraTable;
  if (table == nullptr) return 0;
  for (int i = 0; i < table->count; ++i) visit(*table->entries[i]);
  return static_cast<uint32_t>(table->count);
}

}  // namespace orlo
