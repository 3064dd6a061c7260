// hal_cells.h: the heap cells behind the portability layer's opaque
// references, and the one allocation path for the layer's cells and records.
#pragma once

#include <atomic>
#include <new>

#include "hal/os.h"
#include "orlo_hal.h"

struct HAL_SemaphoreCell {
  orlo::os::Semaphore *semaphore;
};

struct HAL_ConditionCell {
  orlo::os::Event *event;
};

namespace orlo::hal {

// A zero-filled T from the heap, or null when the heap (or the fault seam)
// refuses.
template <typename T>
T *NewRecord() {
  if (os::TakeFault(os::Fault::Allocation)) return nullptr;
  return new (std::nothrow) T{};
}

// The wait of HAL_ConditionTimedWait lasts timeoutMicroseconds / 1000 ms
// (remainder dropped). A quotient of exactly all ones (32 bits) means no
// limit; a longer one is waited in slices, each below what the OS wait takes,
// so that no value wraps into a short wait.
constexpr uint64_t ConditionTimeoutMs(uint64_t timeoutMicroseconds) { return timeoutMicroseconds / 1000u; }

// The next OS wait of a timed wait with remainingMs still to go: the rest
// when it fits below the OS's no-limit value, else the longest finite wait.
constexpr uint32_t ConditionSliceMs(uint64_t remainingMs) {
  return remainingMs < os::kInfinite ? static_cast<uint32_t>(remainingMs) : os::kInfinite - 1u;
}

// `running` of a HAL_ThreadInfo is a plain 32-bit word of a public record,
// written by the thread itself and read by others; inside the layer it is
// always accessed atomically.
inline int32_t LoadRunning(HAL_ThreadInfo *info) {
  return std::atomic_ref<int32_t>(info->running).load(std::memory_order_acquire);
}
inline void StoreRunning(HAL_ThreadInfo *info, int32_t value) {
  std::atomic_ref<int32_t>(info->running).store(value, std::memory_order_release);
}

}  // namespace orlo::hal
