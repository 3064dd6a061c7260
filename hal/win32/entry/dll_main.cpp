// dll_main.cpp: the DLL's load and unload hook on Windows.
#include <windows.h>

#include "core/module_lifecycle.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) orlo::ModuleAttach();
  if (reason == DLL_PROCESS_DETACH) orlo::ModuleDetach();
  return TRUE;  // thread notifications do nothing
}
