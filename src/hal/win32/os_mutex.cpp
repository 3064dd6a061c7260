// os_mutex.cpp: the OS layer's mutex on Windows, an unnamed kernel mutex.
#include "hal/win32/win32_support.h"

namespace orlo::os {

using win32::HandleOf;
using win32::ObjectOf;

Mutex *MutexCreate() {
  if (TakeFault(Fault::MutexCreate)) return nullptr;
  return ObjectOf<Mutex>(CreateMutexA(nullptr, FALSE, nullptr));
}

void MutexDestroy(Mutex *mutex) {
  if (mutex != nullptr) CloseHandle(HandleOf(mutex));
}

// An abandoned mutex (its owner ended holding it) is handed to us by the
// wait; we release it at once and report failure, since what it guarded may
// be half-changed.
WaitResult MutexLock(Mutex *mutex, uint32_t timeoutMs) {
  if (mutex == nullptr) {
    ::SetLastError(ERROR_INVALID_HANDLE);
    return WaitResult::Failed;
  }
  const DWORD waited = WaitForSingleObject(HandleOf(mutex), timeoutMs);
  if (waited == WAIT_ABANDONED) {
    ReleaseMutex(HandleOf(mutex));
    return WaitResult::Failed;
  }
  return win32::ToWaitResult(waited);
}

void MutexUnlock(Mutex *mutex) {
  if (mutex != nullptr) ReleaseMutex(HandleOf(mutex));
}

}  // namespace orlo::os
