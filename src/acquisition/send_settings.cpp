// send_settings.cpp: Orlo_SendSettingsToCam, Orlo_PreflightSettings and the
// defaults sent at the end of an open.
#include <cstring>

#include "acquisition/camera_call.h"
#include "acquisition/job_queue.h"
#include "acquisition/open_close.h"
#include "settings/send.h"
#include "settings/settings_blob.h"

namespace orlo {
namespace {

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

// A send is refused while jobs are queued: the worker owns the camera then,
// so nothing at all is sent to it. The job the worker may still run with
// nothing queued is SendRecord's to weigh (the busy rules in job_queue.h).
// The blob's tagged body is written back whatever the result.
Orlo_Result SendBlob(Orlo_Settings *settings, CameraEntry &entry, Orlo_Handle camera) {
  ResolvedSettings resolved;
  ResolveSettings(settings, resolved);
  const Orlo_Result result =
      PendingCountOf(entry) != 0 ? Orlo_Result{Orlo_ErrBusy} : SendRecord(*resolved.record, entry, camera);
  WriteBackSettings(resolved);
  return result;
}

}  // namespace

void SendDefaultsAtOpen(Orlo_Handle camera) {
  Orlo_Settings blob;
  std::memset(&blob, 0, sizeof blob);
  Orlo_ReadDefaultSettings(camera, &blob);  // result ignored
  Orlo_SendSettingsToCam(camera, &blob);    // result ignored
}

}  // namespace orlo

extern "C" {

// A null blob (or a tagged one without a body) is refused with
// Orlo_ErrBadSettings before the semaphore is taken. A callback of the
// camera's own worker that sends while another thread stops that worker gets
// Orlo_ErrBusy: the stop under way owns the camera.
ORLO_API Orlo_Result ORLO_CALL Orlo_SendSettingsToCam(Orlo_Handle camera, Orlo_Settings *settings) {
  using namespace orlo;
  const CameraCall call(camera, {}, HasReadableRecord(settings) ? Orlo_Success : Orlo_ErrBadSettings);
  if (call.refusal() != Orlo_Success) return call.refusal();
  return SendBlob(settings, call.entry(), camera);
}

ORLO_API Orlo_Result ORLO_CALL Orlo_PreflightSettings(Orlo_Handle camera, Orlo_Settings *) {
  return orlo::FindCamera(camera) >= 0 ? Orlo_Success : Orlo_ErrInvalidHandle;
}

}  // extern "C"
