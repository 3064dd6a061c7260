// apply.h: translation of a settings record into vendor calls.
#pragma once

#include "orlo.h"
#include "settings/settings_record.h"

namespace orlo {

// Sends record (worked on in place) to the camera: the frame format when
// formatDirty is 1, the property sequence, then a two-frame flush. Results: 0,
// Orlo_ErrBadSettings. The caller has found the camera in the table.
Orlo_Result ApplySettings(SettingsRecord &record, Orlo_Handle camera);

}  // namespace orlo
