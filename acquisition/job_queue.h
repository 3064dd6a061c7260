// job_queue.h: the per-camera job queue and its worker thread.
#pragma once

#include <cstdint>

#include "core/camera_table.h"
#include "orlo.h"

namespace orlo {

enum JobKind : uint32_t { kSettingsJob = 1, kFrameJob = 2 };

struct FrameJob {
  uint32_t kind = 0;
  void *jobThread = nullptr;         // always null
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

int32_t PendingCount(Orlo_Handle camera);  // -1 when not found or not locked
Orlo_Result PushJob(Orlo_Handle camera, FrameJob *job);
Orlo_Result PopJob(Orlo_Handle camera, FrameJob **job);
void SetWorkerRunning(Orlo_Handle camera, uint32_t value);
uint32_t IsWorkerRunning(Orlo_Handle camera);
Orlo_Result ClearWorkerRunning(Orlo_Handle camera);
void StartWorkerIfNeeded(Orlo_Handle camera);
Orlo_Result QueueJob(Orlo_Handle camera, FrameJob *job);

// Stops the camera's worker and discards its queue (trigger_abort.cpp).
Orlo_Result StopWorker(Orlo_Handle camera);

// Unload hook: stops the worker of every camera with queued jobs.
void StopAllWorkers();

}  // namespace orlo
