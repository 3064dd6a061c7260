// win32_support.h: helpers the Win32 side of the OS layer shares. Each layer
// object is the kernel object's HANDLE itself, so a HAL_ThreadInfo holds the
// real thread handle.
#pragma once

#include <windows.h>

#include "hal/os.h"

namespace orlo::os::win32 {

template <typename T>
HANDLE HandleOf(T *object) {
  return reinterpret_cast<HANDLE>(object);
}

template <typename T>
T *ObjectOf(HANDLE handle) {
  return reinterpret_cast<T *>(handle);
}

// The outcome of WaitForSingleObject on an event, semaphore or thread.
inline WaitResult ToWaitResult(DWORD waited) {
  if (waited == WAIT_OBJECT_0) return WaitResult::Signalled;
  if (waited == WAIT_TIMEOUT) return WaitResult::TimedOut;
  return WaitResult::Failed;
}

}  // namespace orlo::os::win32
