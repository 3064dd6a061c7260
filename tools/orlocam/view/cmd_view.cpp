// cmd_view.cpp: the verb view: the camera streamed through the module's queue
// and shown in a browser, served by orlocam itself until Ctrl-C (or
// --duration), then the frames it delivered.
#include <chrono>
#include <cstdio>
#include <thread>

#include "capture_setup.h"
#include "commands.h"
#include "names.h"
#include "os_console.h"
#include "param_facts.h"
#include "view_camera.h"
#include "view_server.h"

namespace orlocam {
using namespace orlo::host;

namespace {

// Runs the browser viewer from start to exit code. RunView checks the module's functions and the
// snapshot name, opens and prepares the camera, then starts the camera and after it the server.
// The calling thread then only waits, waking at this interval to look for an interrupt or the end
// of the duration. Shutdown goes in reverse, server before camera, and the frame counts are read
// last.
constexpr std::chrono::milliseconds kPoll{50};
constexpr size_t kMaxClients = 4;

std::string CameraName(const Context &ctx, const CameraSession &session) {
  std::string name = "camera " + std::to_string(session.number);
  if (ctx.vendor != nullptr) {
    const auto models = VendorModels(*ctx.vendor);
    const auto model = models.find(session.serial);
    // Falls back to the camera number unless the vendor library is there and lists this serial,
    // giving for example "model 12, serial 345, colour".
    if (model != models.end()) name = "model " + std::to_string(model->second);
  }
  return name + ", serial " + std::to_string(session.serial) + (session.colour ? ", colour" : ", monochrome");
}

}  // namespace

int RunView(const Context &ctx) {
  const ModuleApi &api = ctx.api;
  const Options &options = ctx.options;
  // Tested before the camera is opened, so a module lacking a function ends the verb early with
  // kExitMissing.
  if (!ORLO_HAS(api, SetStreaming) || !ORLO_HAS(api, QueueFrame) || !ORLO_HAS(api, QueueSettings) ||
      !ORLO_HAS(api, Abort) || !ORLO_HAS(api, GetInfo) || !ORLO_HAS(api, Trigger) ||
      !ORLO_HAS(api, ReadSettingsFromCam) || !HasParamExports(api))
    return kExitMissing;
  ViewConfig config;
  config.cameraArg = options.positional[0];
  config.buffers = options.buffers;
  config.quality = static_cast<int>(options.quality);
  const std::string pattern = options.save.empty() ? "snapshot-%04d.png" : options.save;
  if (int rc = PrepareOutput(pattern, "--save", config.snapshots); rc != kExitOk) return rc;
  // Several snapshots can be taken in one run, so the name needs a number field to tell them
  // apart.
  if (!config.snapshots.numbered || config.snapshots.kind != FileKind::Png) {
    std::fprintf(stderr, "orlocam: --save needs a PNG name with a number field, such as snapshot-%%04d.png\n");
    return kExitUsage;
  }
  CameraSession session;
  if (int rc = OpenSession(api, config.cameraArg, session); rc != kExitOk) return rc;
  NoteModel(session, ctx.vendor);
  if (int rc = PrepareCapture(session, options, options.softTrigger); rc != kExitOk) return rc;
  config.cameraName = CameraName(ctx, session);

  // Set up before streaming starts, so that an interrupt from here on is noted and the loop below
  // ends in order.
  CatchInterrupts();
  // Locals are destroyed in reverse: server, camera, hub, then session. Keep this order of
  // declaration, as the early returns below depend on it for their cleanup.
  FrameHub hub(kMaxClients);
  ViewCamera camera(session, hub, config);
  if (int rc = camera.Start(); rc != kExitOk) return rc;
  ViewServer server(camera, hub);
  std::string error;
  if (!server.Start(options.listen, options.port, error)) {
    std::fprintf(stderr, "orlocam: %s\n", error.c_str());
    return kExitFailed;
  }
  const std::vector<std::string> urls = ViewUrls(server.Access(), options.listen);
  Say("viewing %s at %s\n", config.cameraName.c_str(), urls.front().c_str());
  for (size_t i = 1; i < urls.size(); ++i) Say("  also at %s\n", urls[i].c_str());
  if (!server.Access().token.empty())
    Say("listening on %s: every request needs the token in the address above\n", options.listen.c_str());
  Say("Ctrl-C stops the viewer\n");
  // Nothing more is printed until the end, so buffered text would keep the address from the user.
  std::fflush(TextOut());

  const auto start = std::chrono::steady_clock::now();
  while (InterruptSignal() == 0) {
    // A duration of 0 means no limit. The steady clock is unaffected by changes to the system
    // time.
    if (options.durationSeconds > 0.0 &&
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= options.durationSeconds)
      break;
    std::this_thread::sleep_for(kPoll);
  }
  // Read once, so the message and the exit code agree even if a signal arrives during shutdown.
  const int signal = InterruptSignal();
  server.Stop();
  camera.Stop();
  const Json stats = camera.Stats();
  Say("%llu frames delivered, %llu failed; stopped %s\n",
      static_cast<unsigned long long>(stats["frames_delivered"].get<uint64_t>()),
      static_cast<unsigned long long>(stats["frames_failed"].get<uint64_t>()),
      signal != 0 ? (std::string("by ") + InterruptName(signal)).c_str() : "after --duration");
  // Follows the shell convention: SIGINT, number 2, gives 130.
  return signal != 0 ? 128 + signal : kExitOk;
}

}  // namespace orlocam
