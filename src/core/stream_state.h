// stream_state.h: the camera's stream state (0 idle, 1 video, 2 snapshot),
// kept in the current record's streamingCopy, and the routine that starts and
// stops the vendor stream.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/camera_table.h"

namespace orlo {

enum StreamState : uint32_t { kStreamIdle = 0, kStreamVideo = 1, kStreamSnapshot = 2 };

// The state is read by the worker thread without a lock while host threads
// may change it, so every access goes through these two.
inline uint32_t ReadStreamState(CameraEntry &entry) {
  return std::atomic_ref<uint32_t>(entry.current.streamingCopy).load(std::memory_order_acquire);
}
inline void WriteStreamState(CameraEntry &entry, uint32_t state) {
  std::atomic_ref<uint32_t>(entry.current.streamingCopy).store(state, std::memory_order_release);
}

// Starts (on non-zero) or stops the stream. Results: Orlo_Success, Orlo_ErrInvalidHandle, Orlo_ErrStreamFailed,
// Orlo_ErrNotStreaming.
Orlo_Result SetStreamState(Orlo_Handle camera, uint32_t on);
// The same for a camera whose state the caller holds (the worker).
Orlo_Result SetStreamStateOf(CameraEntry &entry, uint32_t on);

}  // namespace orlo
