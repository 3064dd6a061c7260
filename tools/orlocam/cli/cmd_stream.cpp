// cmd_stream.cpp: the verb stream: frames queued with Orlo_QueueFrame over a
// few buffers, each buffer queued again when its callback has come (and its
// frame stored, with --save), optionally released one by one with
// Orlo_Trigger; until --frames have come, --duration has passed or a person
// interrupts (Ctrl-C), then the figures of the run.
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
#include "os_console.h"
#include "os_loader.h"
#include "stream_stats.h"

namespace orlocam {
using namespace orlo::host;

namespace {

using Clock = std::chrono::steady_clock;

// How long the stream waits for the next callback before it gives up.
constexpr std::chrono::seconds kStallLimit{30};
// How often a wait looks at the interrupt and the duration.
constexpr std::chrono::milliseconds kPoll{20};
// How long after Orlo_Abort a stray callback would still be noticed.
constexpr std::chrono::milliseconds kAfterAbortWatch{100};
// How often the live status line is drawn.
constexpr std::chrono::seconds kStatusEvery{1};

enum class Stop { None, Frames, Duration, Interrupt };

struct Slot {
  FrameBuffer buffer;
  Clock::time_point queuedAt;
  uint32_t unsavedIndex = 0;  // the delivered frame's number while it waits to be stored
};

// What the callbacks and the queueing thread share; every field under mutex.
struct StreamRun {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Slot> slots;
  std::deque<uint32_t> idle;  // slots whose frame is not queued
  bool saving = false;
  uint32_t completed = 0;  // callbacks
  uint32_t delivered = 0;  // of them with a good frame
  uint32_t failed = 0;
  Orlo_Result firstFailure = Orlo_Success;
  bool haveFirst = false;
  Orlo_Frame first{};  // the first good frame, for the summary line
  Clock::time_point start, lastDone;
  std::vector<double> latencyMs;          // queued to callback
  std::vector<Clock::time_point> doneAt;  // every callback, in order
  std::vector<double> goodAtMs;           // good frames, from the start
  bool aborted = false;                   // Orlo_Abort has returned
  uint32_t afterAbort = 0;                // callbacks that came after it
};

void ORLO_CALL OnFrameDone(void *userPtr, uint32_t slotIndex, Orlo_Result result, uint32_t /*flags*/) {
  StreamRun &run = *static_cast<StreamRun *>(userPtr);
  Clock::time_point now = Clock::now();
  std::lock_guard<std::mutex> lock(run.mutex);
  if (run.aborted) {
    ++run.afterAbort;
    return;
  }
  if (slotIndex >= run.slots.size()) return;
  Slot &slot = run.slots[slotIndex];
  run.latencyMs.push_back(std::chrono::duration<double, std::milli>(now - slot.queuedAt).count());
  run.doneAt.push_back(now);
  run.lastDone = now;
  ++run.completed;
  if (result != Orlo_Success) {
    if (run.failed++ == 0) run.firstFailure = result;
  } else {
    ++run.delivered;
    run.goodAtMs.push_back(std::chrono::duration<double, std::milli>(now - run.start).count());
    if (run.saving) slot.unsavedIndex = run.delivered;
    if (!run.haveFirst) {
      run.first = slot.buffer.frame;
      run.haveFirst = true;
    }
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

const char *StopText(Stop stop, int signal) {
  switch (stop) {
    case Stop::Frames:
      return "frames";
    case Stop::Duration:
      return "duration";
    case Stop::Interrupt:
      return InterruptName(signal);
    case Stop::None:
      break;
  }
  return "failure";
}

class Streamer {
 public:
  Streamer(const ModuleApi &api, CameraSession &session, const Options &options, const OutputTarget *save)
      : api_(api), session_(session), options_(options), save_(save) {}

  int Run();

 private:
  int AllocateSlots(uint32_t count, uint32_t bytes);
  int QueueAll();
  int QueueIdle(std::unique_lock<std::mutex> &lock);
  int SaveFinished(std::unique_lock<std::mutex> &lock);
  bool WaitFor(std::unique_lock<std::mutex> &lock, uint32_t completed);
  bool Trigger(std::unique_lock<std::mutex> &lock);
  Stop StopNow() const;
  void AbortQueue();
  void DrawProgress(uint32_t done);
  void DrawStatus();
  void Report();
  Json Document() const;

  const ModuleApi &api_;
  CameraSession &session_;
  const Options &options_;
  const OutputTarget *save_;
  StreamRun run_;
  uint32_t queued_ = 0;
  uint32_t triggered_ = 0;
  Stop stop_ = Stop::None;
  int signal_ = 0;
  std::vector<Clock::time_point> triggers_;
  Clock::time_point nextTrigger_{};
  Clock::time_point nextStatus_{};
  std::string statusText_;
  Json files_ = Json::array();
  bool progress_ = StdoutIsTerminal() && !TextGoesToStderr();
  bool status_ = !options_.quiet;
};

int Streamer::AllocateSlots(uint32_t count, uint32_t bytes) {
  run_.slots.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    if (!AllocateFrame(run_.slots[i].buffer, bytes)) return kExitFailed;
    run_.idle.push_back(i);
  }
  return kExitOk;
}

Stop Streamer::StopNow() const {
  if (InterruptSignal() != 0) return Stop::Interrupt;
  if (options_.durationSeconds > 0.0 &&
      std::chrono::duration<double>(Clock::now() - run_.start).count() >= options_.durationSeconds)
    return Stop::Duration;
  return Stop::None;
}

// Queues every idle buffer while frames remain to be queued (--frames 0: no
// end); a buffer whose frame waits to be stored is skipped.
int Streamer::QueueIdle(std::unique_lock<std::mutex> &lock) {
  for (size_t n = run_.idle.size(); n > 0 && (options_.frames == 0 || queued_ < options_.frames); --n) {
    uint32_t index = run_.idle.front();
    run_.idle.pop_front();
    Slot &slot = run_.slots[index];
    if (slot.unsavedIndex != 0) {
      run_.idle.push_back(index);
      continue;
    }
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

// Stores the frames that came back, with the lock released: their buffers
// are not queued, so nothing else touches them.
int Streamer::SaveFinished(std::unique_lock<std::mutex> &lock) {
  if (save_ == nullptr) return kExitOk;
  for (uint32_t index : std::vector<uint32_t>(run_.idle.begin(), run_.idle.end())) {
    Slot &slot = run_.slots[index];
    const uint32_t number = slot.unsavedIndex;
    if (number == 0) continue;
    lock.unlock();
    Json file;
    const int rc = SaveFrame(slot.buffer.frame, *save_, number, &file, &session_);
    lock.lock();
    slot.unsavedIndex = 0;
    if (rc != kExitOk) return rc;
    files_.push_back(file);
  }
  return kExitOk;
}

// Waits until `completed` callbacks have come, or a stop; false (after a
// message) when no callback comes for kStallLimit.
bool Streamer::WaitFor(std::unique_lock<std::mutex> &lock, uint32_t completed) {
  Clock::time_point lastChange = Clock::now();
  for (uint32_t seen = run_.completed; run_.completed < completed;) {
    if ((stop_ = StopNow()) != Stop::None) return true;
    run_.changed.wait_for(lock, kPoll);
    DrawStatus();
    if (run_.completed != seen) {
      seen = run_.completed;
      lastChange = Clock::now();
      DrawProgress(seen);
    } else if (Clock::now() - lastChange > kStallLimit) {
      std::fprintf(stderr, "orlocam: no frame completed within %lld s (%u done)\n",
                   static_cast<long long>(kStallLimit.count()), static_cast<unsigned>(run_.completed));
      return false;
    }
  }
  DrawProgress(run_.completed);
  return true;
}

// One software trigger at its time on a fixed schedule, one interval after
// the one before (unless a stop comes first): a slow frame does not push the
// later triggers back.
bool Streamer::Trigger(std::unique_lock<std::mutex> &lock) {
  lock.unlock();
  const auto interval = std::chrono::milliseconds(options_.intervalMs);
  nextTrigger_ = triggered_ == 0 ? Clock::now() + interval : nextTrigger_ + interval;
  const Clock::time_point due = nextTrigger_;
  while (Clock::now() < due && (stop_ = StopNow()) == Stop::None) std::this_thread::sleep_for(kPoll / 4);
  Orlo_Result r = Orlo_Success;
  if (stop_ == Stop::None) {
    triggers_.push_back(Clock::now());
    Step("triggering frame %u (Orlo_Trigger)", static_cast<unsigned>(triggered_ + 1));
    r = api_.Trigger(session_.handle);
    ++triggered_;
  }
  lock.lock();
  if (r == Orlo_Success) return true;
  std::fprintf(stderr, "orlocam: Orlo_Trigger failed: %s\n", ResultName(r).c_str());
  return false;
}

// Once a second: frames, their rate over the last second and the late ones;
// on a terminal it joins the line drawn over, otherwise it is a line of its own.
void Streamer::DrawStatus() {
  const Clock::time_point now = Clock::now();
  if (!status_ || now < nextStatus_) return;
  nextStatus_ = now + kStatusEvery;
  const double nowMs = std::chrono::duration<double, std::milli>(now - run_.start).count();
  std::vector<double> recent;
  for (double at : run_.goodAtMs)
    if (nowMs - at <= 1000.0 * static_cast<double>(kStatusEvery.count())) recent.push_back(at);
  char line[160];
  std::snprintf(line, sizeof line, "%u frames, %.1f frames/s, %u late", static_cast<unsigned>(run_.delivered),
                RateOfFrames(recent), static_cast<unsigned>(FrameIntervals(run_.goodAtMs).late));
  statusText_ = line;
  if (progress_) return DrawProgress(run_.completed);
  std::fprintf(TextOut(), "%s\n", line);
  std::fflush(TextOut());
}

void Streamer::DrawProgress(uint32_t done) {
  if (!progress_) return;
  if (options_.frames != 0) {
    std::printf("\r%s  %s", ProgressLine(done, options_.frames, 40).c_str(), statusText_.c_str());
  } else if (!statusText_.empty()) {
    std::printf("\r%-60s", statusText_.c_str());
  } else {
    std::printf("\r%u frames, %.1f s", static_cast<unsigned>(done),
                std::chrono::duration<double>(Clock::now() - run_.start).count());
  }
  std::fflush(stdout);
}

// Keeps the buffers queued until every frame has come back or a stop; in
// software trigger mode releases one frame per interval and waits for it.
int Streamer::QueueAll() {
  std::unique_lock<std::mutex> lock(run_.mutex);
  DrawProgress(0);
  for (;;) {
    if (options_.frames != 0 && run_.completed >= options_.frames) stop_ = Stop::Frames;
    if (stop_ == Stop::None) stop_ = StopNow();
    if (stop_ != Stop::None) return kExitOk;
    if (int rc = SaveFinished(lock); rc != kExitOk) return rc;
    if (int rc = QueueIdle(lock); rc != kExitOk) return rc;
    if (options_.softTrigger) {
      if ((options_.frames == 0 || triggered_ < options_.frames) && !Trigger(lock)) return kExitFailed;
      if (stop_ == Stop::None && !WaitFor(lock, triggered_)) return kExitFailed;
    } else {
      // The next callback, unless the last frame came while frames were stored.
      uint32_t next = run_.completed + 1;
      if (options_.frames != 0 && next > options_.frames) next = options_.frames;
      if (!WaitFor(lock, next)) return kExitFailed;
    }
  }
}

// Ends the stream early (a duration or an interrupt): the queued frames are
// discarded, and a callback after Orlo_Abort has returned would be a fault
// of the module, so orlocam watches for one a moment longer.
void Streamer::AbortQueue() {
  Step("aborting the camera's queue (Orlo_Abort)");
  const Orlo_Result r = api_.Abort(session_.handle);
  if (r != Orlo_Success) std::fprintf(stderr, "orlocam: Orlo_Abort failed: %s\n", ResultName(r).c_str());
  {
    std::lock_guard<std::mutex> lock(run_.mutex);
    run_.aborted = true;
  }
  std::this_thread::sleep_for(kAfterAbortWatch);
}

int Streamer::Run() {
  uint32_t bytes = FrameBufferBytes(session_);
  if (bytes == 0) return kExitFailed;
  uint32_t count = options_.frames != 0 && options_.buffers > options_.frames ? options_.frames : options_.buffers;
  if (int rc = AllocateSlots(count, bytes); rc != kExitOk) return rc;
  run_.saving = save_ != nullptr;

  CatchInterrupts();
  Step("starting the stream (Orlo_SetStreaming)");
  Orlo_Result r = api_.SetStreaming(session_.handle, 1);
  if (r != Orlo_Success) {
    std::fprintf(stderr, "orlocam: starting the stream of camera %u failed: %s\n",
                 static_cast<unsigned>(session_.number), ResultName(r).c_str());
    return kExitFailed;
  }
  AbortOnExit guard{api_, session_.handle};
  Step("streaming: %s over %s", options_.frames ? Counted(options_.frames, "frame", "frames").c_str() : "until stopped",
       Counted(count, "buffer", "buffers").c_str());
  run_.start = run_.lastDone = Clock::now();
  nextStatus_ = run_.start + kStatusEvery;
  int rc = QueueAll();
  signal_ = InterruptSignal();
  // The bar's line ends before any message or the report.
  if (progress_) std::printf("\n");
  if (stop_ == Stop::Duration || stop_ == Stop::Interrupt) AbortQueue();
  if (rc == kExitOk) {
    std::unique_lock<std::mutex> lock(run_.mutex);
    rc = SaveFinished(lock);
  }
  if (rc != kExitOk) return rc;
  Report();
  if (options_.json) PrintJson(Document());
  if (run_.afterAbort != 0) {
    std::fprintf(stderr, "orlocam: %u callbacks came after Orlo_Abort had returned\n",
                 static_cast<unsigned>(run_.afterAbort));
    return kExitFailed;
  }
  if (stop_ == Stop::Interrupt) return 128 + signal_;
  if (run_.failed == 0) return kExitOk;
  std::fprintf(stderr, "orlocam: %u of %u frames failed, the first with %s\n", static_cast<unsigned>(run_.failed),
               static_cast<unsigned>(run_.completed), ResultName(run_.firstFailure).c_str());
  return kExitFailed;
}

double Seconds(const StreamRun &run) { return std::chrono::duration<double>(run.lastDone - run.start).count(); }

std::vector<double> TriggerLatencies(const std::vector<Clock::time_point> &triggers, const StreamRun &run) {
  std::vector<double> released;
  for (size_t i = 0; i < triggers.size() && i < run.doneAt.size(); ++i)
    released.push_back(std::chrono::duration<double, std::milli>(run.doneAt[i] - triggers[i]).count());
  return released;
}

void Streamer::Report() {
  const double seconds = Seconds(run_);
  const IntervalStats intervals = FrameIntervals(run_.goodAtMs);
  if (run_.haveFirst) Say("frames: %s\n", FrameSummary(run_.first, Orlo_Success).c_str());
  Say("%u frames in %.3f s: %.1f frames/s (%s%s), %u failed, %u late\n", static_cast<unsigned>(run_.delivered), seconds,
      RateOfFrames(run_.goodAtMs), Counted(run_.slots.size(), "buffer", "buffers").c_str(),
      options_.softTrigger ? ", software trigger" : "", static_cast<unsigned>(run_.failed),
      static_cast<unsigned>(intervals.late));
  if (intervals.intervals > 0)
    Say("frame interval: min %.2f ms, mean %.2f ms, max %.2f ms, jitter %.2f ms\n", intervals.min, intervals.mean,
        intervals.max, intervals.jitter);
  std::vector<double> latency = run_.latencyMs;
  double median = Percentile(latency, 50), p99 = Percentile(latency, 99);
  Say("latency queued to callback: median %.2f ms, p99 %.2f ms\n", median, p99);
  if (!triggers_.empty()) {
    std::vector<double> released = TriggerLatencies(triggers_, run_);
    median = Percentile(released, 50);
    p99 = Percentile(released, 99);
    Say("latency trigger to callback: median %.2f ms, p99 %.2f ms\n", median, p99);
  }
  if (stop_ == Stop::Duration)
    Say("stopped after %.3f s (--duration): the queue was aborted\n", options_.durationSeconds);
  if (stop_ == Stop::Interrupt)
    Say("interrupted by %s: the camera's queue was aborted; %u callbacks after Orlo_Abort\n", InterruptName(signal_),
        static_cast<unsigned>(run_.afterAbort));
}

Json Streamer::Document() const {
  const IntervalStats intervals = FrameIntervals(run_.goodAtMs);
  std::vector<double> latency = run_.latencyMs;
  Json doc{{"camera", session_.number},
           {"serial", session_.serial},
           {"frame", run_.haveFirst ? FrameJson(run_.first, Orlo_Success) : Json()},
           {"frames_delivered", run_.delivered},
           {"frames_failed", run_.failed},
           {"frames_late", intervals.late},
           {"seconds", Seconds(run_)},
           {"frames_per_second", RateOfFrames(run_.goodAtMs)},
           {"buffers", run_.slots.size()},
           {"software_trigger", options_.softTrigger},
           {"interval_ms",
            {{"min", intervals.min}, {"mean", intervals.mean}, {"max", intervals.max}, {"jitter", intervals.jitter}}},
           {"latency_ms", {{"median", Percentile(latency, 50)}, {"p99", Percentile(latency, 99)}}},
           {"stopped_by", StopText(stop_, signal_)},
           {"callbacks_after_abort", run_.afterAbort},
           {"files", files_}};
  if (!triggers_.empty()) {
    std::vector<double> released = TriggerLatencies(triggers_, run_);
    doc["trigger_latency_ms"] = {{"median", Percentile(released, 50)}, {"p99", Percentile(released, 99)}};
  }
  return doc;
}

}  // namespace

int RunStream(const Context &ctx) {
  const ModuleApi &api = ctx.api;
  Options options = ctx.options;
  if (!(options.given & (kOptFrames | kOptDuration))) options.frames = 100;
  if (!ORLO_HAS(api, SetStreaming) || !ORLO_HAS(api, QueueFrame) || !ORLO_HAS(api, Abort) || !ORLO_HAS(api, GetInfo) ||
      (options.softTrigger && !ORLO_HAS(api, Trigger)))
    return kExitMissing;
  OutputTarget save;
  if (!options.save.empty()) {
    if (int rc = PrepareOutput(options.save, "--save", save); rc != kExitOk) return rc;
    if (!save.numbered || save.kind == FileKind::Stdout) {
      std::fprintf(stderr, "orlocam: --save needs a file name with a number field, such as frame-%%04d.png\n");
      return kExitUsage;
    }
  }
  CameraSession session;
  if (int rc = OpenSession(api, options.positional[0], session); rc != kExitOk) return rc;
  NoteModel(session, ctx.vendor);
  if (int rc = PrepareCapture(session, options, options.softTrigger); rc != kExitOk) return rc;
  if (!options.save.empty()) {
    if (int rc = CheckOutputChannels(session, save); rc != kExitOk) return rc;
  }
  Streamer streamer(api, session, options, options.save.empty() ? nullptr : &save);
  return streamer.Run();
}

}  // namespace orlocam
