// library_hooks.cpp: the shared library's load and unload hooks on Linux.
#include "hal/module_entry.h"

namespace {

__attribute__((constructor)) void OrloLibraryLoaded() { orlo::ModuleAttach(); }

// Runs at dlclose and at exit(); the process's other threads still run in
// both cases, so both get the full stop.
__attribute__((destructor)) void OrloLibraryUnloaded() { orlo::ModuleDetach(orlo::DetachReason::Unload); }

}  // namespace
