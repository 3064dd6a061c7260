// orlo_semaphore.cpp: the exported classes Orlo::OrloObject and
// Orlo::OrloSemaphore, built on the semaphore functions.
#include "hal/os.h"
#include "orlo_hal.h"

namespace Orlo {

namespace {

// Every message names the constructor, whichever member writes it; hosts
// match the texts as they are.
constexpr const char *kCreateFailed = "OrloSemaphore::OrloSemaphore() call to HAL_SemaphoreCreate failed\n";
constexpr const char *kDestroyFailed = "OrloSemaphore::OrloSemaphore() call to HAL_SemaphoreDestroy failed\n";
constexpr const char *kWaitFailed = "OrloSemaphore::OrloSemaphore() call to HAL_SemaphoreWait failed\n";
constexpr const char *kSignalFailed = "OrloSemaphore::OrloSemaphore() call to HAL_SemaphoreSignal failed\n";

}  // namespace

OrloObject &OrloObject::operator=(const OrloObject & /*other*/) { return *this; }

// An object whose semaphore could not be created holds null: Wait reports
// the failure and returns, Signal and the destructor leave it alone (the
// semaphore functions never touch a null reference).
OrloSemaphore::OrloSemaphore() : semaphore(nullptr) {
  if (HAL_SemaphoreCreate(&semaphore) != HAL_OK) {
    semaphore = nullptr;
    orlo::os::DebugOutput(kCreateFailed);
  }
}

OrloSemaphore::~OrloSemaphore() {
  if (HAL_SemaphoreDestroy(&semaphore) != HAL_OK) orlo::os::DebugOutput(kDestroyFailed);
}

void OrloSemaphore::Wait() {
  if (HAL_SemaphoreWait(semaphore) != HAL_OK) orlo::os::DebugOutput(kWaitFailed);
}

void OrloSemaphore::Signal() {
  if (HAL_SemaphoreSignal(semaphore) != HAL_OK) orlo::os::DebugOutput(kSignalFailed);
}

OrloSemaphore &OrloSemaphore::operator=(const OrloSemaphore &other) {
  semaphore = other.semaphore;
  return *this;
}

}  // namespace Orlo
