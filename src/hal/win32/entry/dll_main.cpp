// dll_main.cpp: the DLL's load and unload hook on Windows.
#include <windows.h>

#include "hal/module_entry.h"

// On DLL_PROCESS_DETACH, reserved is null for FreeLibrary (the process goes on
// and its threads with it: the full stop) and non-null when the process is
// terminating (its other threads are gone already: nothing to wait for).
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) orlo::ModuleAttach();
  if (reason == DLL_PROCESS_DETACH) {
    orlo::ModuleDetach(reserved != nullptr ? orlo::DetachReason::ProcessExit : orlo::DetachReason::Unload);
  }
  return TRUE;  // thread notifications do nothing
}
