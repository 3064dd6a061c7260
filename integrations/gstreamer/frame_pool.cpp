// frame_pool.cpp: slots queued into the module, finished by its callbacks,
// lent downstream and queued again when downstream lets go.
#include "frame_pool.h"

#include <new>

namespace orlo::gst {

FramePool::FramePool(const host::ModuleApi &api, Orlo_Handle camera, uint64_t periodNs)
    : api_(api), camera_(camera), clock_(periodNs) {
  g_mutex_init(&queueLock_);
  g_mutex_init(&lock_);
  g_cond_init(&changed_);
}

FramePool::~FramePool() {
  g_cond_clear(&changed_);
  g_mutex_clear(&lock_);
  g_mutex_clear(&queueLock_);
}

// Returns a complete pool or null with error set. The slot vector gets its final size here,
// because slot addresses are later held by the module, the ready list and downstream buffers.
FramePool *FramePool::Create(const host::ModuleApi &api, Orlo_Handle camera, uint32_t count, uint32_t bytes,
                             uint64_t periodNs, std::string &error) {
  auto *pool = new (std::nothrow) FramePool(api, camera, periodNs);
  if (pool == nullptr) {
    error = "out of memory";
    return nullptr;
  }
  pool->bytes_ = bytes;
  pool->slots_.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    Slot &slot = pool->slots_[i];
    slot.pool = pool;
    slot.index = i;
    slot.capacity = bytes;
    slot.bytes.reset(new (std::nothrow) uint8_t[bytes]);
    if (!slot.bytes) {
      error = "cannot allocate " + std::to_string(count) + " frame buffers of " + std::to_string(bytes) + " bytes";
      // Dropping the only reference deletes the pool along with the buffers allocated so far.
      pool->Unref();
      return nullptr;
    }
  }
  return pool;
}

// fetch_sub() returns the count before the decrement, so 1 marks the last holder. With the owner
// and two lent buffers holding references, the pool goes when the third of them lets go.
void FramePool::Unref() {
  if (refs_.fetch_sub(1) == 1) delete this;
}

// The caller holds queueLock_. The slot is marked Queued before the call, since OnFrameDone()
// ignores a slot in another state and an early callback would be lost.
Orlo_Result FramePool::QueueLocked(Slot &slot) {
  slot.frame = Orlo_Frame{};
  slot.frame.buffer = slot.bytes.get();
  slot.frame.bufferSize = slot.capacity;
  g_mutex_lock(&lock_);
  slot.state = SlotState::Queued;
  g_mutex_unlock(&lock_);
  // The callback may come before the call returns; it takes only lock_.
  const Orlo_Result r = api_.QueueFrame(camera_, &slot.frame, OnFrameDone, 0, this, slot.index);
  if (r != Orlo_Success) {
    g_mutex_lock(&lock_);
    slot.state = SlotState::Idle;
    g_mutex_unlock(&lock_);
  }
  return r;
}

// Queues only idle slots; those still downstream come back through Requeue(). A refusal does not
// end the loop, so the other slots are still tried, and the first error is returned.
Orlo_Result FramePool::Start() {
  g_mutex_lock(&queueLock_);
  running_ = true;
  Orlo_Result first = Orlo_Success;
  for (Slot &slot : slots_) {
    g_mutex_lock(&lock_);
    const bool idle = slot.state == SlotState::Idle;
    g_mutex_unlock(&lock_);
    if (!idle) continue;
    const Orlo_Result r = QueueLocked(slot);
    if (r != Orlo_Success && first == Orlo_Success) first = r;
  }
  g_mutex_unlock(&queueLock_);
  return first;
}

void FramePool::Stop() {
  g_mutex_lock(&queueLock_);
  const bool wasRunning = running_;
  // Cleared under queueLock_ before the abort: a Requeue() in progress finishes first, and later
  // ones park their slot as Idle. The abort itself runs with neither lock held, because callbacks
  // take lock_.
  running_ = false;
  g_mutex_unlock(&queueLock_);
  if (wasRunning && api_.Abort != nullptr) api_.Abort(camera_);
  g_mutex_lock(&lock_);
  // Slots lent downstream keep their state, as their memory is still in use; OnBufferFreed()
  // brings them back later.
  for (Slot &slot : slots_)
    if (slot.state != SlotState::Downstream) slot.state = SlotState::Idle;
  ready_.clear();
  g_cond_broadcast(&changed_);
  g_mutex_unlock(&lock_);
}

void ORLO_CALL FramePool::OnFrameDone(void *userPtr, uint32_t index, Orlo_Result result, uint32_t /*flags*/) {
  auto *pool = static_cast<FramePool *>(userPtr);
  // Both clocks are read before taking lock_, so waiting for the lock does not shift the frame's
  // time.
  const uint64_t mono = host::MonotonicNowNs();
  const int64_t utc = host::UtcNowNs();
  g_mutex_lock(&pool->lock_);
  // A callback for a slot that is no longer Queued is dropped, which keeps a slot from entering
  // the ready list twice.
  if (index < pool->slots_.size() && pool->slots_[index].state == SlotState::Queued) {
    Slot &slot = pool->slots_[index];
    slot.frame.result = result;
    // A failed capture is no frame of the camera's: it takes no number.
    if (result == Orlo_Success) slot.stamp = pool->clock_.Stamp(mono, utc);
    slot.state = SlotState::Ready;
    pool->ready_.push_back(&slot);
    g_cond_broadcast(&pool->changed_);
  }
  g_mutex_unlock(&pool->lock_);
}

Finished FramePool::Wait(uint32_t timeoutMs) {
  // The deadline is absolute, so repeated wake-ups do not lengthen the wait: 200 ms becomes now +
  // 200000 microseconds. A timeout of 0 ignores it and waits without limit.
  const gint64 deadline = g_get_monotonic_time() + gint64(timeoutMs) * G_TIME_SPAN_MILLISECOND;
  Finished out;
  g_mutex_lock(&lock_);
  for (;;) {
    // Tested before the ready list, so flushing wins over finished frames, which stay in the list
    // for a later call.
    if (flushing_) {
      out.kind = Finished::Flushing;
      break;
    }
    if (!ready_.empty()) {
      out.slot = ready_.front();
      ready_.pop_front();
      out.result = out.slot->frame.result;
      out.kind = out.result == Orlo_Success ? Finished::Frame : Finished::Failed;
      break;
    }
    if (timeoutMs == 0) {
      g_cond_wait(&changed_, &lock_);
    } else if (!g_cond_wait_until(&changed_, &lock_, deadline)) {
      out.kind = Finished::TimedOut;
      break;
    }
  }
  g_mutex_unlock(&lock_);
  return out;
}

void FramePool::SetFlushing(bool flushing) {
  g_mutex_lock(&lock_);
  // Stays in force until cleared by another call; the broadcast makes a blocked Wait() see it at
  // once.
  flushing_ = flushing;
  g_cond_broadcast(&changed_);
  g_mutex_unlock(&lock_);
}

GstBuffer *FramePool::Wrap(Slot *slot) {
  g_mutex_lock(&lock_);
  slot->state = SlotState::Downstream;
  g_mutex_unlock(&lock_);
  // Each lent buffer holds a pool reference, released in OnBufferFreed(), so the memory stays
  // valid even if the owner drops the pool first.
  Ref();
  return gst_buffer_new_wrapped_full(GstMemoryFlags(0), slot->bytes.get(), slot->capacity, 0, slot->frame.size, slot,
                                     OnBufferFreed);
}

void FramePool::Requeue(Slot *slot) {
  // Held across the test of running_ and the queueing, so Stop() cannot fall between them and
  // leave a frame queued after its abort.
  g_mutex_lock(&queueLock_);
  if (running_) {
    // A refusal reaches the element as a failed frame, so it never waits
    // for a slot that is in nobody's hands.
    const Orlo_Result r = QueueLocked(*slot);
    if (r != Orlo_Success) {
      g_mutex_lock(&lock_);
      slot->frame.result = r;
      slot->state = SlotState::Ready;
      ready_.push_back(slot);
      g_cond_broadcast(&changed_);
      g_mutex_unlock(&lock_);
    }
  } else {
    g_mutex_lock(&lock_);
    slot->state = SlotState::Idle;
    g_mutex_unlock(&lock_);
  }
  g_mutex_unlock(&queueLock_);
}

// Downstream has let go of the last reference to the slot's memory.
void FramePool::OnBufferFreed(gpointer data) {
  auto *slot = static_cast<Slot *>(data);
  FramePool *pool = slot->pool;
  // Must precede the Unref(), which may delete the pool and the slot with it.
  pool->Requeue(slot);
  pool->Unref();
}

}  // namespace orlo::gst
