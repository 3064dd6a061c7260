// cmd_grab.cpp: the verb grab: synchronous frames with Orlo_GrabFrame, one
// summary line each, the last good frame stored with -o.
#include <cstdio>

#include "capture_setup.h"
#include "commands.h"
#include "names.h"

namespace orlocam {

namespace {

// A fresh descriptor over the same buffer: each grab starts from zeroed fields.
void ResetFrame(FrameBuffer &buffer) {
  void *bytes = buffer.frame.buffer;
  uint32_t size = buffer.frame.bufferSize;
  buffer.frame = Orlo_Frame{};
  buffer.frame.buffer = bytes;
  buffer.frame.bufferSize = size;
}

}  // namespace

int RunGrab(const Context &ctx) {
  const ModuleApi &api = ctx.api;
  const Options &options = ctx.options;
  if (!ORLOCAM_HAS(api, GrabFrame) || !ORLOCAM_HAS(api, GetInfo)) return kExitMissing;
  CameraSession session;
  if (int rc = OpenSession(api, options.positional[0], session); rc != kExitOk) return rc;
  if (int rc = PrepareCapture(session, options, false); rc != kExitOk) return rc;
  uint32_t bytes = FrameBufferBytes(session);
  FrameBuffer buffer;
  if (bytes == 0 || !AllocateFrame(buffer, bytes)) return kExitFailed;

  for (uint32_t i = 1; i <= options.count; ++i) {
    ResetFrame(buffer);
    Orlo_Result r = api.GrabFrame(session.handle, &buffer.frame);
    // A failed conversion (Orlo_ErrFrameFailed) still fills the descriptor;
    // every other failure leaves it untouched.
    if (r == Orlo_Success || r == Orlo_ErrFrameFailed) {
      std::printf("frame %u: %s\n", static_cast<unsigned>(i), FrameSummary(buffer.frame, r).c_str());
    } else {
      std::printf("frame %u: %s\n", static_cast<unsigned>(i), ResultName(r).c_str());
    }
    if (r != Orlo_Success) {
      std::fprintf(stderr, "orlocam: grabbing frame %u from camera %u failed: %s\n", static_cast<unsigned>(i),
                   static_cast<unsigned>(session.number), ResultName(r).c_str());
      if (!options.output.empty()) std::fprintf(stderr, "orlocam: nothing stored in %s\n", options.output.c_str());
      return kExitFailed;
    }
  }
  return options.output.empty() ? kExitOk : SaveFrame(buffer.frame, options.output);
}

}  // namespace orlocam
