// apply.h: translation of a settings record into vendor calls.
#pragma once

#include "core/settings_record.h"
#include "orlo.h"

namespace orlo {

struct CameraEntry;

// Sends record (worked on in place) to the camera: the frame format when
// formatDirty is 1, the property sequence, then a two-frame flush. Results:
// Orlo_Success, Orlo_ErrBadSettings. The caller has found the camera in the table.
// Records whose binX or binY is 0 are refused with Orlo_ErrBadSettings
// before any vendor call; a handle not in the table gives
// Orlo_ErrInvalidHandle.
Orlo_Result ApplySettings(SettingsRecord &record, Orlo_Handle camera);
// The same for a camera whose state the caller holds (the worker): the
// record must name that camera.
Orlo_Result ApplySettingsTo(CameraEntry &camera, SettingsRecord &record);

// Reads and discards two frames of the record's frame format (ordinal 277
// with count 2 into a scratch buffer); skipped silently when the buffer cannot
// be allocated or a binning factor is 0. Its result is ignored, no error is
// queried. Also the last step of a stream start.
void FlushTwoFrames(Orlo_Handle camera, const SettingsRecord &record);
// The same with a buffer that also takes a frame of previous (the format the
// camera had before a format call): frames of either may be delivered.
void FlushTwoFrames(Orlo_Handle camera, const SettingsRecord &record, const FrameFormat &previous);

}  // namespace orlo
