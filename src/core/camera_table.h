// camera_table.h: the global camera table, its entries and the camera lookup.
// No lock guards the table: enumeration and release must not overlap another
// call's lookup. The table pointer is published atomically, so a call that
// is inside the vendor library during a rebuild (holding its entry) and
// looks its camera up afterwards sees the new table whole. Fields that the
// worker thread and the host's threads share are atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "hal/os.h"
#include "orlo.h"
#include "orlo_hal.h"
#include "settings/settings_record.h"

namespace orlo {

struct QueueNode;
struct EnumRecord;

// One camera's state. Each entry lives on the heap at a stable address, held
// by reference counts: the table holds one while the camera is enumerated, and
// each worker one for its whole life, so a camera carried over a rebuild is
// the same object afterwards, and a worker that is still winding down (or a
// camera that went away under it) keeps its state alive until it has ended.
// What guards each field is said beside it (the lock protocol in
// acquisition/job_queue.h gives the whole table).
struct CameraEntry {
  // Identity, from the enumeration; written only while the table is built.
  int32_t cameraNumber = 0;  // position + 1
  int32_t cameraType = 0;
  uint32_t serialCopy = 0;
  uint32_t enumWord0 = 0;
  uint32_t serialNumber = 0;
  // The open camera: written by open and close on the host's thread, read by
  // every call that finds the camera by handle, on any thread (a close of one
  // camera runs beside lookups of the others, hence the atomic).
  std::atomic<Orlo_Handle> handle{0};  // vendor handle while open, else 0
  int32_t isOpen = 0;
  int32_t bitDepth = 8;
  float modelValueA = 0.0f;
  float modelValueB = 0.0f;
  int32_t modelValueC = 0;
  // The per-camera objects, created with the entry and destroyed with it.
  os::Mutex *queueMutex = nullptr;                // the inner lock: guards the queue state
  os::Event *triggerEvent = nullptr;              // auto-reset, released by Orlo_Trigger
  Orlo::OrloSemaphore *queueSemaphore = nullptr;  // the outer lock of the queueing calls
  // Queue state. The queue's own fields share one cache line, which the
  // queueing thread and the worker then pass between them once per job
  // instead of several.
  alignas(64) int32_t pendingCount ORLO_GUARDED_BY(queueMutex) = 0;  // read outside it only as PendingHint
  std::atomic<int32_t> workerRunning{0};                             // written under queueMutex
  int32_t workerCount ORLO_GUARDED_BY(queueMutex) = 0;
  QueueNode *queueHead ORLO_GUARDED_BY(queueMutex) = nullptr;
  QueueNode *queueTail ORLO_GUARDED_BY(queueMutex) = nullptr;
  uint32_t workerThreadId ORLO_GUARDED_BY(queueMutex) = 0xFFFFFFFFu;
  std::atomic<int32_t> stopping{0};        // set by a stop while it runs
  std::atomic<int32_t> abortRequested{0};  // set by Orlo_Abort, cleared by the next queueing call
  // The settings records. current has one rule: it is written only by the
  // camera's owner (a host thread holding queueSemaphore while the camera is
  // not busy, or the worker for the job it has in flight), and only under
  // recordLock (StoreCurrent, UpdateCurrent); the owner reads it without the
  // lock, every other thread through ReadCurrent. Its streamingCopy is the
  // stream state's own atomic word (stream_state.h), never copied with the
  // rest. The other three are written at open only.
  mutable std::mutex recordLock;  // innermost: nothing is taken or called while it is held
  SettingsRecord current{};
  SettingsRecord defaults{};
  SettingsRecord minimum{};
  SettingsRecord maximum{};
  // 1 while the worker runs a job it has taken out of the queue (raised under
  // queueMutex in the same hold as the pop); see job_queue.h. On a cache line
  // of its own: the worker changes it twice per job, and beside the queue's
  // fields every change would take their line away from the queueing thread.
  alignas(64) std::atomic<int32_t> inFlight{0};
  // The references that keep the entry alive (see above).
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
  std::lock_guard<std::mutex> lock(entry.recordLock);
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

// Closes an open camera whose entry the caller holds: its worker stopped and
// its queue discarded first (as Orlo_Abort does), then its stream, then the
// vendor handle. Results: 0, or Orlo_ErrInvalidHandle when the vendor close
// fails (open_close.cpp).
Orlo_Result CloseCameraEntry(CameraEntry &entry, Orlo_Handle camera);

// The entries are the table's references, in enumeration order.
struct CameraTable {
  int32_t count = 0;
  CameraEntry **entries = nullptr;
};

// The module's global table; null when no camera was found.
extern std::atomic<CameraTable *> g_cameraTable;

// Index of the entry whose handle is h, or -1 (h 0, no table, no entries).
int FindCamera(Orlo_Handle h);

// The entry at index, read through the global table at each call; null when
// the index is out of range.
CameraEntry *EntryAt(int index);

// FindCamera followed by EntryAt: the camera's entry or null.
CameraEntry *FindEntry(Orlo_Handle h);

// The entry of a handle, held (one reference) for the scope: an exported
// operation that works for a camera across vendor calls keeps its state
// alive even when a rebuild drops the camera meanwhile (a hot plug).
class HeldEntry {
 public:
  explicit HeldEntry(Orlo_Handle h) : entry_(FindEntry(h)) {
    if (entry_ != nullptr) RetainEntry(*entry_);
  }
  ~HeldEntry() { ReleaseEntry(entry_); }
  HeldEntry(const HeldEntry &) = delete;
  HeldEntry &operator=(const HeldEntry &) = delete;
  CameraEntry *get() const { return entry_; }

 private:
  CameraEntry *entry_;
};

// Enumerates and builds the table: the same cameras in the same order keep the
// table; otherwise a new table takes over, by serial number, the entries of
// the cameras still attached (their state objects move as they are, only
// their number changes) and releases the others.
Orlo_Result BuildCameraTable();
void ReleaseCameraTable();

// Camera type code of a vendor model number.
int32_t CameraTypeOfModel(uint32_t model);

}  // namespace orlo
