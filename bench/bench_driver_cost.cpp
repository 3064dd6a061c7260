// bench_driver_cost.cpp: the module's own cost per frame, on the simulated
// camera with rendering off (vendorcam_sim_set_render(0)): its captures and
// conversions succeed at once and leave the buffers as they are, so whatever
// time a frame takes is the module's. Each path is a 5 MP frame of the default
// colour camera (2592 x 1944) taken through Orlo_GrabFrame (DriverCostGrab) or
// through Orlo_QueueFrame and its callback on the worker (DriverCostQueue),
// from 8-bit and 16-bit transfers (raw8, raw16), unconverted and converted
// into each image format of the conversion table (ConversionRowOf).
//
// In the same loop, on other frames of the same size from one pool much larger
// than the last-level cache, the benchmark times one streaming copy of the
// frame's buffer (the anchor: non-temporal stores, the memory's limit for a
// copy, pass_frames.h) and the pixel passes that the path's behaviour requires
// (ShiftSamples, ShiftThenSwapOuterSamples, FlipRows: the kernels of
// bench_pixel_passes.cpp, run on a descriptor like the delivered one), both on
// the thread that runs the module's passes (the worker, for queued frames).
// The three jobs take turns in all six orders. Counters, per frame, each the median
// over the iterations of that iteration's own figure:
//   ratio_vs_stream:    the module's time over the streaming copy's;
//   passes_vs_stream:   the required passes' own time over the copy's (0 for
//                       paths without a pass);
//   overhead_vs_stream: the difference, the module's cost beyond its passes.
//                       Goal: at most 0.05 on every path.
// A queued frame's time is that of a burst of kBurst frames queued back to back
// until the last callback runs, over kBurst; it includes, once per burst, the
// wake-up of a parked worker thread (the waiting host thread's own wake-up
// after the last callback is the host's and the scheduler's, not counted).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/capture.h"
#include "acquisition/job_queue.h"
#include "bench_camera.h"
#include "core/camera_table.h"
#include "orlo.h"
#include "pass_frames.h"

namespace {

constexpr uint32_t kWidth = 2592, kHeight = 1944;
constexpr uint32_t kBurst = 8;
constexpr const char *kCamera = "model=485,serial=48501,pattern=8,bits=12";

struct Path {
  std::string name;
  orlo::bench::CameraSetup setup;
  bool sixteenBit;
};

// The bytes a frame of the path occupies in the caller's buffer: the larger
// of the raw transfer and the delivered image (raw copies write the raw size).
size_t BufferBytes(const Path &path) {
  const size_t pixels = size_t{kWidth} * kHeight;
  const size_t raw = pixels * (path.sixteenBit ? 2 : 1);
  if (path.setup.convert == 0) return raw;
  return std::max(raw, pixels * orlo::ConversionRowOf(path.setup.outputFormat).bytesPerPixel);
}

// The passes over the pixels that the path's behaviour requires, as the
// capture runs them on the delivered frame (the format-12 finish is the
// vendor's call, not a pass of the module).
void RunRequiredPasses(const Path &path, Orlo_Frame &frame, bool shiftOnly) {
  if (path.setup.convert == 0) {
    if (path.sixteenBit) orlo::ShiftSamples(&frame, shiftOnly);
    return;
  }
  switch (orlo::ConversionRowOf(path.setup.outputFormat).post) {
    case orlo::PostPass::ShiftSamples:
      orlo::ShiftSamples(&frame, shiftOnly);
      break;
    case orlo::PostPass::ShiftThenSwapOuter:
      orlo::ShiftThenSwapOuterSamples(&frame);
      break;
    case orlo::PostPass::FlipRows:
      orlo::FlipRows(&frame);
      break;
    case orlo::PostPass::None:
    case orlo::PostPass::Finish12:
      break;
  }
}

bool HasRequiredPass(const Path &path) {
  if (path.setup.convert == 0) return path.sixteenBit;
  const orlo::PostPass post = orlo::ConversionRowOf(path.setup.outputFormat).post;
  return post != orlo::PostPass::None && post != orlo::PostPass::Finish12;
}

struct Completions {
  std::atomic<uint32_t> done{0};
  std::atomic<uint32_t> failed{0};
  // When the latest callback came (steady clock, nanoseconds since its epoch).
  std::atomic<int64_t> lastNs{0};

  // Waits without spinning, so that the host thread takes no processor time
  // from the worker while it runs the frames.
  void WaitFor(uint32_t count) {
    for (uint32_t seen = 0; (seen = done.load(std::memory_order_acquire)) < count;)
      done.wait(seen, std::memory_order_acquire);
  }
};

void ORLO_CALL OnFrame(void *userPtr, uint32_t, Orlo_Result result, uint32_t) {
  auto *completions = static_cast<Completions *>(userPtr);
  if (result != Orlo_Success) completions->failed.fetch_add(1, std::memory_order_relaxed);
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  completions->lastNs.store(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count(),
                            std::memory_order_relaxed);
  completions->done.fetch_add(1, std::memory_order_release);
  completions->done.notify_one();
}

template <typename Job>
double Time(Job job) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  job();
  benchmark::ClobberMemory();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// One path: kBurst frames through the module, kBurst runs of its passes and
// kBurst streaming copies per iteration, in turns.
class DriverCost {
 public:
  DriverCost(const Path &path, Orlo_Handle camera)
      : path_(path), camera_(camera), bytes_(BufferBytes(path)), pool_(bytes_) {
    const orlo::CameraEntry *entry = orlo::FindEntry(camera);
    shiftOnly_ = entry != nullptr && entry->current.colourPatternFlags == 0x80000000u;
  }

  // The module's kBurst frames; false when one of them failed. Queued, the
  // seconds from the first queueing to the last callback go to *seconds: the
  // host thread's own wake-up after that (its wait, the scheduler's latency,
  // up to a few hundred microseconds when the machine is loaded) is not the
  // module's.
  bool Frames(bool queued, double *seconds = nullptr) {
    Orlo_Frame frames[kBurst] = {};
    for (Orlo_Frame &frame : frames) {
      frame.buffer = pool_.Next();
      frame.bufferSize = static_cast<uint32_t>(bytes_);
    }
    bool ok = true;
    if (!queued) {
      for (Orlo_Frame &frame : frames) ok &= Orlo_GrabFrame(camera_, &frame) == Orlo_Success;
    } else {
      Completions completions;
      const auto start = std::chrono::steady_clock::now().time_since_epoch();
      for (uint32_t i = 0; i < kBurst; ++i)
        ok &= Orlo_QueueFrame(camera_, &frames[i], OnFrame, 0, &completions, i) == Orlo_Success;
      if (ok) completions.WaitFor(kBurst);
      ok &= completions.failed.load() == 0;
      if (seconds != nullptr) {
        const int64_t startNs = std::chrono::duration_cast<std::chrono::nanoseconds>(start).count();
        *seconds = double(completions.lastNs.load(std::memory_order_relaxed) - startNs) / 1e9;
      }
    }
    delivered_ = frames[kBurst - 1];
    return ok;
  }

  void Passes() {
    for (uint32_t i = 0; i < kBurst; ++i) {
      Orlo_Frame frame = delivered_;
      frame.buffer = pool_.Next();
      RunRequiredPasses(path_, frame, shiftOnly_);
    }
  }

  void Copies() {
    for (uint32_t i = 0; i < kBurst; ++i) {
      unsigned char *target = pool_.Next();
      const unsigned char *source = pool_.Next();
      if (!orlo::bench::StreamCopyAvx(target, source, bytes_)) orlo::bench::StreamCopy(target, source, bytes_);
    }
  }

  // Job 1 (the passes) or 2 (the copies), timed on the thread that runs the
  // module's passes on this path: the host's for a grab; for queued frames
  // the worker's, inside the callback of one more queued frame (whose own
  // time is not counted), so that the anchors meet the same processor and
  // the same share of the memory bus as the module's passes.
  double Anchor(int job, bool queued) {
    if (!queued) return TimeAnchor(job);
    struct Request {
      DriverCost *self;
      int job;
      double seconds;
      Completions completions;
    } request{this, job, 0.0, {}};
    auto onFrame = [](void *userPtr, uint32_t, Orlo_Result, uint32_t) {
      auto *r = static_cast<Request *>(userPtr);
      r->seconds = r->self->TimeAnchor(r->job);
      OnFrame(&r->completions, 0, Orlo_Success, 0);
    };
    Orlo_Frame frame{};
    frame.buffer = pool_.Next();
    frame.bufferSize = static_cast<uint32_t>(bytes_);
    if (Orlo_QueueFrame(camera_, &frame, onFrame, 0, &request, 0) != Orlo_Success) return 0.0;
    request.completions.WaitFor(1);
    return request.seconds;
  }

  double TimeAnchor(int job) {
    if (job == 1) return HasRequiredPass(path_) ? Time([&] { Passes(); }) : 0.0;
    return Time([&] { Copies(); });
  }

  void Run(benchmark::State &state, bool queued) {
    static constexpr int kOrders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    if (!Frames(queued)) {  // also the descriptor the passes copy
      state.SkipWithError("a frame of this path failed");
      return;
    }
    int round = 0;
    bool ok = true;
    for (auto _ : state) {
      Sample sample;
      for (int job : kOrders[round]) {
        switch (job) {
          case 0:
            if (queued) {
              ok &= Frames(true, &sample.driver);
            } else {
              sample.driver = Time([&] { ok &= Frames(false); });
            }
            break;
          case 1:
            sample.passes = Anchor(1, queued);
            break;
          default:
            sample.copies = Anchor(2, queued);
            break;
        }
      }
      round = (round + 1) % 6;
      samples_.push_back(sample);
      state.SetIterationTime(sample.driver / kBurst);
    }
    if (!ok) state.SkipWithError("a frame of this path failed");
    Report(state);
  }

 private:
  // One iteration's three times, each for kBurst frames.
  struct Sample {
    double driver = 0, passes = 0, copies = 0;
  };

  // Medians over the iterations of each iteration's own ratios: an iteration
  // in which another process took the processor or the memory bus away from
  // one of the jobs does not move them.
  template <typename Of>
  double Median(Of of) const {
    std::vector<double> values;
    for (const Sample &sample : samples_) values.push_back(of(sample));
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
  }

  void Report(benchmark::State &state) const {
    if (samples_.empty() || Median([](const Sample &s) { return s.copies; }) <= 0) return;
    state.counters["ratio_vs_stream"] = Median([](const Sample &s) { return s.driver / s.copies; });
    state.counters["passes_vs_stream"] = Median([](const Sample &s) { return s.passes / s.copies; });
    state.counters["overhead_vs_stream"] = Median([](const Sample &s) { return (s.driver - s.passes) / s.copies; });
    state.counters["goal_le_overhead_vs_stream"] = 0.05;  // a row of make bench's table
    const double copySeconds = Median([](const Sample &s) { return s.copies; }) / kBurst;
    state.counters["driver_us"] = Median([](const Sample &s) { return s.driver; }) * 1e6 / kBurst;
    state.counters["stream_us"] = copySeconds * 1e6;
    state.counters["stream_GiBps"] = double(bytes_) / copySeconds / (1024.0 * 1024.0 * 1024.0);
    state.counters["frame_MiB"] = double(bytes_) / (1024.0 * 1024.0);
  }

  const Path &path_;
  Orlo_Handle camera_;
  size_t bytes_;
  orlo::bench::FramePool pool_;
  bool shiftOnly_ = false;
  Orlo_Frame delivered_{};
  std::vector<Sample> samples_;
};

void RunPath(benchmark::State &state, const Path &path, bool queued) {
  if (!orlo::bench::AttachCameras(kCamera, false)) {
    state.SkipWithError("the simulated camera cannot be attached");
    return;
  }
  const Orlo_Handle camera = orlo::bench::OpenStreaming(1, path.setup);
  if (camera == 0) {
    state.SkipWithError("the camera cannot be set up for this path");
  } else {
    DriverCost(path, camera).Run(state, queued);
    while (orlo::LiveWorkerCount() != 0) std::this_thread::yield();
  }
  Orlo_ReleaseDriver();
  vendorcam_sim_reset();
}

// Every path: both transfers unconverted, and each conversion row from each.
std::vector<Path> Paths() {
  struct Output {
    const char *name;
    uint32_t format;
  };
  static constexpr Output kOutputs[] = {
#define BENCH_OUTPUT_ROW(name, code, text) {text, code},
      ORLO_FORMAT_LIST(BENCH_OUTPUT_ROW)
#undef BENCH_OUTPUT_ROW
          {"format6", 6},  // a format without a layout of its own: a raw copy delivered as format 0
  };
  std::vector<Path> paths;
  for (const bool sixteenBit : {false, true}) {
    const std::string source = sixteenBit ? "raw16" : "raw8";
    const uint32_t cameraFormat = sixteenBit ? Orlo_FormatBayer16 : Orlo_FormatBayer8;
    paths.push_back({source + "/unconverted", {cameraFormat, 0, 0}, sixteenBit});
    for (const Output &output : kOutputs)
      paths.push_back({source + "/" + output.name, {cameraFormat, 1, output.format}, sixteenBit});
  }
  return paths;
}

[[maybe_unused]] const bool kRegistered = [] {
  static const std::vector<Path> paths = Paths();
  for (const Path &path : paths) {
    for (const bool queued : {false, true}) {
      const std::string name = std::string(queued ? "DriverCostQueue/" : "DriverCostGrab/") + path.name;
      benchmark::RegisterBenchmark(name.c_str(),
                                   [&path, queued](benchmark::State &state) { RunPath(state, path, queued); })
          ->UseManualTime()
          ->Iterations(30)
          ->Unit(benchmark::kMicrosecond);
    }
  }
  return true;
}();

}  // namespace
