// discover.h: the discovery of an opened camera's capabilities, which fills
// the entry's four settings records and its per-model constants.
#pragma once

#include <cstdint>

#include "core/settings_record.h"
#include "orlo.h"

namespace orlo {

// Asks the camera for its model, frame format, sensor size, rate list,
// property values and ranges, and builds the four records from them. Failed
// reads leave their fields as documented and do not stop the discovery. Does
// nothing for a handle that is 0 or not in the camera table. Result: the last
// vendor error number seen (0 if none).
uint32_t DiscoverCapabilities(Orlo_Handle camera, SettingsRecord &current, SettingsRecord &defaults,
                              SettingsRecord &minimum, SettingsRecord &maximum);

}  // namespace orlo
