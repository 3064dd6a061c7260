// send.cpp: Orlo_SendSettingsToCam, Orlo_PreflightSettings and the defaults
// sent at the end of an open.
#include "settings/send.h"

#include <cstring>

#include "acquisition/job_queue.h"
#include "acquisition/stream_state.h"
#include "core/camera_table.h"
#include "core/vendor.h"
#include "settings/apply.h"
#include "settings/settings_blob.h"

namespace orlo {
namespace {

bool SameFormat(const FrameFormat &a, const FrameFormat &b) {
  return a.offsetX == b.offsetX && a.offsetY == b.offsetY && a.width == b.width && a.height == b.height &&
         a.pixelDepth == b.pixelDepth && a.binX == b.binX && a.binModeX == b.binModeX && a.binY == b.binY &&
         a.binModeY == b.binModeY;
}

// The frame format must be sent when either format block differs from the
// camera's current one.
uint32_t DecideFormatDirty(const SettingsRecord &record, const SettingsRecord &current) {
  const bool same =
      SameFormat(record.format, current.format) && SameFormat(record.request.reqFormat, current.request.reqFormat);
  return same ? 0u : 1u;
}

// A change of trigger mode is a change of what parameter 7 reads, softTrigger
// alone. (Testing freeRun as well would miss the first switch after an open:
// the current record then holds the defaults' freeRun 0, so a switch to the
// software trigger would leave a streaming camera on its video stream.)
bool SwitchesTriggerMode(const SettingsRecord &record, const CameraEntry &entry) {
  return record.softTrigger != entry.current.softTrigger;
}

// The new trigger words go into the current record before the apply, and the
// frame format is sent again, which restarts a running stream in the new mode.
void AdoptTriggerMode(SettingsRecord &record, CameraEntry &entry) {
  if (!SwitchesTriggerMode(record, entry)) return;
  record.formatDirty = 1;
  UpdateCurrent(entry, [&](SettingsRecord &current) {
    current.softTrigger = record.softTrigger;
    current.freeRun = record.freeRun;
    current.request.reqOption2 = record.request.reqOption2;
  });
}

// A frame-format change made while the camera is idle leaves property 20 at
// the minimum exposure. It is set to the record's exposure once here, right
// after the apply, instead of running the whole apply a second time: a second
// run would also touch a camera whose worker may be using it. A failure counts
// like any strict property write of the apply.
Orlo_Result RestoreExposure(const SettingsRecord &record, Orlo_Handle camera) {
  VendorApi &vendor = Vendor();
  if (vendor.writeProperty(camera, kPropExposure, record.exposure, 0) != 0) return Orlo_Success;
  vendor.lastError();
  return Orlo_ErrBadSettings;
}

// A record of another camera, or one with a binning factor of 0, is refused
// before the format and trigger tests: its trigger words would otherwise stop
// this camera's worker (dropping the callback of the job it runs) and change
// the current record, although nothing of the record is ever applied.
bool BelongsToCamera(const SettingsRecord &record, Orlo_Handle camera) {
  return record.camera == camera && record.format.binX != 0 && record.format.binY != 0;
}

// With nothing pending, the worker may still run the job it took last. A
// settings job rewrites the current record, so the send cannot even tell
// whether the record switches the trigger mode: it is refused. Beside a frame
// job (capturing, or waiting for its trigger), which only reads the current
// record, a record that keeps the trigger mode is refused: the worker owns
// the camera, and a region changed under its capture could make it write past
// the caller's buffer. A switch goes on: its stop ends the worker (waiting
// for the capture, aborting the trigger wait) before anything is sent, and
// callers rely on it to leave the software trigger with a frame waiting.
bool RefusedBesideJobInFlight(const SettingsRecord &record, const CameraEntry &entry, Orlo_Handle camera) {
  const uint32_t inFlight = InFlightKind(camera);
  if (inFlight == 0) return false;
  if (inFlight == kSettingsJob) return true;
  return record.softTrigger == entry.current.softTrigger;
}

// A send on a camera without pending jobs: the record's checks, the job in
// flight, and for a trigger-mode switch the stop of the camera's worker (its
// queue discarded): a frame job the worker still runs ends inside the stop,
// its capture returning (or the worker abandoned after the stop's bound) or
// its trigger wait failing with Orlo_ErrFrameFailed, without a callback in
// either case. Then the apply against the current record.
Orlo_Result SendRecord(SettingsRecord &record, CameraEntry &entry, Orlo_Handle camera) {
  if (!BelongsToCamera(record, camera)) return Orlo_ErrBadSettings;
  if (RefusedBesideJobInFlight(record, entry, camera)) return Orlo_ErrBusy;
  if (SwitchesTriggerMode(record, entry)) StopWorker(camera);
  return ApplyAgainstCurrent(record, entry);
}

}  // namespace

// What the record changes is decided against the current record as it is
// now: a blob read long before (or queued behind other settings) must still
// send the frame format when its format differs from the camera's, or the
// module would size frames from a format the camera does not have.
Orlo_Result ApplyAgainstCurrent(SettingsRecord &record, CameraEntry &entry) {
  if (!BelongsToCamera(record, entry.handle)) return Orlo_ErrBadSettings;
  record.formatDirty = DecideFormatDirty(record, entry.current);
  AdoptTriggerMode(record, entry);
  const bool idleFormatChange = record.formatDirty == 1 && ReadStreamState(entry) == kStreamIdle;
  Orlo_Result result = ApplySettingsTo(entry, record);
  // ApplySettingsTo clears formatDirty only when it took the frame-format
  // path; a record it refused before sending anything keeps it.
  if (idleFormatChange && record.formatDirty == 0 && RestoreExposure(record, entry.handle) != Orlo_Success) {
    result = Orlo_ErrBadSettings;
  }
  if (result != Orlo_Success) return result;
  // The record becomes the current record, with the format the camera
  // reported for it (the camera may have adjusted what it was sent).
  SettingsRecord stored = record;
  stored.format = entry.current.format;
  StoreCurrent(entry, stored);
  return Orlo_Success;
}

void SendDefaultsAtOpen(Orlo_Handle camera) {
  Orlo_Settings blob;
  std::memset(&blob, 0, sizeof blob);
  Orlo_ReadDefaultSettings(camera, &blob);  // result ignored
  Orlo_SendSettingsToCam(camera, &blob);    // result ignored
}

}  // namespace orlo

extern "C" {

// A null blob (or a tagged one without a body) is refused with
// Orlo_ErrBadSettings before the semaphore is
// taken. A callback of the camera's own worker that sends while another thread
// stops that worker gets Orlo_ErrBusy: the stop under way owns the camera.
ORLO_API Orlo_Result ORLO_CALL Orlo_SendSettingsToCam(Orlo_Handle camera, Orlo_Settings *settings) {
  using namespace orlo;
  const HeldEntry held(camera);
  CameraEntry *entry = held.get();
  if (entry == nullptr) return Orlo_ErrInvalidHandle;
  if (!HasReadableRecord(settings)) return Orlo_ErrBadSettings;
  if (!AcquireQueueSemaphore(*entry, camera)) return Orlo_ErrBusy;
  ResolvedSettings resolved;
  ResolveSettings(settings, resolved);
  // A send is refused while jobs are queued: the worker owns the camera then,
  // so nothing at all is sent to it. The job the worker may still run with
  // nothing queued is SendRecord's to weigh (the lock protocol in job_queue.h).
  const Orlo_Result result =
      PendingCount(camera) != 0 ? Orlo_Result{Orlo_ErrBusy} : SendRecord(*resolved.record, *entry, camera);
  WriteBackSettings(resolved);
  ReleaseQueueSemaphore(*entry);
  return result;
}

ORLO_API Orlo_Result ORLO_CALL Orlo_PreflightSettings(Orlo_Handle camera, Orlo_Settings *) {
  return orlo::FindCamera(camera) >= 0 ? Orlo_Success : Orlo_ErrInvalidHandle;
}

}  // extern "C"
