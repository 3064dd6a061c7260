// os_semaphore.cpp: the OS layer's counting semaphore on Windows.
#include "hal/win32/win32_support.h"

namespace orlo::os {

using win32::HandleOf;
using win32::ObjectOf;

// The kernel object keeps the count and enforces its limits: counts out of range make
// CreateSemaphoreA fail, which comes back as null with the system's last error set.
Semaphore *SemaphoreCreate(int32_t initialCount, int32_t maximumCount) {
  if (TakeFault(Fault::SemaphoreCreate)) return nullptr;
  return ObjectOf<Semaphore>(CreateSemaphoreA(nullptr, initialCount, maximumCount, nullptr));
}

bool SemaphoreDestroy(Semaphore *semaphore) {
  return semaphore != nullptr && CloseHandle(HandleOf(semaphore)) != FALSE;
}

bool SemaphoreRelease(Semaphore *semaphore) {
  // At the maximum ReleaseSemaphore fails and leaves the count unchanged.
  return semaphore != nullptr && ReleaseSemaphore(HandleOf(semaphore), 1, nullptr) != FALSE;
}

WaitResult SemaphoreWait(Semaphore *semaphore, uint32_t timeoutMs) {
  if (TakeFault(Fault::SemaphoreWait)) return WaitResult::Failed;
  if (semaphore == nullptr) {
    ::SetLastError(ERROR_INVALID_HANDLE);
    return WaitResult::Failed;
  }
  // A successful wait has already lowered the count by one.
  return win32::ToWaitResult(WaitForSingleObject(HandleOf(semaphore), timeoutMs));
}

}  // namespace orlo::os
