// queue_exports.cpp: Orlo_QueueFrame and Orlo_QueueSettings.
#include "acquisition/camera_call.h"
#include "acquisition/job_queue.h"
#include "settings/settings_blob.h"

namespace orlo {
namespace {

// A settings job's blob must carry a whole record.
bool HoldsWholeRecord(uint32_t kind, void *payload) {
  auto *blob = static_cast<Orlo_Settings *>(payload);
  return kind != kSettingsJob || (HasReadableRecord(blob) && BlobSizeWord(blob) >= kSettingsRecordSize);
}

// The new job, refused or queued. The caller holds the camera's semaphore.
Orlo_Result MakeAndQueueJob(CameraEntry &entry, Orlo_Handle camera, uint32_t kind, void *payload,
                            Orlo_JobCallback callback, uint32_t callbackFlags, void *userPtr, uint32_t userData) {
  // Cleared before the job can start a worker, so that worker never sees the
  // request of an earlier abort. (Written only when set: the worker reads the
  // flag for every job, and an unchanged value keeps its cache line shared.)
  if (entry.abortRequested.load() != 0) entry.abortRequested.store(0);
  FrameJob *job = NewFrameJob(kind, payload, callback, callbackFlags, userPtr, userData);
  if (job == nullptr) return Orlo_ErrOutOfMemory;
  if (!HoldsWholeRecord(kind, payload)) {
    FreeJob(job);
    return Orlo_ErrBadSettings;
  }
  return QueueJob(camera, job);
}

Orlo_Result QueueCall(Orlo_Handle camera, uint32_t kind, void *payload, Orlo_JobCallback callback,
                      uint32_t callbackFlags, void *userPtr, uint32_t userData) {
  const CameraCall call(camera, {.stopped = Orlo_ErrTimeout});
  if (call.refusal() != Orlo_Success) return call.refusal();
  return MakeAndQueueJob(call.entry(), camera, kind, payload, callback, callbackFlags, userPtr, userData);
}

}  // namespace
}  // namespace orlo

extern "C" {

ORLO_API Orlo_Result ORLO_CALL Orlo_QueueFrame(Orlo_Handle camera, Orlo_Frame *frame, Orlo_JobCallback callback,
                                               uint32_t callbackFlags, void *userPtr, uint32_t userData) {
  return orlo::QueueCall(camera, orlo::kFrameJob, frame, callback, callbackFlags, userPtr, userData);
}

ORLO_API Orlo_Result ORLO_CALL Orlo_QueueSettings(Orlo_Handle camera, Orlo_Settings *settings,
                                                  Orlo_JobCallback callback, uint32_t callbackFlags, void *userPtr,
                                                  uint32_t userData) {
  return orlo::QueueCall(camera, orlo::kSettingsJob, settings, callback, callbackFlags, userPtr, userData);
}

}  // extern "C"
