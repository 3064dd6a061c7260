// module_lifecycle.cpp: the load counter and the unload clean-up.
#include "core/module_lifecycle.h"

#include "acquisition/job_queue.h"
#include "core/camera_table.h"

namespace orlo {
namespace {
// Changed only by the loader's notifications, which the OS serialises.
int g_loadCount = 0;
bool g_initialised = false;
}  // namespace

void ModuleAttach() {
  if (g_loadCount++ == 0 && !g_initialised) {
    g_initialised = true;
    g_cameraTable = nullptr;
  }
}

void ModuleDetach() {
  if (--g_loadCount != 0) return;
  if (g_cameraTable != nullptr) {
    StopAllWorkers();
    ReleaseCameraTable();
  }
  // With or without a table: worker threads kept parked for reuse must not
  // outlive the module's code.
  DismissParkedWorkerThreads();
}

}  // namespace orlo
