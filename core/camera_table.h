// camera_table.h: the global camera table, its entries and the camera lookup.
// No lock guards the table: enumeration and release must not overlap other
// calls. Fields that the worker thread and the host's threads share are atomic.
#pragma once

#include <atomic>
#include <cstdint>

#include "hal/os.h"
#include "orlo.h"
#include "orlo_hal.h"
#include "settings/settings_record.h"

namespace orlo {

struct QueueNode;

struct CameraEntry {
  int32_t cameraNumber = 0;  // position + 1
  int32_t cameraType = 0;
  uint32_t serialCopy = 0;
  Orlo_Handle handle = 0;  // vendor handle while open, else 0
  int32_t isOpen = 0;
  int32_t bitDepth = 8;
  float modelValueA = 0.0f;
  float modelValueB = 0.0f;
  int32_t modelValueC = 0;
  os::Mutex *queueMutex = nullptr;   // guards the queue and worker fields
  os::Event *triggerEvent = nullptr; // auto-reset, released by Orlo_Trigger
  // The queue's own fields share one cache line, which the queueing thread
  // and the worker then pass between them once per job instead of several.
  alignas(64) int32_t pendingCount = 0;  // under queueMutex
  std::atomic<int32_t> workerRunning{0};
  int32_t workerCount = 0;           // under queueMutex
  QueueNode *queueHead = nullptr;    // under queueMutex
  QueueNode *queueTail = nullptr;
  os::Thread *workerThread = nullptr;
  uint32_t workerThreadId = 0xFFFFFFFFu;
  std::atomic<int32_t> stopping{0};
  uint32_t enumWord0 = 0;
  uint32_t serialNumber = 0;
  SettingsRecord current{};
  SettingsRecord defaults{};
  SettingsRecord minimum{};
  SettingsRecord maximum{};
  Orlo::OrloSemaphore *queueSemaphore = nullptr;  // outer per-camera lock
  std::atomic<int32_t> abortRequested{0};
  // 1 while the worker runs a job it has taken out of the queue (raised under
  // queueMutex in the same hold as the pop); see job_queue.h. On a cache line
  // of its own: the worker changes it twice per job, and beside the queue's
  // fields every change would take their line away from the queueing thread.
  alignas(64) std::atomic<int32_t> inFlight{0};
};

struct CameraTable {
  int32_t count = 0;
  CameraEntry *entries = nullptr;
};

// The module's global table; null when no camera was found.
extern CameraTable *g_cameraTable;

// Index of the entry whose handle is h, or -1 (h 0, no table, no entries).
int FindCamera(Orlo_Handle h);

// The entry at index, read through the global table at each call; null when
// the index is out of range.
CameraEntry *EntryAt(int index);

// FindCamera followed by EntryAt: the camera's entry or null.
CameraEntry *FindEntry(Orlo_Handle h);

Orlo_Result BuildCameraTable();
void CarryOverEntry(CameraEntry &oldEntry, CameraEntry &newEntry);
void ReleaseCameraTable();

// Camera type code of a vendor model number.
int32_t CameraTypeOfModel(uint32_t model);

}  // namespace orlo
