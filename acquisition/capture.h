// capture.h: frame geometry, single-frame capture and the in-place pixel passes.
#pragma once

#include <cstdint>

#include "core/camera_table.h"
#include "orlo.h"

namespace orlo {

// Geometry and expected size of a frame from a record; shared by the worker's
// capture and the synchronous grab.
struct FramePlan {
  uint32_t width = 0;    // w = width / binX
  uint32_t height = 0;   // h = height / binY
  uint32_t rawSize = 0;  // w * h, doubled for 16-bit samples
  uint32_t expectedSize = 0;
  bool scaled = false;   // mode24 2: capture straight into the caller's buffer
  bool converting = false;
};

// Captures one frame from a streaming camera into the caller's descriptor;
// the result is also stored in frame->result. Runs on the worker thread.
Orlo_Result CaptureFrame(Orlo_Frame *frame, Orlo_Handle camera);

// In-place passes over the caller's buffer. FlipRows returns 1 for a format
// other than 8 and 11.
uint32_t ShiftSamples(Orlo_Frame *frame, bool shiftOnly);
uint32_t SwapOuterSamples(Orlo_Frame *frame);
uint32_t FlipRows(Orlo_Frame *frame);

}  // namespace orlo
