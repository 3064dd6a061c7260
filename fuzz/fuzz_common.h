// fuzz_common.h: what the fuzz targets share: one small simulated camera,
// opened once per process, and a reader that turns the input into values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "orlo.h"
#include "vendorcam_sim.h"

namespace orlo_fuzz {

// A small colour sensor in fast timing keeps every capture cheap, so the time
// goes to the module's checks rather than to rendering or waiting for frames.
inline constexpr const char *kCamera = "model=485,serial=48501,pattern=8,bits=12,width=64,height=48,timing=fast";

// The camera every input runs against, and the settings it opened with.
inline Orlo_Handle g_camera = 0;
inline Orlo_Settings g_defaults{};

// Opens the simulated camera, starts its stream and keeps its settings:
// queueing needs a stream, and a grab on a streaming camera skips the stream
// start's settling pause. Aborts the process when the simulator cannot
// provide it (not an input fault). For LLVMFuzzerInitialize.
inline void OpenCamera() {
  vendorcam_sim_set_timing(VENDORCAM_SIM_TIMING_FAST);
  if (vendorcam_sim_set_cameras(kCamera) != 0) std::abort();
  Orlo_CameraListEntry list[4];
  uint32_t count = 4;
  if (Orlo_ListCameras(list, &count) != Orlo_Success || count < 1) std::abort();
  if (Orlo_OpenCamera(1, &g_camera) != Orlo_Success || g_camera == 0) std::abort();
  if (Orlo_SetStreaming(g_camera, 1) != Orlo_Success) std::abort();
  if (Orlo_ReadSettingsFromCam(g_camera, &g_defaults) != Orlo_Success) std::abort();
}

// Back to the settings the camera opened with, so one input's settings do
// not steer the next.
inline void RestoreDefaults() {
  Orlo_Settings defaults = g_defaults;
  Orlo_SendSettingsToCam(g_camera, &defaults);
}

// Reads the input front to back; past its end every value is 0.
class Reader {
 public:
  Reader(const uint8_t *data, size_t size) : data_(data), size_(size) {}
  uint8_t U8() { return pos_ < size_ ? data_[pos_++] : 0; }
  // Little-endian; the low part is read first (the operands of | are not
  // evaluated in a fixed order, so each part is read on its own line).
  uint16_t U16() {
    const uint16_t low = U8();
    return static_cast<uint16_t>(low | (U8() << 8));
  }
  uint32_t U32() {
    const uint32_t low = U16();
    return low | (static_cast<uint32_t>(U16()) << 16);
  }
  uint64_t U64() {
    const uint64_t low = U32();
    return low | (static_cast<uint64_t>(U32()) << 32);
  }
  // Copies up to n bytes of what is left into out, zero-filling the rest.
  void Bytes(void *out, size_t n) {
    size_t take = size_ - pos_ < n ? size_ - pos_ : n;
    if (take > 0) std::memcpy(out, data_ + pos_, take);
    std::memset(static_cast<uint8_t *>(out) + take, 0, n - take);
    pos_ += take;
  }

 private:
  const uint8_t *data_;
  size_t size_;
  size_t pos_ = 0;
};

}  // namespace orlo_fuzz
