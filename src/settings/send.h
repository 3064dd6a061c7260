// send.h: sending a settings blob to a camera.
#pragma once

#include "orlo.h"
#include "settings/settings_record.h"

namespace orlo {

struct CameraEntry;

// The apply of a send and of a settings job: whether the frame format must be
// sent and whether the trigger mode changes are decided against the camera's
// current record at this moment (a trigger-mode switch sends the format again,
// which restarts a running stream in the new mode; stopping the camera's
// worker is the send's own step), then the apply; on success the record
// becomes the current record. Results: Orlo_Success, Orlo_ErrBadSettings.
Orlo_Result ApplyAgainstCurrent(SettingsRecord &record, CameraEntry &entry);

// The last step of an open: the camera's default record, read into a local
// plain blob, is sent to the new handle; both results are ignored.
void SendDefaultsAtOpen(Orlo_Handle camera);

}  // namespace orlo
