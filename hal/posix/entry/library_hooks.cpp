// library_hooks.cpp: the shared library's load and unload hooks on Linux.
#include "core/module_lifecycle.h"

namespace {

__attribute__((constructor)) void OrloLibraryLoaded() { orlo::ModuleAttach(); }

__attribute__((destructor)) void OrloLibraryUnloaded() { orlo::ModuleDetach(); }

}  // namespace
