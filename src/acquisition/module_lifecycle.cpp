// module_lifecycle.cpp: the load counter and the unload clean-up, behind the
// loader's notifications (hal/module_entry.h).
#include "hal/module_entry.h"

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
    ExchangeCameraTable(nullptr);
  }
}

void ModuleDetach(DetachReason reason) {
  if (--g_loadCount != 0) return;
  // A terminating process has ended every other thread wherever it was, so a
  // worker may have died inside a capture or holding its camera's queueMutex.
  // Stopping it would spend the whole stop bound waiting for a thread that can
  // never end (and the parked threads' wait after it), and releasing the table
  // would destroy objects such a thread left held. The operating system takes
  // back the memory and handles of the process instead.
  if (reason == DetachReason::ProcessExit) return;
  if (CurrentCameraTable() != nullptr) {
    StopAllWorkers();
    ReleaseCameraTable();
  }
  // A job that a stop gave up on (here or in an earlier abort or close) still
  // writes the host's frame and then calls back when it returns: the module
  // stays until it has, so that nothing of the host's is written, and no
  // module code runs, after the unload. (The table is gone first, so its
  // callback can queue nothing new.)
  WaitForAbandonedWorkers();
  // With or without a table: worker threads kept parked for reuse must not
  // outlive the module's code.
  DismissParkedWorkerThreads();
  ReleaseSpareJobBlocks();
}

}  // namespace orlo
