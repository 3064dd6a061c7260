// counting_scratch.h: a counting allocator for the scratch-buffer seam
// (SetScratchAllocator), so a test sees that every path out of a call
// releases what it allocated.
#pragma once

#include <cstddef>
#include <cstdlib>

#include "acquisition/capture.h"

namespace orlo::test {

struct ScratchCounts {
  size_t allocated = 0;
  size_t released = 0;
};

inline ScratchCounts g_scratchCounts;

inline void *CountingAllocate(size_t bytes) {
  ++g_scratchCounts.allocated;
  return std::malloc(bytes);
}

inline void CountingRelease(void *p) {
  ++g_scratchCounts.released;
  std::free(p);
}

// Counts from zero until the scope ends, then the default allocator again.
class CountingScratchScope {
 public:
  CountingScratchScope() {
    g_scratchCounts = {};
    SetScratchAllocator(CountingAllocate, CountingRelease);
  }
  ~CountingScratchScope() { SetScratchAllocator(nullptr); }
  CountingScratchScope(const CountingScratchScope &) = delete;
  CountingScratchScope &operator=(const CountingScratchScope &) = delete;
  const ScratchCounts &counts() const { return g_scratchCounts; }
};

}  // namespace orlo::test
