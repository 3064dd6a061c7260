// job_blocks.cpp: the memory of jobs. A job and the queue node that carries it
// are one block. Blocks are taken on the queueing thread and given back on
// the worker, so the allocator would hand each one across threads and make
// both sides wait for its locks; freed blocks are kept here instead and taken
// again by the next queueing call.
//
// A block is allocated only when none is spare, so the blocks in existence
// never outnumber the most jobs alive at one time (at most the pending limit
// plus the one in flight, per camera). The unload hook frees the spare ones.
#include <atomic>
#include <new>
#include <type_traits>

#include "acquisition/job_queue.h"

namespace orlo {
namespace {

// Aligned, so that a block spans as few cache lines as it can (one on the
// 32-bit target, two on the 64-bit one).
struct alignas(64) JobBlock {
  FrameJob job;
  QueueNode node;
  JobBlock *nextSpare = nullptr;
};
static_assert(std::is_standard_layout_v<JobBlock>, "a job's address must be its block's");

JobBlock *BlockOf(FrameJob *job) { return reinterpret_cast<JobBlock *>(job); }

// Given back by any thread, without a lock. Taken only all at once (by the
// queueing side, under g_spareLock), so no block is ever taken out of the
// middle of this list while another thread pushes onto it.
std::atomic<JobBlock *> g_returned{nullptr};

// The queueing calls' own list: the blocks last taken from g_returned. The
// lock is held only for a few pointer moves; queueing calls of different
// cameras may run at once.
Lock g_spareLock;
JobBlock *g_spare ORLO_GUARDED_BY(g_spareLock) = nullptr;

JobBlock *TakeSpare() {
  LockHold lock(g_spareLock);
  if (g_spare == nullptr) g_spare = g_returned.exchange(nullptr, std::memory_order_acquire);
  JobBlock *block = g_spare;
  if (block != nullptr) g_spare = block->nextSpare;
  return block;
}

void DeleteChain(JobBlock *block) {
  while (block != nullptr) {
    JobBlock *next = block->nextSpare;
    delete block;
    block = next;
  }
}

}  // namespace

QueueNode *NodeOf(FrameJob *job) { return &BlockOf(job)->node; }

FrameJob *NewFrameJob(uint32_t kind, void *payload, Orlo_JobCallback callback, uint32_t callbackFlags, void *userPtr,
                      uint32_t userData) {
  JobBlock *block = TakeSpare();
  if (block == nullptr) block = new (std::nothrow) JobBlock;
  if (block == nullptr) return nullptr;
  *block = JobBlock{};
  FrameJob *job = &block->job;
  job->kind = kind;
  job->callback = callback;
  job->callbackFlags = callbackFlags;
  job->userPtr = userPtr;
  job->userData = userData;
  job->payloadSize = kind == kFrameJob ? kFrameJobPayloadSize : kSettingsJobPayloadSize;
  job->payload = payload;
  return job;
}

void FreeJob(FrameJob *job) {
  JobBlock *block = BlockOf(job);
  block->nextSpare = g_returned.load(std::memory_order_relaxed);
  while (!g_returned.compare_exchange_weak(block->nextSpare, block, std::memory_order_release,
                                           std::memory_order_relaxed)) {
  }
}

void ReleaseSpareJobBlocks() {
  LockHold lock(g_spareLock);
  DeleteChain(g_spare);
  g_spare = nullptr;
  DeleteChain(g_returned.exchange(nullptr, std::memory_order_acquire));
}

}  // namespace orlo
