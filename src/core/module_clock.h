// module_clock.h: the waits and bounds that the module's behaviour fixes (the
// settle pause after a stream start, the bound on a stop's wait for a
// worker), read from this one place. The values below are the behaviour;
// only a test changes them, through SetModuleTimesForTest, to run the paths
// that wait without spending the real time. Internal to the module: no
// export reaches the setter.
#pragma once

#include <cstdint>

namespace orlo {

struct ModuleTimes {
  uint32_t settleMs;     // pause after a stream starts, before the exposure goes back
  uint32_t stopBoundMs;  // longest wait of a stop for a camera's worker
};

inline constexpr ModuleTimes kModuleTimes{100, 10000};

ModuleTimes CurrentModuleTimes();

// Sleeps the settle pause on the calling thread.
void SettlePause();

uint32_t StopBoundMs();

// Replaces the times and returns the ones in force before. Safe to call while
// other threads wait: a wait already under way keeps the time it read.
ModuleTimes SetModuleTimesForTest(const ModuleTimes &times);

}  // namespace orlo
