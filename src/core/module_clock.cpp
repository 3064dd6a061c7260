// module_clock.cpp: the one clock of the module's fixed waits.
#include "core/module_clock.h"

#include <atomic>

#include "hal/os.h"

namespace orlo {
namespace {

// Relaxed loads are enough for these two values, because neither one announces that other data is
// ready.
std::atomic<uint32_t> g_settleMs{kModuleTimes.settleMs};
std::atomic<uint32_t> g_stopBoundMs{kModuleTimes.stopBoundMs};

}  // namespace

ModuleTimes CurrentModuleTimes() {
  return ModuleTimes{g_settleMs.load(std::memory_order_relaxed), g_stopBoundMs.load(std::memory_order_relaxed)};
}

void SettlePause() { os::SleepMs(g_settleMs.load(std::memory_order_relaxed)); }

uint32_t StopBoundMs() { return g_stopBoundMs.load(std::memory_order_relaxed); }

// Each exchange stores the new value and yields the old one in a single step, so passing the
// returned pair back restores the earlier times.
ModuleTimes SetModuleTimesForTest(const ModuleTimes &times) {
  return ModuleTimes{g_settleMs.exchange(times.settleMs), g_stopBoundMs.exchange(times.stopBoundMs)};
}

}  // namespace orlo
