// semaphore.cpp: the exported semaphore functions (count 1, maximum 100).
#include "hal/hal_cells.h"

namespace {

constexpr int32_t kInitialCount = 1;
constexpr int32_t kMaximumCount = 100;

}  // namespace

using namespace orlo;

extern "C" {

ORLO_API HAL_Result ORLO_CALL HAL_SemaphoreCreate(HAL_Semaphore *semaphore) {
  if (semaphore == nullptr) return HAL_ERR_CREATE;
  HAL_SemaphoreCell *cell = hal::NewRecord<HAL_SemaphoreCell>();
  if (cell == nullptr) return HAL_ERR_CREATE;
  cell->semaphore = os::SemaphoreCreate(kInitialCount, kMaximumCount);
  if (cell->semaphore == nullptr) {
    delete cell;
    return HAL_ERR_CREATE;
  }
  *semaphore = cell;
  return HAL_OK;
}

// A null reference (an object whose creation failed) is not waited on.
ORLO_API HAL_Result ORLO_CALL HAL_SemaphoreWait(HAL_Semaphore semaphore) {
  if (semaphore == nullptr) return HAL_ERR_CREATE;
  return os::SemaphoreWait(semaphore->semaphore, os::kInfinite) == os::WaitResult::Signalled ? HAL_OK : HAL_ERR_CREATE;
}

// A release beyond the maximum is refused by the OS and deliberately not
// reported: callers rely on extra signals being harmless.
ORLO_API HAL_Result ORLO_CALL HAL_SemaphoreSignal(HAL_Semaphore semaphore) {
  if (semaphore != nullptr) os::SemaphoreRelease(semaphore->semaphore);
  return HAL_OK;
}

// Destroying a null reference (already destroyed, or never created) does
// nothing; a null address of a reference is refused.
ORLO_API HAL_Result ORLO_CALL HAL_SemaphoreDestroy(HAL_Semaphore *semaphore) {
  if (semaphore == nullptr) return HAL_ERR_CREATE;
  if (*semaphore == nullptr) return HAL_OK;
  os::SemaphoreDestroy((*semaphore)->semaphore);
  delete *semaphore;
  *semaphore = nullptr;
  return HAL_OK;
}

}  // extern "C"
