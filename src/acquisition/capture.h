// capture.h: frame geometry, single-frame capture and the in-place pixel passes.
// CaptureFrame (the worker's capture) is composed of four steps that the
// synchronous grab runs too, with its stream start and stop between them:
//   PlanFrame -> TestFrameBuffer -> CaptureRaw -> FinishFrame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "core/camera_table.h"
#include "core/scratch.h"
#include "core/vendor.h"
#include "orlo.h"

namespace orlo {

// ---------------------------------------------------------------------------
// One row of the conversion table: what converting into an image format means.

enum class ConversionStep : uint8_t { RawCopy, Vendor };
enum class PostPass : uint8_t { None, ShiftSamples, ShiftThenSwapOuter, FlipRows, Finish12 };

struct ConversionRow {
  uint32_t format;
  uint32_t bytesPerPixel;
  ConversionStep step;
  VendorApi::ConvertFn VendorApi::*convert;  // the vendor call of a Vendor step
  PostPass post;
  bool cameraBits;    // bits = the camera's bitDepth, else 8
  bool formatToZero;  // the delivered format becomes 0 (formats without a layout)
};

// The row of format; formats without a row of their own get the raw-copy row
// that delivers format 0.
const ConversionRow &ConversionRowOf(uint32_t format);

// ---------------------------------------------------------------------------
// The capture steps.

// Geometry and sizes of one frame from the camera's current record.
struct FramePlan {
  uint32_t width = 0;                  // w = width / binX
  uint32_t height = 0;                 // h = height / binY
  uint64_t rawSize = 0;                // w * h, doubled for 16-bit samples
  uint64_t expectedSize = 0;           // what frame->size reports
  uint64_t requiredSize = 0;           // the most the data stage writes: the buffer test's size
  uint32_t factor = 0;                 // mode24 2: factor41
  uint32_t scaleCode = 1;              // mode24 2: the code handed to ordinal 147
  bool scaled = false;                 // mode24 2: capture straight into the caller's buffer
  bool converting = false;             // convert set (and not scaled)
  const ConversionRow *row = nullptr;  // converting: the row of outputFormat
  ScratchBuffer scratch;               // converting by a vendor call: the raw capture, rawSize bytes
  void *target = nullptr;              // where the capture call writes
};

// Geometry, target and expected size; allocates the scratch
// buffer when a vendor call converts (every other frame, raw copies
// included, is captured straight into the caller's buffer). Results: Orlo_Success; Orlo_ErrBadSettings for a binning
// factor of 0 in the current record (nothing allocated); Orlo_ErrOutOfMemory.
Orlo_Result PlanFrame(const CameraEntry &entry, const Orlo_Frame &frame, FramePlan &plan);

// Orlo_ErrBufferTooSmall (scratch released) when the caller's buffer (a null
// buffer counts as 0 bytes) cannot take what the data stage writes.
Orlo_Result TestFrameBuffer(const Orlo_Frame &frame, FramePlan &plan);

// Orlo_ErrInvalidState when the scaled capture (mode24 2) is asked for while
// the software trigger is selected, else Orlo_Success.
Orlo_Result CheckCaptureMode(const SettingsRecord &current);

// One capture call (147, 273, or 277 with its one repeat), ordinal 192 after
// each failed call. On success frame->width and frame->height are set.
// Results: Orlo_Success, Orlo_ErrInvalidState, Orlo_ErrTimeout (scratch released).
Orlo_Result CaptureRaw(CameraEntry &entry, Orlo_Frame &frame, FramePlan &plan);

// Descriptor fields, bayerPattern, the data stage (conversion
// and post-pass) and the finish (result, camera, captureMark). A failed
// conversion call makes the result Orlo_ErrFrameFailed, after ordinal 192 when
// queryLastError (the grab does not ask). Releases the scratch buffer.
Orlo_Result FinishFrame(CameraEntry &entry, Orlo_Frame &frame, FramePlan &plan, bool queryLastError);

// The Bayer arrangement of a colourPattern value: 8..11 give 0..3, anything
// else 4.
uint32_t BayerPatternOf(float colourPattern);

// Captures one frame from a streaming camera into the caller's descriptor;
// the result is also stored in frame->result. Runs on the worker thread.
Orlo_Result CaptureFrame(Orlo_Frame *frame, Orlo_Handle camera);
// The same for a camera whose state the caller holds (the worker).
Orlo_Result CaptureFrameOf(CameraEntry &entry, Orlo_Frame &frame);

// In-place passes over the caller's buffer (pixel_passes.cpp). FlipRows
// returns 1 for a format other than 8 and 11, and for an image larger than
// its buffer; nothing is changed then.
uint32_t ShiftSamples(Orlo_Frame *frame, bool shiftOnly);
uint32_t SwapOuterSamples(Orlo_Frame *frame);
uint32_t FlipRows(Orlo_Frame *frame);
// Format 10's post-pass: the same bytes as ShiftSamples(frame, true) followed
// by SwapOuterSamples(frame), with the image's words shifted and exchanged in
// one pass over memory (the rest of the buffer is only shifted).
uint32_t ShiftThenSwapOuterSamples(Orlo_Frame *frame);

}  // namespace orlo
