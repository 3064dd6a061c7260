// os_fault.cpp: the test seam that makes chosen OS operations fail.
#include <atomic>
#include <cstddef>

#include "hal/os.h"

namespace orlo::os {
namespace {

// Keeps one budget of failures for each Fault kind, which InjectFault fills and TakeFault spends
// one call at a time. A call first uses up skip, then remaining; only one that takes from
// remaining leaves error as the last error and returns true. The counters are atomics, so several
// threads may call TakeFault at once.
constexpr size_t kFaultKinds = static_cast<size_t>(Fault::Count);

struct PendingFault {
  std::atomic<uint32_t> skip{0};
  std::atomic<uint32_t> remaining{0};
  std::atomic<uint32_t> error{0};
};

PendingFault g_faults[kFaultKinds];
// Any fault pending at all; keeps TakeFault to one load on the ordinary path.
std::atomic<uint32_t> g_anyPending{0};

}  // namespace

void InjectFault(Fault fault, uint32_t count, uint32_t error, uint32_t skip) {
  const size_t index = static_cast<size_t>(fault);
  if (index >= kFaultKinds) return;
  g_faults[index].error.store(error, std::memory_order_relaxed);
  g_faults[index].skip.store(skip, std::memory_order_relaxed);
  // Stored last, with release, so that a TakeFault that reads this count also sees the error and
  // skip stored before it.
  g_faults[index].remaining.store(count, std::memory_order_release);
  if (count != 0) g_anyPending.store(1, std::memory_order_release);
}

void ClearFaults() {
  for (PendingFault &fault : g_faults) fault.remaining.store(0, std::memory_order_release);
  g_anyPending.store(0, std::memory_order_release);
}

bool TakeFault(Fault fault) {
  if (g_anyPending.load(std::memory_order_relaxed) == 0) return false;
  const size_t index = static_cast<size_t>(fault);
  if (index >= kFaultKinds) return false;
  PendingFault &pending = g_faults[index];
  if (pending.remaining.load(std::memory_order_acquire) == 0) return false;
  uint32_t skip = pending.skip.load(std::memory_order_relaxed);
  // With skip 2 and count 1, two calls return false here, the third fails and the fourth passes. A
  // lost exchange reloads skip and tries again.
  while (skip != 0) {
    if (pending.skip.compare_exchange_weak(skip, skip - 1, std::memory_order_acq_rel)) return false;
  }
  uint32_t left = pending.remaining.load(std::memory_order_acquire);
  while (left != 0) {
    if (pending.remaining.compare_exchange_weak(left, left - 1, std::memory_order_acq_rel)) {
      SetLastErrorNumber(pending.error.load(std::memory_order_relaxed));
      return true;
    }
  }
  return false;
}

}  // namespace orlo::os
