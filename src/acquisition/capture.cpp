// capture.cpp: frame geometry, the conversion table and CaptureFrame with the
// steps it shares with the synchronous grab.
#include "acquisition/capture.h"

#include <algorithm>
#include <limits>

#include "core/stream_state.h"
#include "settings/image_formats.h"

namespace orlo {
namespace {

// Sizes are worked out in 64 bits and saturate, so a record with absurd
// fields cannot wrap a size below the caller's buffer.
constexpr uint64_t kSizeLimit = std::numeric_limits<uint64_t>::max();
uint64_t MulSat(uint64_t a, uint64_t b) { return (a != 0 && b > kSizeLimit / a) ? kSizeLimit : a * b; }

constexpr ConversionStep kCopy = ConversionStep::RawCopy;
constexpr ConversionStep kCall = ConversionStep::Vendor;

// What converting into each image format means (format, bytes per pixel,
// step, vendor call, post-pass, bits from the camera, format becomes 0).
constexpr ConversionRow kConversionRows[] = {
    {0, 1, kCopy, nullptr, PostPass::None, false, false},
    {1, 2, kCopy, nullptr, PostPass::ShiftSamples, true, false},
    {2, 1, kCall, &VendorApi::convertTo2, PostPass::None, false, false},
    {3, 2, kCall, &VendorApi::convertTo3, PostPass::ShiftSamples, true, false},
    {4, 1, kCopy, nullptr, PostPass::None, false, false},
    {5, 2, kCopy, nullptr, PostPass::ShiftSamples, true, false},
    {8, 3, kCall, &VendorApi::convertTo8, PostPass::FlipRows, false, false},
    {10, 6, kCall, &VendorApi::convertTo10, PostPass::ShiftThenSwapOuter, true, false},
    {11, 4, kCall, &VendorApi::convertTo11, PostPass::FlipRows, false, false},
    {12, 3, kCall, &VendorApi::convertTo8, PostPass::Finish12, false, false},
};
// Formats 6, 7, 9 and every unknown code: a raw copy delivered as format 0.
constexpr ConversionRow kOtherFormatRow = {0, 1, kCopy, nullptr, PostPass::None, false, true};

constexpr bool RowsAgreeWithFormatSizes() {
  for (const ConversionRow &row : kConversionRows) {
    if (row.bytesPerPixel != BytesPerPixel(row.format)) return false;
  }
  return true;
}
static_assert(RowsAgreeWithFormatSizes(), "conversion rows and image_formats.h disagree on a pixel size");

// The scale factor of the scaled capture and the code ordinal 147 takes; any
// other factor is sent as code 1, which delivers the unscaled image.
struct ScaleRow {
  uint32_t factor;
  uint32_t code;
};
constexpr ScaleRow kScaleRows[] = {{2, 2}, {3, 4}, {4, 8}};

ScaleRow ScaleRowOf(uint32_t factor) {
  for (const ScaleRow &row : kScaleRows) {
    if (row.factor == factor) return row;
  }
  return {1, 1};
}

void PlanScaled(const SettingsRecord &rec, const Orlo_Frame &frame, uint64_t pixels, FramePlan &plan) {
  const ScaleRow row = ScaleRowOf(rec.factor41);
  plan.scaled = true;
  plan.factor = rec.factor41;
  plan.scaleCode = row.code;
  plan.expectedSize = MulSat(MulSat(MulSat(plan.factor, plan.factor), pixels), 3);
  // A factor of 0 (or above 4) reports its own size but the vendor delivers
  // the code-1 image; the buffer must take what is actually written.
  const uint64_t written = MulSat(MulSat(uint64_t{row.factor} * row.factor, pixels), 3);
  plan.requiredSize = std::max(plan.expectedSize, written);
  plan.target = frame.buffer;
}

// A row whose conversion is a copy of the raw bytes has the vendor capture
// straight into the caller's buffer: the bytes end up exactly where the copy
// would have put them, without a temporary frame and a pass over it. Only the
// vendor conversions need the raw frame apart from their output.
Orlo_Result PlanConverted(const SettingsRecord &rec, const Orlo_Frame &frame, uint64_t pixels, FramePlan &plan) {
  plan.converting = true;
  plan.row = &ConversionRowOf(rec.outputFormat);
  plan.expectedSize = MulSat(pixels, plan.row->bytesPerPixel);
  if (plan.row->step == kCopy) {
    // The capture writes the raw size, which may exceed the expected size.
    plan.requiredSize = std::max(plan.expectedSize, plan.rawSize);
    plan.target = frame.buffer;
    return Orlo_Success;
  }
  plan.scratch = AllocateScratch(plan.rawSize);
  if (!plan.scratch) return Orlo_ErrOutOfMemory;
  plan.requiredSize = plan.expectedSize;
  plan.target = plan.scratch.get();
  return Orlo_Success;
}

bool ShiftOnlyFor(const SettingsRecord &rec) { return rec.colourPatternFlags == 0x80000000u; }

uint16_t CameraBits(const CameraEntry &entry) { return static_cast<uint16_t>(entry.bitDepth); }

void RunPostPass(PostPass pass, const CameraEntry &entry, Orlo_Frame &frame) {
  switch (pass) {
    case PostPass::None:
      break;
    case PostPass::ShiftSamples:
      ShiftSamples(&frame, ShiftOnlyFor(entry.current));
      break;
    case PostPass::ShiftThenSwapOuter:
      ShiftThenSwapOuterSamples(&frame);  // this shift never exchanges bytes
      break;
    case PostPass::FlipRows:
      FlipRows(&frame);
      break;
    case PostPass::Finish12:
      Vendor().finishFormat12(frame.buffer, frame.width, frame.height);  // result ignored
      break;
  }
}

// The conversion step of the plan's row from the scratch buffer into the
// caller's buffer (a raw copy's bytes are there already, see PlanConverted),
// then bits and the post-pass (which run even when the conversion call
// failed).
Orlo_Result ConvertFrame(const CameraEntry &entry, Orlo_Frame &frame, const FramePlan &plan, bool queryLastError) {
  const SettingsRecord &rec = entry.current;
  const ConversionRow &row = *plan.row;
  Orlo_Result result = Orlo_Success;
  if (row.formatToZero) frame.format = 0;
  if (row.step == kCall) {
    const ConversionRecord conversion{rec.prop64, rec.prop65};
    VendorApi &vendor = Vendor();
    if ((vendor.*row.convert)(entry.handle, frame.buffer, plan.scratch.get(), plan.width, plan.height,
                              rec.format.pixelDepth, &conversion) == 0) {
      if (queryLastError) vendor.lastError();
      result = Orlo_ErrFrameFailed;
    }
  }
  frame.bits = row.cameraBits ? CameraBits(entry) : 8;
  RunPostPass(row.post, entry, frame);
  return result;
}

// The data stage of the frames that are not converted here.
void FinishUnconverted(const CameraEntry &entry, Orlo_Frame &frame) {
  const SettingsRecord &rec = entry.current;
  const bool monochrome = rec.colourPattern == 0.0f;
  if (rec.format.pixelDepth == 1) {
    if (monochrome) frame.format = Orlo_FormatMono16;
    frame.bits = CameraBits(entry);
    ShiftSamples(&frame, ShiftOnlyFor(rec));
  } else {
    if (monochrome) frame.format = Orlo_FormatMono8;
    frame.bits = 8;
  }
}

Orlo_Result CaptureInto(Orlo_Frame &frame, CameraEntry &entry) {
  if (ReadStreamState(entry) == kStreamIdle) return Orlo_ErrNotStreaming;
  FramePlan plan;
  Orlo_Result result = PlanFrame(entry, frame, plan);
  if (result == Orlo_Success) result = TestFrameBuffer(frame, plan);
  if (result == Orlo_Success) result = CaptureRaw(entry, frame, plan);
  if (result != Orlo_Success) return result;
  return FinishFrame(entry, frame, plan, true);
}

}  // namespace

const ConversionRow &ConversionRowOf(uint32_t format) {
  for (const ConversionRow &row : kConversionRows) {
    if (row.format == format) return row;
  }
  return kOtherFormatRow;
}

uint32_t BayerPatternOf(float colourPattern) {
  // Truncation toward zero maps [8, 12) onto 8..11; everything else
  // (including NaN, which fails both tests) has no arrangement.
  if (!(colourPattern >= 8.0f && colourPattern < 12.0f)) return 4;
  return static_cast<uint32_t>(colourPattern) - 8;
}

Orlo_Result PlanFrame(const CameraEntry &entry, const Orlo_Frame &frame, FramePlan &plan) {
  const SettingsRecord &rec = entry.current;
  // A binning factor of 0 would divide by zero. The camera's read-back and
  // the setters never produce one, but a caller's blob can carry it into the
  // current record; such a frame is refused as bad settings and nothing is
  // captured.
  if (rec.format.binX == 0 || rec.format.binY == 0) return Orlo_ErrBadSettings;
  plan.width = rec.format.width / rec.format.binX;
  plan.height = rec.format.height / rec.format.binY;
  const uint64_t pixels = uint64_t{plan.width} * plan.height;
  plan.rawSize = MulSat(pixels, vc_sample_bytes(rec.format.pixelDepth));
  if (rec.mode24 == 2) {
    PlanScaled(rec, frame, pixels, plan);
    return Orlo_Success;
  }
  if (rec.convert != 0) return PlanConverted(rec, frame, pixels, plan);
  plan.expectedSize = plan.rawSize;
  plan.requiredSize = plan.rawSize;
  plan.target = frame.buffer;
  return Orlo_Success;
}

Orlo_Result TestFrameBuffer(const Orlo_Frame &frame, FramePlan &plan) {
  const uint64_t available = frame.buffer != nullptr ? frame.bufferSize : 0;
  if (available >= plan.requiredSize) return Orlo_Success;
  plan.scratch.reset();
  return Orlo_ErrBufferTooSmall;
}

Orlo_Result CheckCaptureMode(const SettingsRecord &current) {
  return current.mode24 == 2 && current.softTrigger != 0 ? Orlo_ErrInvalidState : Orlo_Success;
}

Orlo_Result CaptureRaw(CameraEntry &entry, Orlo_Frame &frame, FramePlan &plan) {
  const SettingsRecord &rec = entry.current;
  VendorApi &vendor = Vendor();
  if (plan.scaled) {
    if (CheckCaptureMode(rec) != Orlo_Success) return Orlo_ErrInvalidState;
    if (vendor.captureScaled(entry.handle, &rec.format, frame.buffer, plan.scaleCode) == 0) {
      vendor.lastError();
      return Orlo_ErrTimeout;
    }
    frame.width = plan.factor * plan.width;
    frame.height = plan.factor * plan.height;
    return Orlo_Success;
  }
  uint32_t ok = 0;
  if (rec.softTrigger != 0) {
    ok = vendor.takeTriggeredFrame(entry.handle, plan.target);
    if (ok == 0) vendor.lastError();
  } else {
    for (int attempt = 0; attempt < 2 && ok == 0; ++attempt) {  // one repeat
      ok = vendor.readFrames(entry.handle, 1, plan.target);
      if (ok == 0) vendor.lastError();
    }
  }
  if (ok == 0) {
    plan.scratch.reset();
    return Orlo_ErrTimeout;
  }
  frame.width = plan.width;
  frame.height = plan.height;
  return Orlo_Success;
}

Orlo_Result FinishFrame(CameraEntry &entry, Orlo_Frame &frame, FramePlan &plan, bool queryLastError) {
  const SettingsRecord &rec = entry.current;
  frame.size = static_cast<uint32_t>(plan.expectedSize);
  frame.reservedA = 0;
  frame.reservedB = 0;
  frame.format = rec.convert != 0 ? rec.outputFormat : rec.cameraFormat;
  frame.bayerPattern = BayerPatternOf(rec.colourPattern);
  Orlo_Result result = Orlo_Success;
  if (plan.converting) {
    result = ConvertFrame(entry, frame, plan, queryLastError);
  } else if (rec.convert != 0) {
    frame.bits = 8;  // the scaled capture's data is already final
  } else {
    FinishUnconverted(entry, frame);
  }
  plan.scratch.reset();
  frame.result = result;
  frame.camera = entry.handle;
  frame.captureMark = 3;
  return result;
}

Orlo_Result CaptureFrame(Orlo_Frame *frame, Orlo_Handle camera) {
  if (frame == nullptr) return Orlo_ErrInvalidHandle;
  CameraEntry *entry = camera != 0 ? FindEntry(camera) : nullptr;
  const Orlo_Result result = entry != nullptr ? CaptureInto(*frame, *entry) : Orlo_Result{Orlo_ErrInvalidHandle};
  frame->result = result;
  return result;
}

Orlo_Result CaptureFrameOf(CameraEntry &entry, Orlo_Frame &frame) {
  const Orlo_Result result = CaptureInto(frame, entry);
  frame.result = result;
  return result;
}

}  // namespace orlo
