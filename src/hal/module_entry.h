// module_entry.h: the seam between the OS loader's load and unload
// notifications (the entry files under hal/<platform>/entry/, the only code
// the loader calls) and the module's lifecycle. hal declares the two hooks;
// the module defines them above every layer they clean up
// (acquisition/module_lifecycle.cpp), so hal calls no other folder's header.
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
