// cmd_grab.cpp: the verb grab: synchronous frames with Orlo_GrabFrame, one
// summary line each; -o stores the last frame, or every frame when its name
// is a pattern (frame-%04d.png).
#include <cstdio>

#include "capture_setup.h"
#include "commands.h"
#include "names.h"

namespace orlocam {
using namespace orlo::host;

namespace {

// A fresh descriptor over the same buffer: each grab starts from zeroed fields.
void ResetFrame(FrameBuffer &buffer) {
  void *bytes = buffer.frame.buffer;
  uint32_t size = buffer.frame.bufferSize;
  buffer.frame = Orlo_Frame{};
  buffer.frame.buffer = bytes;
  buffer.frame.bufferSize = size;
}

// One grab; prints its line and adds it to frames. False after a message.
bool GrabOne(const ModuleApi &api, CameraSession &session, FrameBuffer &buffer, uint32_t index, Json &frames) {
  ResetFrame(buffer);
  Step("grabbing frame %u (Orlo_GrabFrame)", static_cast<unsigned>(index));
  Orlo_Result r = api.GrabFrame(session.handle, &buffer.frame);
  // A failed conversion (Orlo_ErrFrameFailed) still fills the descriptor;
  // every other failure leaves it untouched.
  const bool described = r == Orlo_Success || r == Orlo_ErrFrameFailed;
  Say("frame %u: %s\n", static_cast<unsigned>(index),
      described ? FrameSummary(buffer.frame, r).c_str() : ResultName(r).c_str());
  frames.push_back(described ? FrameJson(buffer.frame, r) : Json{{"result", ResultName(r)}});
  if (r == Orlo_Success) return true;
  std::fprintf(stderr, "orlocam: grabbing frame %u from camera %u failed: %s\n", static_cast<unsigned>(index),
               static_cast<unsigned>(session.number), ResultName(r).c_str());
  return false;
}

// Streams while it lives, when asked and the module can.
class StreamDuring {
 public:
  StreamDuring(const ModuleApi &api, const CameraSession &session, bool wanted) : api_(api), handle_(session.handle) {
    if (!wanted || api.SetStreaming == nullptr) return;
    Step("starting the stream for the grabs (Orlo_SetStreaming)");
    on_ = api.SetStreaming(handle_, 1) == Orlo_Success;
  }
  ~StreamDuring() {
    if (on_) api_.SetStreaming(handle_, 0);
  }
  StreamDuring(const StreamDuring &) = delete;
  StreamDuring &operator=(const StreamDuring &) = delete;

 private:
  const ModuleApi &api_;
  Orlo_Handle handle_;
  bool on_ = false;
};

}  // namespace

int RunGrab(const Context &ctx) {
  const ModuleApi &api = ctx.api;
  const Options &options = ctx.options;
  if (!ORLO_HAS(api, GrabFrame) || !ORLO_HAS(api, GetInfo)) return kExitMissing;
  OutputTarget target;
  const bool storing = !options.output.empty();
  if (storing) {
    if (int rc = PrepareOutput(options.output, "-o", target); rc != kExitOk) return rc;
    if (target.kind == FileKind::Stdout && options.json) {
      std::fprintf(stderr, "orlocam: -o - and --json both want standard output; choose one\n");
      return kExitUsage;
    }
    if (target.kind == FileKind::Stdout) ReportTextToStderr(true);
  }
  CameraSession session;
  if (int rc = OpenSession(api, options.positional[0], session); rc != kExitOk) return rc;
  NoteModel(session, ctx.vendor);
  if (int rc = PrepareCapture(session, options, false); rc != kExitOk) return rc;
  if (storing) {
    if (int rc = CheckOutputChannels(session, target); rc != kExitOk) return rc;
  }
  uint32_t bytes = FrameBufferBytes(session);
  FrameBuffer buffer;
  if (bytes == 0 || !AllocateFrame(buffer, bytes)) return kExitFailed;

  Json frames = Json::array(), files = Json::array();
  int rc = kExitOk;
  // Orlo_GrabFrame starts and stops the stream around each frame when none
  // runs: a counted grab streams once instead and takes frames at the
  // camera's rate.
  StreamDuring streaming(api, session, options.count > 1);
  for (uint32_t i = 1; i <= options.count && rc == kExitOk; ++i) {
    if (!GrabOne(api, session, buffer, i, frames)) {
      if (storing) std::fprintf(stderr, "orlocam: nothing stored in %s\n", FileNameOf(target, i).c_str());
      rc = kExitFailed;
    } else if (storing && (target.numbered || i == options.count)) {
      Json file;
      rc = SaveFrame(buffer.frame, target, i, &file, &session);
      files.push_back(file);
    }
  }
  if (options.json)
    PrintJson(Json{{"camera", session.number},
                   {"serial", session.serial},
                   {"frames", frames},
                   {"files", files},
                   {"ok", rc == kExitOk}});
  return rc;
}

}  // namespace orlocam
