// fuzz_frame.cpp: the exports that take a frame descriptor and the host's
// buffer: the grab, the queued frame and the Bayer conversion.
//
// Input: byte 0 chooses the operation, byte 1 the settings that shape the
// frame (conversion, output and transfer format, capture mode), then that
// operation's fields in order (buffer sizes, formats, sizes, bits).
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "fuzz_common.h"

namespace {

using orlo_fuzz::Reader;

using orlo_fuzz::g_camera;
using orlo_fuzz::g_defaults;

// Buffers stay small: the camera's frames are at most 64 x 48 pixels, and
// larger sizes would only test the allocator.
constexpr uint32_t kMaxBuffer = 64u * 48u * 6u * 25u + 64u;
constexpr uint32_t kMaxSide = 256;

// A host buffer of exactly size bytes, so a write past it is caught.
struct Buffer {
  explicit Buffer(uint32_t size) : bytes(new uint8_t[size == 0 ? 1 : size]), size(size) {}
  std::unique_ptr<uint8_t[]> bytes;
  uint32_t size;
};

struct Completion {
  std::mutex mutex;
  std::condition_variable changed;
  bool done = false;
};

void JobDone(void *userPtr, uint32_t, Orlo_Result, uint32_t) {
  auto *completion = static_cast<Completion *>(userPtr);
  std::lock_guard<std::mutex> lock(completion->mutex);
  completion->done = true;
  completion->changed.notify_all();
}

// Changes what a capture delivers, so the buffer checks meet every layout.
// Only when its top bit asks, and the frame format (region, binning, depth)
// only when three bits ask: a changed format restarts the stream with its
// settling pause, which would otherwise slow every input down.
bool ShapeFrames(uint8_t shape, Reader &in) {
  if ((shape & 0x80u) == 0) return false;
  Orlo_Settings blob = g_defaults;
  Orlo_SetParam(&blob, ParamConvert, shape & 1u);
  Orlo_SetParam(&blob, ParamOutputFormat, in.U8() % 14u);
  if ((shape & 2u) != 0) Orlo_SetParam(&blob, ParamCaptureMode, in.U8() % 3u);
  if ((shape & 4u) != 0) Orlo_SetParam(&blob, ParamScaleFactor, in.U8() % 5u);
  if ((shape & 0x70u) == 0x70u) {
    Orlo_SetParam(&blob, ParamCameraFormat, in.U8() % 6u);
    Orlo_SetParam(&blob, ParamBinning, 1u + in.U8() % 4u);
    Orlo_SetParam(&blob, ParamRoiWidth, in.U8());
    Orlo_SetParam(&blob, ParamRoiHeight, in.U8());
  }
  Orlo_SendSettingsToCam(g_camera, &blob);
  return true;
}

void Grab(Reader &in, bool queued) {
  Buffer buffer(in.U32() % kMaxBuffer);
  Orlo_Frame frame{};
  in.Bytes(&frame, sizeof frame);
  const uint8_t flags = in.U8();
  frame.buffer = (flags & 1u) != 0 ? nullptr : buffer.bytes.get();
  frame.bufferSize = (flags & 2u) != 0 ? frame.bufferSize : buffer.size;
  if ((flags & 2u) != 0 && frame.bufferSize > buffer.size) frame.bufferSize = buffer.size;
  Orlo_Frame *descriptor = (flags & 4u) != 0 ? nullptr : &frame;
  if (!queued) {
    Orlo_GrabFrame(g_camera, descriptor);
    return;
  }
  Completion completion;
  if (Orlo_QueueFrame(g_camera, descriptor, &JobDone, flags, &completion, 0) == Orlo_Success) {
    std::unique_lock<std::mutex> lock(completion.mutex);
    completion.changed.wait_for(lock, std::chrono::seconds(2), [&] { return completion.done; });
  }
  // After the abort no job holds the frame or its buffer.
  Orlo_Abort(g_camera);
}

void BayerToRgb(Reader &in) {
  Orlo_Frame source{};
  Orlo_Frame destination{};
  const uint8_t flags = in.U8();
  source.format = (flags & 1u) != 0 ? in.U8() : 4u + (in.U8() & 1u);
  source.width = in.U16() % kMaxSide;
  source.height = in.U16() % kMaxSide;
  source.bits = in.U16();
  source.bayerPattern = in.U8();
  source.camera = (flags & 2u) != 0 ? in.U32() : g_camera;
  destination.format = (flags & 4u) != 0 ? in.U8() : (in.U8() & 3u) == 0 ? 8u : 9u + (in.U8() % 4u);
  destination.width = (flags & 8u) != 0 ? in.U16() % kMaxSide : source.width;
  destination.height = (flags & 8u) != 0 ? in.U16() % kMaxSide : source.height;
  Buffer sourceBuffer(in.U32() % kMaxBuffer);
  Buffer destinationBuffer(in.U32() % kMaxBuffer);
  // The pixels the conversion reads come from the input too.
  in.Bytes(sourceBuffer.bytes.get(), sourceBuffer.size);
  source.buffer = (flags & 16u) != 0 ? nullptr : sourceBuffer.bytes.get();
  source.bufferSize = sourceBuffer.size;
  destination.buffer = (flags & 32u) != 0 ? nullptr : destinationBuffer.bytes.get();
  destination.bufferSize = destinationBuffer.size;
  Orlo_BayerToRgb(0, (flags & 64u) != 0 ? nullptr : &source, (flags & 128u) != 0 ? nullptr : &destination);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  orlo_fuzz::OpenCamera();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Reader in(data, size);
  const uint8_t what = in.U8();
  const bool shaped = ShapeFrames(in.U8(), in);
  switch (what % 3) {
    case 0:
      Grab(in, false);
      break;
    case 1:
      Grab(in, true);
      break;
    case 2:
      BayerToRgb(in);
      break;
  }
  if (shaped) orlo_fuzz::RestoreDefaults();
  return 0;
}
