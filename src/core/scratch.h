// scratch.h: temporary buffers of a call. Every one comes from AllocateScratch
// and is released by its owner on every path out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace orlo {

// Releases a buffer of AllocateScratch (through the test seam's releaser
// when one is set, else free()).
void ReleaseScratch(void *p);

struct FreeDeleter {
  void operator()(void *p) const { ReleaseScratch(p); }
};
using ScratchBuffer = std::unique_ptr<unsigned char, FreeDeleter>;

// Null when the memory cannot be had (also for sizes the address space cannot
// hold). A request of 0 bytes still yields a valid (1-byte) buffer. A few
// released buffers of frame size are kept for the next requests;
// ReleaseKeptScratch frees them (Orlo_ReleaseDriver).
ScratchBuffer AllocateScratch(uint64_t bytes);
void ReleaseKeptScratch();

// Test seam: replaces the allocator behind AllocateScratch (null restores
// malloc) and, optionally, the releaser (null: free()). Without a releaser the
// replacement returns memory that free() releases, or null. Tests set both to
// count that every path out releases what it allocated; the seam is changed
// only while no scratch buffer is alive.
using ScratchAllocator = void *(*)(size_t bytes);
using ScratchReleaser = void (*)(void *p);
void SetScratchAllocator(ScratchAllocator allocator, ScratchReleaser releaser = nullptr);

}  // namespace orlo
