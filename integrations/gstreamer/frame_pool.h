// frame_pool.h: the element's frame buffers. The module writes each frame
// straight into a slot's memory through its queue (Orlo_QueueFrame); the
// buffer pushed downstream wraps that memory, and the slot goes back to the
// queue only when downstream releases the buffer, so no frame is copied and
// no memory is reused while anyone still holds it.
#pragma once

#include <gst/gst.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "frame_meta.h"
#include "module_api.h"

namespace orlo::gst {

// Who has a slot: nobody, the module's queue, the element (a finished frame
// not yet pushed), or downstream.
enum class SlotState { Idle, Queued, Ready, Downstream };

struct Slot {
  class FramePool *pool = nullptr;
  uint32_t index = 0;
  std::unique_ptr<uint8_t[]> bytes;
  uint32_t capacity = 0;
  Orlo_Frame frame{};
  SlotState state = SlotState::Idle;  // guarded by the pool's lock
  host::FrameStamp stamp;             // guarded by the pool's lock
};

// What Wait hands out: a finished frame, or why there is none.
struct Finished {
  enum Kind { Frame, Flushing, TimedOut, Failed } kind = Flushing;
  Slot *slot = nullptr;
  Orlo_Result result = Orlo_Success;  // Failed: the frame's result
};

// Counted: the element holds one reference, every buffer downstream one, so
// the slots outlive an element that stopped while buffers were still out.
class FramePool {
 public:
  // count slots of bytes each; periodNs numbers the frames (FrameClock).
  static FramePool *Create(const host::ModuleApi &api, Orlo_Handle camera, uint32_t count, uint32_t bytes,
                           uint64_t periodNs, std::string &error);
  void Ref() { refs_.fetch_add(1); }
  void Unref();

  // Queues every idle slot; the first refusal's result, else Orlo_Success.
  // While the pool is stopped nothing is queued.
  Orlo_Result Start();
  // No further queueing; the camera's queue is aborted (Orlo_Abort returns
  // once its worker has ended, so no callback comes later) and every slot
  // that is not downstream becomes idle.
  void Stop();

  // Waits for the next finished frame, at most timeoutMs (0: no limit),
  // until SetFlushing(true).
  Finished Wait(uint32_t timeoutMs);
  void SetFlushing(bool flushing);

  // A buffer downstream that wraps the slot's frame (frame.size bytes); the
  // slot returns to the queue when the buffer is freed.
  GstBuffer *Wrap(Slot *slot);
  // A finished slot that is not pushed goes back to the queue.
  void Requeue(Slot *slot);

  const host::FrameClock &clock() const { return clock_; }
  uint32_t capacity() const { return bytes_; }

 private:
  FramePool(const host::ModuleApi &api, Orlo_Handle camera, uint64_t periodNs);
  ~FramePool();
  static void ORLO_CALL OnFrameDone(void *userPtr, uint32_t index, Orlo_Result result, uint32_t flags);
  static void OnBufferFreed(gpointer slot);
  // Under queueLock_.
  Orlo_Result QueueLocked(Slot &slot);

  const host::ModuleApi &api_;
  const Orlo_Handle camera_;
  std::atomic<int> refs_{1};
  uint32_t bytes_ = 0;
  std::vector<Slot> slots_;
  // queueLock_ serialises the module's queueing calls with Stop, so nothing
  // is queued once Stop has begun; it is never taken inside a callback.
  GMutex queueLock_;
  bool running_ = false;  // guarded by queueLock_
  GMutex lock_;           // the slots' states, ready_, flushing_, clock_
  GCond changed_;
  std::deque<Slot *> ready_;
  bool flushing_ = false;
  host::FrameClock clock_;
};

}  // namespace orlo::gst
