// view_frames.cpp: the newest-frame slots and the hub of the live stream.
#include "view_frames.h"

#include <algorithm>

namespace orlocam {

// Three offers without a Take in between leave the third waiting and dropped_ at 2.
void NewestFrameSlot::Offer(PreviewPtr frame) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return;
    if (waiting_) ++dropped_;
    waiting_ = std::move(frame);
  }
  ready_.notify_all();
}

PreviewPtr NewestFrameSlot::Take(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate lets a frame offered before the call return at once; after a timeout waiting_ is
  // still null, and so is the result.
  ready_.wait_for(lock, timeout, [this] { return closed_ || waiting_ != nullptr; });
  if (closed_) return nullptr;
  PreviewPtr frame = std::move(waiting_);
  waiting_.reset();
  return frame;
}

void NewestFrameSlot::Close() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    // Lets go of the picture now, as Take returns null from here on even if one was waiting.
    waiting_.reset();
  }
  ready_.notify_all();
}

bool NewestFrameSlot::Closed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return closed_;
}

uint64_t NewestFrameSlot::Dropped() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return dropped_;
}

std::shared_ptr<NewestFrameSlot> FrameHub::Join(bool full) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (closed_ || clients_.size() >= maxClients_) return nullptr;
  clients_.push_back({std::make_shared<NewestFrameSlot>(), full});
  return clients_.back().slot;
}

// Takes the slot off the list; the client's own shared pointer keeps it alive until the client is
// done.
void FrameHub::Leave(const std::shared_ptr<NewestFrameSlot> &slot) {
  std::lock_guard<std::mutex> lock(mutex_);
  clients_.erase(std::remove_if(clients_.begin(), clients_.end(), [&](const Client &c) { return c.slot == slot; }),
                 clients_.end());
}

// Takes the hub's mutex, then a slot's. Slots do not call the hub, so the order cannot turn round.
void FrameHub::Publish(const PreviewPtr &frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const Client &client : clients_)
    if (client.full == frame->full) client.slot->Offer(frame);
}

bool FrameHub::Wants(bool full) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::any_of(clients_.begin(), clients_.end(), [&](const Client &c) { return c.full == full; });
}

size_t FrameHub::Clients() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return clients_.size();
}

void FrameHub::CloseAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Clients stay listed, and counted, until they call Leave.
  closed_ = true;
  for (const Client &client : clients_) client.slot->Close();
}

}  // namespace orlocam
