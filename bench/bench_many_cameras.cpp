// bench_many_cameras.cpp: four simulated cameras streaming through their job
// queues at once, against one camera alone, in the same run.
//
// What is measured: whether anything on the frame path is shared between
// cameras (a global lock of the module, a table lock held across a capture,
// the simulated library's state lock held while a frame is due). Each camera
// has its own host thread that keeps kDepth frames queued, re-queueing each
// frame as its callback returns it; the figure is the frames per second of all
// four cameras over those of one (counter scaling_vs_one, goal >= 3.6).
//
// Why the cameras keep real time: on a machine whose few processors are
// shared with other work (two cores here), four cameras whose frame rate is
// bounded by processor time cannot deliver four times the frames of one, lock
// or no lock: the figure would measure the processors, not the locks. So the
// goal rows (ManyCameras/small, ManyCameras/5mp) use cameras whose rate is
// bounded by their simulated frame time (a 4 ms period: 250 frames per second,
// exposure 1 ms, vendorcam's real timing) with rendering off and no conversion,
// so that a frame costs the host microseconds of processor time and the
// cameras spend their time waiting for their frames to become due. Four such
// cameras deliver four times the frames of one exactly when no camera's frame
// waits for another's: a lock shared across the capture would serialise their
// waits and hold the figure near 1. Small frames (320 x 240) and 5 MP frames
// (2592 x 1944) show that the frame size does not matter on this path.
//
// The rows ManyCamerasFast/... run the same streams in fast timing, as fast
// as the processors allow: for information only, bounded by the processors
// free at the time, not by locks; they have no goal.
//
// ManyCamerasWork/5mp16 is the real work: 5 MP 16-bit frames rendered by the
// simulator and shifted by the module's pass, in fast timing, so that each
// camera is bounded by its own processor time. Four cameras reach four times
// one camera's frames when nothing is shared and the machine has four cores
// free for them: goal >= 3.6 where it has four or more (counter cores).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

#include "acquisition/job_queue.h"
#include "bench_camera.h"
#include "orlo.h"

namespace {

constexpr uint32_t kCameras = 4;
constexpr uint32_t kDepth = 3;  // frames each host thread keeps queued
constexpr auto kWarmUp = std::chrono::milliseconds(200);
constexpr auto kWindow = std::chrono::milliseconds(1000);

// One camera's stream: its frames, the callbacks' hand-back of them, and the
// host thread that queues them again.
class Stream {
 public:
  Stream(Orlo_Handle camera, size_t frameBytes)
      : camera_(camera), buffers_(kDepth, std::vector<unsigned char>(frameBytes)) {
    for (uint32_t i = 0; i < kDepth; ++i) {
      frames_[i].buffer = buffers_[i].data();
      frames_[i].bufferSize = static_cast<uint32_t>(frameBytes);
    }
  }

  void Start() {
    feeder_ = std::thread([this] { Feed(); });
  }
  // Stops queueing, waits for the frames still queued and for the thread.
  void Stop() {
    stop_.store(true, std::memory_order_release);
    if (feeder_.joinable()) feeder_.join();
  }
  uint64_t Delivered() const { return delivered_.load(std::memory_order_acquire); }
  uint64_t Failed() const { return failed_.load(std::memory_order_acquire); }

 private:
  static void ORLO_CALL OnFrame(void *userPtr, uint32_t slot, Orlo_Result result, uint32_t) {
    auto *stream = static_cast<Stream *>(userPtr);
    (result == Orlo_Success ? stream->delivered_ : stream->failed_).fetch_add(1, std::memory_order_acq_rel);
    {
      std::lock_guard<std::mutex> lock(stream->mutex_);
      stream->returned_.push_back(slot);
    }
    stream->changed_.notify_one();
  }

  bool Queue(uint32_t slot) { return Orlo_QueueFrame(camera_, &frames_[slot], OnFrame, 0, this, slot) == Orlo_Success; }

  void Feed() {
    uint32_t outstanding = 0;
    for (uint32_t slot = 0; slot < kDepth; ++slot) outstanding += Queue(slot) ? 1 : 0;
    while (outstanding > 0) {
      uint32_t slot = 0;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return !returned_.empty(); });
        slot = returned_.front();
        returned_.pop_front();
      }
      --outstanding;
      if (!stop_.load(std::memory_order_acquire) && Queue(slot)) ++outstanding;
    }
  }

  Orlo_Handle camera_;
  std::vector<std::vector<unsigned char>> buffers_;
  Orlo_Frame frames_[kDepth] = {};
  std::atomic<uint64_t> delivered_{0};
  std::atomic<uint64_t> failed_{0};
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<uint32_t> returned_;
  std::thread feeder_;
};

struct Rate {
  double framesPerSecond = 0;
  double processors = 0;  // the process's processor seconds per second of the window
  uint64_t failed = 0;
};

double ProcessorSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Streams the first count cameras at once and counts their frames over
// kWindow, after kWarmUp.
Rate StreamAtOnce(const std::vector<Orlo_Handle> &cameras, uint32_t count, size_t frameBytes) {
  using Clock = std::chrono::steady_clock;
  std::vector<std::unique_ptr<Stream>> streams;
  for (uint32_t i = 0; i < count; ++i) streams.push_back(std::make_unique<Stream>(cameras[i], frameBytes));
  for (auto &stream : streams) stream->Start();
  auto delivered = [&] {
    uint64_t total = 0;
    for (auto &stream : streams) total += stream->Delivered();
    return total;
  };
  std::this_thread::sleep_for(kWarmUp);
  const uint64_t before = delivered();
  const double processorStart = ProcessorSeconds();
  const auto start = Clock::now();
  std::this_thread::sleep_for(kWindow);
  const uint64_t after = delivered();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  Rate rate;
  rate.processors = (ProcessorSeconds() - processorStart) / seconds;
  for (auto &stream : streams) stream->Stop();
  for (auto &stream : streams) rate.failed += stream->Failed();
  rate.framesPerSecond = double(after - before) / seconds;
  return rate;
}

struct Scenario {
  uint32_t width, height;
  bool realTime;
  bool work = false;  // rendering on, 16-bit frames with their shift pass
};

std::string Description(const Scenario &scenario) {
  std::string text;
  for (uint32_t i = 1; i <= kCameras; ++i) {
    if (!text.empty()) text += ";";
    text += "model=485,serial=" + std::to_string(48500 + i) + ",pattern=0,bits=" + (scenario.work ? "12" : "8") +
            ",width=" + std::to_string(scenario.width) + ",height=" + std::to_string(scenario.height) +
            ",rates=250,range.20=0.05/6986/1,prop.20=1,timing=" + (scenario.realTime ? "real" : "fast");
  }
  return text;
}

void ManyCameras(benchmark::State &state, Scenario scenario) {
  if (!orlo::bench::AttachCameras(Description(scenario).c_str(), scenario.work)) {
    state.SkipWithError("the simulated cameras cannot be attached");
    return;
  }
  std::vector<Orlo_Handle> cameras;
  for (uint32_t number = 1; number <= kCameras; ++number) {
    const orlo::bench::CameraSetup setup{scenario.work ? uint32_t{Orlo_FormatBayer16} : uint32_t{Orlo_FormatRaw8}, 0,
                                         0};
    const Orlo_Handle camera = orlo::bench::OpenStreaming(number, setup);
    if (camera == 0) {
      state.SkipWithError("a camera cannot be opened and started");
      Orlo_ReleaseDriver();
      return;
    }
    cameras.push_back(camera);
  }
  const size_t frameBytes = size_t{scenario.width} * scenario.height * (scenario.work ? 2 : 1);
  Rate one, four;
  for (auto _ : state) {
    one = StreamAtOnce(cameras, 1, frameBytes);
    four = StreamAtOnce(cameras, kCameras, frameBytes);
    state.SetIterationTime(std::chrono::duration<double>(kWindow).count());
  }
  while (orlo::LiveWorkerCount() != 0) std::this_thread::yield();
  for (Orlo_Handle camera : cameras) Orlo_CloseCamera(camera);
  Orlo_ReleaseDriver();
  vendorcam_sim_reset();
  if (one.failed + four.failed != 0) state.SkipWithError("frames failed");
  state.counters["fps_one"] = one.framesPerSecond;
  state.counters["fps_four"] = four.framesPerSecond;
  state.counters["cpus_one"] = one.processors;
  state.counters["cpus_four"] = four.processors;
  state.counters["scaling_vs_one"] = one.framesPerSecond > 0 ? four.framesPerSecond / one.framesPerSecond : 0;
  // The frame-time-bounded cameras (the lock detector) and the cameras doing
  // real work carry the goal, the latter where the machine has the four cores
  // that four cameras' work needs (rows of make bench's table).
  const unsigned cores = std::thread::hardware_concurrency();
  state.counters["cores"] = cores;
  if (scenario.realTime || (scenario.work && cores >= 4)) state.counters["goal_ge_scaling_vs_one"] = 3.6;
}

void Register(const char *name, Scenario scenario) {
  benchmark::RegisterBenchmark(name, [scenario](benchmark::State &state) { ManyCameras(state, scenario); })
      ->UseManualTime()
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
}

[[maybe_unused]] const bool kRegistered = [] {
  Register("ManyCameras/small", {320, 240, true});
  Register("ManyCameras/5mp", {2592, 1944, true});
  Register("ManyCamerasFast/small", {320, 240, false});
  Register("ManyCamerasFast/5mp", {2592, 1944, false});
  Register("ManyCamerasWork/5mp16", {2592, 1944, false, true});
  return true;
}();

}  // namespace
