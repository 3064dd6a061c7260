// gst_bench.cpp: orlosrc against the camera and against a C host. On the
// default colour camera in real time (full sensor, BGR), for a few seconds
// each: the frames per second that reach fakesink against the camera's rate,
// and the process's CPU time per frame of the element's pipeline against a
// host that streams through the module's queue itself (a ring of buffers,
// each queued again from its callback). Prints rows "measure | figure |
// goal | met" for the table of make bench.
//   gst_bench [SECONDS]    (GST_PLUGIN_PATH names the plugin's folder)
#include <gst/gst.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "module_api.h"
#include "names.h"
#include "vendorcam_sim.h"

namespace {

using namespace orlo::host;

// Adds up the processor time of all threads in the process, so the difference of two readings
// includes work done on GStreamer's and the module's threads as well as on the caller's.
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Reads a clock that is never set back or adjusted, so only the difference of two readings has a
// meaning.
double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A run that returns early leaves ok false, which Row() prints as "not run". Only RunElement()
// fills cameraRate; in the host's figures it stays 0.
struct Figures {
  bool ok = false;
  double framesPerSecond = 0.0;
  double cpuPerFrameMs = 0.0;
  double cameraRate = 0.0;
};

// The host: buffers queued again from the callback, frames counted.
struct HostStream {
  const ModuleApi *api = nullptr;
  Orlo_Handle camera = 0;
  // Owns the memory that the buffer pointers in frames refer to, so it has to outlive every queued
  // frame.
  std::vector<std::unique_ptr<uint8_t[]>> bytes;
  // Sized once before the first QueueFrame(), because the module is handed pointers to the
  // elements and growing the vector could move them.
  std::vector<Orlo_Frame> frames;
  std::atomic<uint32_t> done{0};
  std::atomic<bool> requeue{true};
  std::atomic<uint32_t> failures{0};
};

// Runs once per finished frame while RunHost() sleeps, hence the atomics. A failed frame counts in
// done as well as in failures, and its slot is queued again like the others while requeue is set.
void ORLO_CALL HostFrameDone(void *userPtr, uint32_t slot, Orlo_Result result, uint32_t) {
  auto *s = static_cast<HostStream *>(userPtr);
  if (result != Orlo_Success) s->failures.fetch_add(1);
  s->done.fetch_add(1);
  if (s->requeue.load()) s->api->QueueFrame(s->camera, &s->frames[slot], HostFrameDone, 0, s, slot);
}

Figures RunHost(const ModuleApi &api, double seconds) {
  Figures f;
  Orlo_CameraListEntry list[8]{};
  // Goes in as the capacity of list and comes back as the number of cameras, so the two sizes must
  // agree.
  uint32_t count = 8;
  Orlo_Handle camera = 0;
  if (api.ListCameras(list, &count) != Orlo_Success || count == 0 || api.OpenCamera(1, &camera) != Orlo_Success)
    return f;
  Orlo_Settings blob{};
  blob.words[0] = sizeof blob;
  api.ReadSettingsFromCam(camera, &blob);
  // The camera delivers Bayer data and the module converts it to 24-bit colour, so the host's CPU
  // figure includes a conversion to the same pixel size as the pipeline's BGR.
  api.SetParam(&blob, ParamCameraFormat, Orlo_FormatBayer8);
  api.SetParam(&blob, ParamConvert, 1);
  api.SetParam(&blob, ParamOutputFormat, Orlo_FormatRgb24);
  uint32_t bytes = 0;
  // The image size is asked for only after the settings have been sent, since the ring's buffers
  // are allocated from it and must fit the converted output.
  if (api.SendSettingsToCam(camera, &blob) != Orlo_Success || api.GetInfo(camera, InfoImageBytes, &bytes) != 0 ||
      api.SetStreaming(camera, 1) != Orlo_Success) {
    api.CloseCamera(camera);
    return f;
  }
  HostStream s;
  s.api = &api;
  s.camera = camera;
  const uint32_t ring = 4;
  s.frames.resize(ring);
  for (uint32_t i = 0; i < ring; ++i) {
    s.bytes.emplace_back(new uint8_t[bytes]);
    s.frames[i] = Orlo_Frame{};
    s.frames[i].buffer = s.bytes.back().get();
    s.frames[i].bufferSize = bytes;
    api.QueueFrame(camera, &s.frames[i], HostFrameDone, 0, &s, i);
  }
  // The first frame starts the window, as the element's does.
  while (s.done.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Frames finished before this reading belong to start-up and are subtracted. With first = 1 and
  // last = 151 over 5 s, 150 frames give 30 frames/s.
  const uint32_t first = s.done.load();
  const double cpu0 = CpuSeconds(), wall0 = WallSeconds();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const uint32_t last = s.done.load();
  const double cpu1 = CpuSeconds(), wall1 = WallSeconds();
  // Cleared before the abort, since a callback that still saw it set would put its frame back in
  // the queue. The callbacks point into the local s, so the stream has to be ended before this
  // function returns.
  s.requeue.store(false);
  api.Abort(camera);
  api.CloseCamera(camera);
  api.ReleaseDriver();
  const uint32_t frames = last - first;
  f.ok = frames > 0 && s.failures.load() == 0;
  f.framesPerSecond = frames / (wall1 - wall0);
  f.cpuPerFrameMs = frames > 0 ? (cpu1 - cpu0) * 1e3 / frames : 0.0;
  return f;
}

// Runs on the pipeline's streaming thread, which is why the counter is atomic; returning OK lets
// the buffer travel on to the sink.
GstPadProbeReturn CountBuffer(GstPad *, GstPadProbeInfo *, gpointer counter) {
  static_cast<std::atomic<uint32_t> *>(counter)->fetch_add(1);
  return GST_PAD_PROBE_OK;
}

Figures RunElement(double seconds) {
  Figures f;
  GError *error = nullptr;
  // With sync=false the sink takes buffers as they arrive instead of waiting for their timestamps,
  // so the measured rate is that of the source.
  GstElement *pipeline = gst_parse_launch("orlosrc ! video/x-raw,format=BGR ! fakesink name=sink sync=false", &error);
  if (pipeline == nullptr) {
    std::fprintf(stderr, "gst_bench: %s\n", error->message);
    return f;
  }
  // This call and the next each return a reference of their own, given back after the pipeline has
  // stopped.
  GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
  GstPad *pad = gst_element_get_static_pad(sink, "sink");
  std::atomic<uint32_t> buffers{0};
  gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, CountBuffer, &buffers, nullptr);
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  // Start-up may take 30 s at most. If no buffer comes by then, first stays 0 and the run ends
  // with ok false.
  const double deadline = WallSeconds() + 30.0;
  while (buffers.load() == 0 && WallSeconds() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const uint32_t first = buffers.load();
  const double cpu0 = CpuSeconds(), wall0 = WallSeconds();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const uint32_t last = buffers.load();
  const double cpu1 = CpuSeconds(), wall1 = WallSeconds();
  // Read while the pipeline still plays, because the pad loses its negotiated caps on the way down
  // to the NULL state. Without a usable framerate, cameraRate stays 0 and main() takes the ratio
  // as 0.
  GstCaps *caps = gst_pad_get_current_caps(pad);
  if (caps != nullptr) {
    gint num = 0, den = 1;
    if (gst_structure_get_fraction(gst_caps_get_structure(caps, 0), "framerate", &num, &den) && den != 0)
      f.cameraRate = double(num) / den;
    gst_caps_unref(caps);
  }
  // Stops the streaming thread before the references go and before buffers, a local that the probe
  // writes to, leaves scope.
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pad);
  gst_object_unref(sink);
  gst_object_unref(pipeline);
  const uint32_t frames = last - first;
  f.ok = first > 0 && frames > 0;
  f.framesPerSecond = frames / (wall1 - wall0);
  f.cpuPerFrameMs = frames > 0 ? (cpu1 - cpu0) * 1e3 / frames : 0.0;
  return f;
}

// The run flag takes precedence: a measurement that failed prints "not run" whatever met says.
void Row(const std::string &measure, const std::string &figure, const std::string &goal, bool run, bool met) {
  std::printf("%s | %s | %s | %s\n", measure.c_str(), figure.c_str(), goal.c_str(),
              !run  ? "not run"
              : met ? "met"
                    : "missed");
}

}  // namespace

int main(int argc, char **argv) {
  gst_init(&argc, &argv);
  // Read after gst_init(), which removes GStreamer's own options from argv, so the first remaining
  // argument is the duration.
  const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
  // The default cameras in real time: camera 1 is 2592 x 1944 at 30 frames/s.
  vendorcam_sim_set_timing(VENDORCAM_SIM_TIMING_REAL);
  ModuleApi api;
  std::string error;
  if (!LoadModule("", api, error)) {
    std::fprintf(stderr, "gst_bench: %s\n", error.c_str());
    return 1;
  }
  // The two runs follow each other because CpuSeconds() covers the whole process: side by side,
  // each would be charged with the other's work.
  const Figures element = RunElement(seconds);
  const Figures host = RunHost(api, seconds);
  char text[160];
  // For example, 29.8 frames/s against a camera rate of 30 gives 0.993, which meets the 0.99 goal;
  // 29.5 gives 0.983 and misses it.
  const double rateRatio = element.cameraRate > 0 ? element.framesPerSecond / element.cameraRate : 0.0;
  std::snprintf(text, sizeof text, "%.3f (%.2f of %.2f frames/s)", rateRatio, element.framesPerSecond,
                element.cameraRate);
  Row("orlosrc ! fakesink: frames/s vs the camera's (2592x1944 BGR)", text, ">= 0.99", element.ok, rateRatio >= 0.99);
  // For example, 4.2 ms against the host's 4.0 ms gives 1.05, within the goal of 1.1.
  const double cpuRatio = host.cpuPerFrameMs > 0 ? element.cpuPerFrameMs / host.cpuPerFrameMs : 0.0;
  std::snprintf(text, sizeof text, "%.3f (%.2f ms vs %.2f ms per frame)", cpuRatio, element.cpuPerFrameMs,
                host.cpuPerFrameMs);
  Row("orlosrc: CPU per frame vs a C host's queued stream", text, "<= 1.1", element.ok && host.ok, cpuRatio <= 1.1);
  gst_deinit();
  // The exit status tells whether both measurements ran; a missed goal still returns 0.
  return element.ok && host.ok ? 0 : 1;
}
