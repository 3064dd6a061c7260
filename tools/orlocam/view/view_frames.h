// view_frames.h: the preview frames on their way to the browsers. Each client
// of the live stream has a slot that holds only the newest frame: a client
// that reads slowly gets the latest picture when it is ready again, never a
// backlog. The hub hands frames to every slot and limits the clients.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orlocam {

// One encoded preview picture, shared by every client that sends it.
struct PreviewFrame {
  uint64_t number = 0;  // the frame's number since the viewer started
  bool full = false;    // full resolution (else the reduced preview)
  uint32_t width = 0, height = 0;
  int64_t capturedMs = 0;  // when its callback came, on the wall clock (ms since 1970)
  std::string jpeg;
};
using PreviewPtr = std::shared_ptr<const PreviewFrame>;

class NewestFrameSlot {
 public:
  // Keeps frame for the client; a frame still waiting is dropped (and counted).
  void Offer(PreviewPtr frame);
  // The waiting frame, or null after timeout or once the slot is closed.
  PreviewPtr Take(std::chrono::milliseconds timeout);
  void Close();
  bool Closed() const;
  uint64_t Dropped() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  PreviewPtr waiting_;
  bool closed_ = false;
  uint64_t dropped_ = 0;
};

class FrameHub {
 public:
  explicit FrameHub(size_t maxClients) : maxClients_(maxClients) {}
  // A slot for a new client of the full or the reduced preview; null when
  // maxClients are connected or the hub is closed.
  std::shared_ptr<NewestFrameSlot> Join(bool full);
  void Leave(const std::shared_ptr<NewestFrameSlot> &slot);
  // Offers the frame to every client of its resolution.
  void Publish(const PreviewPtr &frame);
  // Whether any client wants frames of this resolution.
  bool Wants(bool full) const;
  size_t Clients() const;
  // Closes every slot (their clients end) and refuses new ones.
  void CloseAll();

 private:
  struct Client {
    std::shared_ptr<NewestFrameSlot> slot;
    bool full;
  };
  mutable std::mutex mutex_;
  std::vector<Client> clients_;
  size_t maxClients_;
  bool closed_ = false;
};

}  // namespace orlocam
