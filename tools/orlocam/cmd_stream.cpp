// cmd_stream.cpp: the verb stream: frames queued with Orlo_QueueFrame over a
// few buffers, each buffer queued again when its callback has come, optionally
// released one by one with Orlo_Trigger; then the rate and the latencies.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "capture_setup.h"
#include "commands.h"
#include "names.h"
#include "os_loader.h"
#include "stream_stats.h"

namespace orlocam {

namespace {

using Clock = std::chrono::steady_clock;

// How long the stream waits for the next callback before it gives up.
constexpr std::chrono::seconds kStallLimit{30};

struct Slot {
  FrameBuffer buffer;
  Clock::time_point queuedAt;
};

// What the callbacks and the queueing thread share; every field under mutex.
struct StreamRun {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Slot> slots;
  std::deque<uint32_t> idle;  // slots whose frame is not queued
  uint32_t completed = 0;
  uint32_t failed = 0;
  Orlo_Result firstFailure = Orlo_Success;
  bool haveFirst = false;
  Orlo_Frame first{};  // the first good frame, for the summary line
  Clock::time_point lastDone;
  std::vector<double> latencyMs;         // queued to callback
  std::vector<Clock::time_point> doneAt;  // callback times, in order
};

void ORLO_CALL OnFrameDone(void *userPtr, uint32_t slotIndex, Orlo_Result result, uint32_t /*flags*/) {
  StreamRun &run = *static_cast<StreamRun *>(userPtr);
  Clock::time_point now = Clock::now();
  std::lock_guard<std::mutex> lock(run.mutex);
  if (slotIndex >= run.slots.size()) return;
  Slot &slot = run.slots[slotIndex];
  run.latencyMs.push_back(std::chrono::duration<double, std::milli>(now - slot.queuedAt).count());
  run.doneAt.push_back(now);
  run.lastDone = now;
  ++run.completed;
  if (result != Orlo_Success) {
    if (run.failed++ == 0) run.firstFailure = result;
  } else if (!run.haveFirst) {
    run.first = slot.buffer.frame;
    run.haveFirst = true;
  }
  run.idle.push_back(slotIndex);
  run.changed.notify_all();
}

// Discards the queued jobs on every way out, so that no callback touches the
// buffers after they are freed (Orlo_Abort returns when the worker has ended).
struct AbortOnExit {
  const ModuleApi &api;
  Orlo_Handle handle;
  ~AbortOnExit() {
    if (api.Abort != nullptr) api.Abort(handle);
  }
};

class Streamer {
 public:
  Streamer(const ModuleApi &api, CameraSession &session, const Options &options)
      : api_(api), session_(session), options_(options) {}

  int Run();

 private:
  int AllocateSlots(uint32_t count, uint32_t bytes);
  int QueueAll(std::vector<Clock::time_point> &triggers);
  int QueueIdle(std::unique_lock<std::mutex> &lock);
  bool WaitFor(std::unique_lock<std::mutex> &lock, uint32_t completed);
  void DrawProgress(uint32_t done);
  void Report(double seconds, const std::vector<Clock::time_point> &triggers);

  const ModuleApi &api_;
  CameraSession &session_;
  const Options &options_;
  StreamRun run_;
  uint32_t queued_ = 0;
  bool progress_ = StdoutIsTerminal();
};

int Streamer::AllocateSlots(uint32_t count, uint32_t bytes) {
  run_.slots.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    if (!AllocateFrame(run_.slots[i].buffer, bytes)) return kExitFailed;
    run_.idle.push_back(i);
  }
  return kExitOk;
}

// Queues every idle buffer while frames remain to be queued.
int Streamer::QueueIdle(std::unique_lock<std::mutex> &lock) {
  while (queued_ < options_.frames && !run_.idle.empty()) {
    uint32_t index = run_.idle.front();
    run_.idle.pop_front();
    Slot &slot = run_.slots[index];
    void *bytes = slot.buffer.frame.buffer;
    uint32_t size = slot.buffer.frame.bufferSize;
    slot.buffer.frame = Orlo_Frame{};
    slot.buffer.frame.buffer = bytes;
    slot.buffer.frame.bufferSize = size;
    slot.queuedAt = Clock::now();
    // The callback may come before Orlo_QueueFrame returns; it waits for the lock.
    lock.unlock();
    Orlo_Result r = api_.QueueFrame(session_.handle, &slot.buffer.frame, OnFrameDone, 0, &run_, index);
    lock.lock();
    if (r != Orlo_Success) {
      std::fprintf(stderr, "orlocam: queueing frame %u failed: %s\n", static_cast<unsigned>(queued_ + 1),
                   ResultName(r).c_str());
      return kExitFailed;
    }
    ++queued_;
  }
  return kExitOk;
}

bool Streamer::WaitFor(std::unique_lock<std::mutex> &lock, uint32_t completed) {
  while (run_.completed < completed) {
    uint32_t before = run_.completed;
    if (!run_.changed.wait_for(lock, kStallLimit, [&] { return run_.completed != before; })) {
      std::fprintf(stderr, "orlocam: no frame completed within %lld s (%u of %u done)\n",
                   static_cast<long long>(kStallLimit.count()), static_cast<unsigned>(run_.completed),
                   static_cast<unsigned>(options_.frames));
      return false;
    }
    DrawProgress(run_.completed);
  }
  return true;
}

void Streamer::DrawProgress(uint32_t done) {
  if (!progress_) return;
  std::printf("\r%s", ProgressLine(done, options_.frames, 40).c_str());
  std::fflush(stdout);
}

int Streamer::Run() {
  uint32_t bytes = FrameBufferBytes(session_);
  if (bytes == 0) return kExitFailed;
  uint32_t count = options_.buffers < options_.frames ? options_.buffers : options_.frames;
  if (int rc = AllocateSlots(count, bytes); rc != kExitOk) return rc;

  Orlo_Result r = api_.SetStreaming(session_.handle, 1);
  if (r != Orlo_Success) {
    std::fprintf(stderr, "orlocam: starting the stream of camera %u failed: %s\n",
                 static_cast<unsigned>(session_.number), ResultName(r).c_str());
    return kExitFailed;
  }
  AbortOnExit guard{api_, session_.handle};
  std::vector<Clock::time_point> triggers;
  Clock::time_point start = Clock::now();
  int rc = QueueAll(triggers);
  // The bar's line ends before any message or the report.
  if (progress_) std::printf("\n");
  if (rc != kExitOk) return rc;
  Report(std::chrono::duration<double>(run_.lastDone - start).count(), triggers);
  if (run_.failed == 0) return kExitOk;
  std::fprintf(stderr, "orlocam: %u of %u frames failed, the first with %s\n", static_cast<unsigned>(run_.failed),
               static_cast<unsigned>(options_.frames), ResultName(run_.firstFailure).c_str());
  return kExitFailed;
}

// Keeps the buffers queued until every frame has come back; in software
// trigger mode releases one frame per interval and waits for it.
int Streamer::QueueAll(std::vector<Clock::time_point> &triggers) {
  std::unique_lock<std::mutex> lock(run_.mutex);
  DrawProgress(0);
  for (uint32_t done = 1; done <= options_.frames;) {
    if (int rc = QueueIdle(lock); rc != kExitOk) return rc;
    if (options_.softTrigger) {
      lock.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(options_.intervalMs));
      triggers.push_back(Clock::now());
      Orlo_Result r = api_.Trigger(session_.handle);
      lock.lock();
      if (r != Orlo_Success) {
        std::fprintf(stderr, "orlocam: Orlo_Trigger failed: %s\n", ResultName(r).c_str());
        return kExitFailed;
      }
      if (!WaitFor(lock, done)) return kExitFailed;
      ++done;
    } else {
      if (!WaitFor(lock, run_.completed + 1)) return kExitFailed;
      done = run_.completed + 1;
    }
  }
  return kExitOk;
}

void Streamer::Report(double seconds, const std::vector<Clock::time_point> &triggers) {
  if (run_.haveFirst) std::printf("frames: %s\n", FrameSummary(run_.first, Orlo_Success).c_str());
  std::printf("%u frames in %.3f s: %.1f frames/s (%u buffers%s)\n", static_cast<unsigned>(run_.completed), seconds,
              FramesPerSecond(run_.completed, seconds), static_cast<unsigned>(run_.slots.size()),
              options_.softTrigger ? ", software trigger" : "");
  std::vector<double> latency = run_.latencyMs;
  double median = Percentile(latency, 50), p99 = Percentile(latency, 99);
  std::printf("latency queued to callback: median %.2f ms, p99 %.2f ms\n", median, p99);
  if (triggers.empty()) return;
  std::vector<double> released;
  for (size_t i = 0; i < triggers.size() && i < run_.doneAt.size(); ++i)
    released.push_back(std::chrono::duration<double, std::milli>(run_.doneAt[i] - triggers[i]).count());
  median = Percentile(released, 50);
  p99 = Percentile(released, 99);
  std::printf("latency trigger to callback: median %.2f ms, p99 %.2f ms\n", median, p99);
}

}  // namespace

int RunStream(const Context &ctx) {
  const ModuleApi &api = ctx.api;
  Options options = ctx.options;
  if (!(options.given & kOptFrames)) options.frames = 100;
  if (!ORLOCAM_HAS(api, SetStreaming) || !ORLOCAM_HAS(api, QueueFrame) || !ORLOCAM_HAS(api, Abort) ||
      !ORLOCAM_HAS(api, GetInfo) || (options.softTrigger && !ORLOCAM_HAS(api, Trigger)))
    return kExitMissing;
  CameraSession session;
  if (int rc = OpenSession(api, options.positional[0], session); rc != kExitOk) return rc;
  if (int rc = PrepareCapture(session, options, options.softTrigger); rc != kExitOk) return rc;
  Streamer streamer(api, session, options);
  return streamer.Run();
}

}  // namespace orlocam
