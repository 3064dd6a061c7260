// module_lifecycle.h: what the loader's load and unload notifications do.
#pragma once

namespace orlo {

// Why the module's detach notification comes.
enum class DetachReason {
  Unload,       // the module is unloaded while the process goes on, its other threads with it
  ProcessExit,  // the process is terminating: every other thread has been ended already
};

// Process attach: counts loads; the first one marks the module initialised.
void ModuleAttach();

// Process detach: when the last load goes on an Unload, stops the workers of
// cameras with queued jobs (or a job still running), releases the camera
// table and ends the parked worker threads. On a ProcessExit it only counts
// the load down and leaves everything to the operating system.
void ModuleDetach(DetachReason reason = DetachReason::Unload);

}  // namespace orlo
