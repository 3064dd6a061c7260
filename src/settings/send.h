// send.h: the apply of a settings record against a camera's current record,
// shared by the send and the settings jobs.
#pragma once

#include "core/settings_record.h"
#include "orlo.h"

namespace orlo {

struct CameraEntry;

// The apply of a send and of a settings job: whether the frame format must be
// sent and whether the trigger mode changes are decided against the camera's
// current record at this moment (a trigger-mode switch sends the format again,
// which restarts a running stream in the new mode; stopping the camera's
// worker is the send's own step), then the apply; on success the record
// becomes the current record. Results: Orlo_Success, Orlo_ErrBadSettings.
Orlo_Result ApplyAgainstCurrent(SettingsRecord &record, CameraEntry &entry);

// A change of trigger mode is a change of what parameter 7 reads, softTrigger
// alone. (Testing freeRun as well would miss the first switch after an open:
// the current record then holds the defaults' freeRun 0, so a switch to the
// software trigger would leave a streaming camera on its video stream.)
bool SwitchesTriggerMode(const SettingsRecord &record, const CameraEntry &entry);

// A record of another camera, or one with a binning factor of 0, is refused
// before the format and trigger tests: its trigger words would otherwise stop
// this camera's worker (dropping the callback of the job it runs) and change
// the current record, although nothing of the record is ever applied.
bool BelongsToCamera(const SettingsRecord &record, Orlo_Handle camera);

}  // namespace orlo
