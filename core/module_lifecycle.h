// module_lifecycle.h: what the loader's load and unload notifications do.
#pragma once

namespace orlo {

// Process attach: counts loads; the first one marks the module initialised.
void ModuleAttach();

// Process detach: when the last load goes, stops the workers of cameras with
// queued jobs and releases the camera table.
void ModuleDetach();

}  // namespace orlo
