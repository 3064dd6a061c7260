// scratch.cpp: the temporary buffers of a call (AllocateScratch),
// with a few freed ones kept for the next frame.
//
// Why keep them: a converted frame's raw capture is a buffer of several MiB
// per frame. glibc's malloc soon serves such sizes from its heap again, but
// the Windows heap hands every block above about half a MiB to the system
// and takes it back on free, so each frame paid for page faults on fresh
// zeroed pages: on the win32 build under Wine, rgb24 frames of 5 MP streamed
// at 0.5 of the native rate instead of 0.7. The blocks freed last wait in a
// handful of slots (one per camera streaming at once, roughly) and go to the
// next request they are large enough for; Orlo_ReleaseDriver frees them.
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/scratch.h"

namespace orlo {
namespace {

std::atomic<ScratchAllocator> g_scratchAllocator{nullptr};
std::atomic<ScratchReleaser> g_scratchReleaser{nullptr};

// Each block of the default allocator starts with its usable size, in a
// header as large as malloc's alignment, so the buffer keeps that alignment.
constexpr size_t kHeader = alignof(std::max_align_t) > sizeof(size_t) ? alignof(std::max_align_t) : sizeof(size_t);
// Smaller blocks are cheap to get anew; keeping them would only hold memory.
constexpr size_t kKeepMin = size_t{256} << 10;
constexpr int kSlots = 4;
std::atomic<unsigned char *> g_kept[kSlots];

size_t SizeOf(const unsigned char *block) {
  size_t size;
  std::memcpy(&size, block, sizeof size);
  return size;
}

unsigned char *NewBlock(size_t size) {
  if (size > std::numeric_limits<size_t>::max() - kHeader) return nullptr;
  auto *block = static_cast<unsigned char *>(std::malloc(kHeader + size));
  if (block != nullptr) std::memcpy(block, &size, sizeof size);
  return block;
}

// A kept block of at least size bytes, else a new one (null when the memory
// cannot be had). Kept blocks too small for it are freed on the way: the
// frames they served have grown.
unsigned char *TakeBlock(size_t size) {
  if (size >= kKeepMin) {
    for (std::atomic<unsigned char *> &slot : g_kept) {
      unsigned char *block = slot.exchange(nullptr, std::memory_order_acquire);
      if (block == nullptr) continue;
      if (SizeOf(block) >= size) return block;
      std::free(block);
    }
  }
  return NewBlock(size);
}

void GiveBlock(unsigned char *block) {
  if (SizeOf(block) >= kKeepMin) {
    for (std::atomic<unsigned char *> &slot : g_kept) {
      unsigned char *empty = nullptr;
      if (slot.compare_exchange_strong(empty, block, std::memory_order_release, std::memory_order_relaxed)) return;
    }
  }
  std::free(block);
}

}  // namespace

ScratchBuffer AllocateScratch(uint64_t bytes) {
  if (bytes > std::numeric_limits<size_t>::max()) return nullptr;
  const size_t size = bytes == 0 ? 1 : static_cast<size_t>(bytes);
  ScratchAllocator allocator = g_scratchAllocator.load(std::memory_order_acquire);
  if (allocator != nullptr) return ScratchBuffer(static_cast<unsigned char *>(allocator(size)));
  unsigned char *block = TakeBlock(size);
  return ScratchBuffer(block != nullptr ? block + kHeader : nullptr);
}

void ReleaseScratch(void *p) {
  if (p == nullptr) return;
  // The seam is changed only while no buffer is alive, so it tells which
  // allocator made this one.
  if (g_scratchAllocator.load(std::memory_order_acquire) != nullptr) {
    ScratchReleaser releaser = g_scratchReleaser.load(std::memory_order_acquire);
    if (releaser != nullptr) {
      releaser(p);
    } else {
      std::free(p);
    }
    return;
  }
  GiveBlock(static_cast<unsigned char *>(p) - kHeader);
}

void ReleaseKeptScratch() {
  for (std::atomic<unsigned char *> &slot : g_kept) std::free(slot.exchange(nullptr, std::memory_order_acquire));
}

void SetScratchAllocator(ScratchAllocator allocator, ScratchReleaser releaser) {
  g_scratchReleaser.store(releaser, std::memory_order_release);
  g_scratchAllocator.store(allocator, std::memory_order_release);
}

}  // namespace orlo
