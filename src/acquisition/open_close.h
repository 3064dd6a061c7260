// open_close.h: closing a camera whose entry the caller holds, what a rebuild
// does with the open cameras it drops, and the defaults an open sends.
#pragma once

#include "core/camera_table.h"
#include "orlo.h"

namespace orlo {

// Closes an open camera whose entry the caller holds: its worker stopped and
// its queue discarded first (as Orlo_Abort does), then its stream, then the
// vendor handle. Results: 0; Orlo_ErrInvalidHandle when the vendor close
// fails; Orlo_ErrTimeout when the camera was closed but its job in flight
// outlived the stop's bound (its frame stays in use until its callback).
Orlo_Result CloseCameraEntry(CameraEntry &entry, Orlo_Handle camera);

// The RetireCamera of the enumeration (camera_table.h): a camera that may
// still be attached is closed as Orlo_CloseCamera closes it (result
// ignored); one that went away only has its worker stopped.
void RetireDroppedCamera(CameraEntry &entry, Orlo_Handle camera, bool closeHandle);

// The last step of an open: the camera's default record, read into a local
// plain blob, is sent to the new handle; both results are ignored.
void SendDefaultsAtOpen(Orlo_Handle camera);

}  // namespace orlo
