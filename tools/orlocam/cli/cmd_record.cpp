// cmd_record.cpp: the verb record: frames queued with Orlo_QueueFrame over a
// few buffers, each stamped at its callback's entry (sequence number by the
// camera's period, monotonic and UTC time), copied into the recorder's ring
// and queued again at once; a writer thread stores the ring into one SER,
// FITS or TIFF file. Until --frames have come, --duration has passed, Ctrl-C
// or a write error; then the figures of the run.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "capture_setup.h"
#include "commands.h"
#include "frame_meta.h"
#include "frame_metadata.h"
#include "names.h"
#include "os_console.h"
#include "os_loader.h"
#include "record_fields.h"
#include "recorder.h"
#include "stream_stats.h"

namespace orlocam {
using namespace orlo::host;

namespace {

using Clock = std::chrono::steady_clock;

// The ring's memory: enough for seconds of a large sensor.
constexpr uint64_t kRingBudget = 512ull << 20;
// The longest wait between two looks at what no callback announces: an interrupt, the end of the
// duration, a failed writer.
constexpr std::chrono::milliseconds kPoll{50};
// Counted from the last completed frame, good or failed, or from the start of the watch when none
// has come.
constexpr std::chrono::seconds kStallLimit{30};

// None holds until Watch returns. When several reasons are true at once, the order of the checks
// in Watch decides which one is reported.
enum class Stop { None, Frames, Duration, Interrupt, WriteError, CaptureError };

// These words are the values of stopped_by in the JSON document, so scripts may compare them.
const char *StopText(Stop stop) {
  switch (stop) {
    case Stop::Frames:
      return "frames";
    case Stop::Duration:
      return "duration";
    case Stop::Interrupt:
      return "interrupt";
    case Stop::WriteError:
      return "write error";
    case Stop::CaptureError:
      return "capture error";
    case Stop::None:
      break;
  }
  return "none";
}

// What the callbacks and the main thread share; under mutex unless atomic.
struct RecordRun {
  // This field and the next four are filled in by Run before the first buffer is queued and stay
  // unchanged while callbacks run.
  const ModuleApi *api = nullptr;
  Orlo_Handle handle = 0;
  Recorder *recorder = nullptr;
  uint32_t exposureUs = 0;
  uint32_t framesWanted = 0;  // 0: until stopped

  std::mutex mutex;
  // Notified after each counted completion; Watch is the one that waits on it.
  std::condition_variable changed;
  // The module is given pointers to the descriptors in here, so the vector must not be resized
  // once a buffer is queued.
  std::vector<FrameBuffer> buffers;
  FrameClock clock;
  // Counts the buffers the module accepted, while completed counts callbacks including the failed
  // ones; completed minus failed is what was delivered.
  uint32_t queued = 0;
  uint32_t completed = 0;
  uint32_t failed = 0;
  Orlo_Result firstFailure = Orlo_Success;
  std::string refused;  // why a delivered frame cannot be recorded
  bool haveFirst = false;
  // A copy of the descriptor only: its buffer pointer still leads to memory that later frames
  // overwrite.
  Orlo_Frame first{};
  SequenceFormat format;
  // The UTC pair is for display; rates use the monotonic pair below, which a change of the system
  // time does not disturb.
  int64_t firstUtcNs = 0, lastUtcNs = 0;
  uint64_t firstNs = 0, lastNs = 0;
  // Set under the mutex before the abort, so that no callback after that queues its buffer again.
  bool stopping = false;
  Orlo_Result queueFailure = Orlo_Success;
  std::atomic<uint64_t> overflowNoted{0};  // overflows already said
};

// Queues buffer index again unless the run stops or every frame is queued.
// With the run's lock held.
void Requeue(RecordRun &run, uint32_t index);

// Called by the module for each queued buffer that ends. It counts the frame, stamps it, offers a
// copy to the recorder, gives the buffer back through Requeue and wakes Watch. The lock is held
// throughout, so the main thread never sees half of an update.
void ORLO_CALL OnRecordFrame(void *userPtr, uint32_t index, Orlo_Result result, uint32_t /*flags*/) {
  // Both clocks are read before the lock is taken, so that waiting for the mutex does not shift
  // the frame's time.
  const uint64_t monotonic = MonotonicNowNs();
  const int64_t utc = UtcNowNs();
  RecordRun &run = *static_cast<RecordRun *>(userPtr);
  std::unique_lock<std::mutex> lock(run.mutex);
  if (index >= run.buffers.size()) return;
  ++run.completed;
  if (result != Orlo_Success) {
    // The post-increment keeps the first failure: later ones are counted but do not replace it.
    if (run.failed++ == 0) run.firstFailure = result;
    Requeue(run, index);
    run.changed.notify_all();
    return;
  }
  // Stamped before the format is examined, so the clock follows every successful frame, including
  // one that is then refused.
  const FrameStamp stamp = run.clock.Stamp(monotonic, utc);
  const Orlo_Frame &frame = run.buffers[index].frame;
  SequenceFormat format;
  std::string error;
  if (!FormatOfFrame(frame, format, error)) {
    // Only noted here; Watch finds the text and ends the run as a capture error.
    run.refused = error;
  } else {
    // The first recordable frame supplies the layout and descriptor for the final report.
    if (!run.haveFirst) {
      run.haveFirst = true;
      run.first = frame;
      run.format = format;
      run.firstUtcNs = utc;
      run.firstNs = monotonic;
    }
    run.lastUtcNs = utc;
    run.lastNs = monotonic;
    FrameInfo info;
    info.sequence = stamp.sequence;
    info.utcNs = utc;
    info.monotonicNs = monotonic;
    info.exposureUs = run.exposureUs;
    // The start is taken as the callback's time less the exposure: 20000 us puts it 20,000,000 ns
    // earlier. The cast comes before the multiplication because a 32-bit product would overflow
    // for exposures above about 4.29 s.
    info.startUtcNs = utc - int64_t(run.exposureUs) * 1000;
    // The copy into the ring is the only work done here; the disk is the
    // writer thread's.
    if (run.recorder->Offer(frame.buffer, format, info) == Recorder::Offered::Overflow &&
        run.overflowNoted.fetch_add(1) == 0)
      std::fprintf(stderr,
                   "orlocam: the disk is not keeping up: frame %llu lost, the ring of %u frames is full "
                   "(every loss is counted)\n",
                   static_cast<unsigned long long>(stamp.sequence + 1),
                   static_cast<unsigned>(run.recorder->Counts().slots));
  }
  // Must come after Offer has copied the pixels: Requeue clears the descriptor that frame refers
  // to and hands the memory back to the module.
  Requeue(run, index);
  run.changed.notify_all();
}

void Requeue(RecordRun &run, uint32_t index) {
  // The limit is on frames queued, not on frames done. With 5 frames over 3 buffers, Run queues 3,
  // the first two callbacks queue one each, and the rest find 5 queued and let their buffers lie.
  // A failed frame uses up its place: it is not replaced by an extra one.
  if (run.stopping || (run.framesWanted != 0 && run.queued >= run.framesWanted) || run.queueFailure != 0) return;
  FrameBuffer &buffer = run.buffers[index];
  // Only the memory and its size survive; the other fields are zeroed, so nothing of the previous
  // frame is left in the descriptor.
  void *bytes = buffer.frame.buffer;
  const uint32_t size = buffer.frame.bufferSize;
  buffer.frame = Orlo_Frame{};
  buffer.frame.buffer = bytes;
  buffer.frame.bufferSize = size;
  // The module holds none of its locks while it calls back, so queueing
  // with the run's lock held cannot wait on a callback that wants it.
  const Orlo_Result r = run.api->QueueFrame(run.handle, &buffer.frame, OnRecordFrame, 0, &run, index);
  // The first refusal stops all further queueing, and Watch ends the run when it sees it.
  if (r != Orlo_Success) {
    run.queueFailure = r;
    return;
  }
  ++run.queued;
}

// One recording from buffers to exit code. It keeps references to the module, session and options,
// which must outlive it, and its own copy of the facts. Run is meant to be called once: the
// counters and stop flag in run_ are not reset.
class RecordSession {
 public:
  RecordSession(const ModuleApi &api, CameraSession &session, const Options &options, SequenceKind kind,
                const SequenceFacts &facts)
      : api_(api), session_(session), options_(options), kind_(kind), facts_(facts) {}

  int Run(uint32_t bufferBytes, uint64_t periodNs);

 private:
  Stop Watch();
  void DrawStatus(bool last);
  void Report(const RecorderCounts &counts, const std::string &writeError);
  Json Document(const RecorderCounts &counts, const std::string &writeError) const;
  double Seconds() const;

  const ModuleApi &api_;
  CameraSession &session_;
  const Options &options_;
  SequenceKind kind_;
  SequenceFacts facts_;
  RecordRun run_;
  std::unique_ptr<Recorder> recorder_;
  Stop stop_ = Stop::None;
  int signal_ = 0;
  Clock::time_point start_;
  // The redrawn line makes sense only on a terminal, and it is left out when the text output has
  // been moved to standard error.
  bool status_ = StdoutIsTerminal() && !TextGoesToStderr();
  Clock::time_point lastStatus_;
  uint64_t lastBytes_ = 0;
  uint32_t lastCompleted_ = 0;
  // The overflow count at the last look, for telling whether more frames were lost since.
  uint64_t overflowSaid_ = 0;
};

double RecordSession::Seconds() const {
  // From the first good frame to the last: 0 until two have come, so that
  // the rates below divide by it only then.
  if (run_.completed - run_.failed < 2 || run_.lastNs <= run_.firstNs) return 0.0;
  return double(run_.lastNs - run_.firstNs) / 1e9;
}

// The status line once a second: frames, frames/s, dropped, late, lost and
// MB/s; losses are said on their own line as they grow.
void RecordSession::DrawStatus(bool last) {
  const Clock::time_point now = Clock::now();
  if (!last && now - lastStatus_ < std::chrono::seconds(1)) return;
  const RecorderCounts counts = recorder_->Counts();
  // The true time since the last draw, because the final call may come well within a second and
  // the rates must still be right.
  const double interval = std::chrono::duration<double>(now - lastStatus_).count();
  uint32_t completed;
  uint64_t dropped, late;
  {
    // Held only to copy the figures, so that a slow terminal does not keep a callback waiting.
    std::lock_guard<std::mutex> lock(run_.mutex);
    completed = run_.completed;
    dropped = run_.clock.droppedTotal();
    late = run_.clock.lateTotal();
  }
  // The first loss is announced by the callback, so the first count seen here is only remembered.
  // If the count goes from 0 to 3 and then to 5, only the step to 5 prints a line. The last call
  // stays silent because the report gives the total.
  if (counts.overflowed > overflowSaid_ && overflowSaid_ != 0 && !last)
    std::fprintf(stderr, "orlocam: %llu frames lost so far (ring full)\n",
                 static_cast<unsigned long long>(counts.overflowed));
  if (counts.overflowed > 0) overflowSaid_ = counts.overflowed;
  if (status_ && interval > 0.0) {
    // The carriage return draws over the previous line, and the spaces at the end cover what is
    // left of a longer one.
    std::printf("\r%u frames, %.1f frames/s, %llu dropped, %llu late, %llu lost, %.1f MB/s   ",
                static_cast<unsigned>(completed), (completed - lastCompleted_) / interval,
                static_cast<unsigned long long>(dropped), static_cast<unsigned long long>(late),
                static_cast<unsigned long long>(counts.overflowed), double(counts.bytes - lastBytes_) / 1e6 / interval);
    if (last) std::printf("\n");
    std::fflush(stdout);
  }
  lastStatus_ = now;
  lastBytes_ = counts.bytes;
  lastCompleted_ = completed;
}

// Waits for a reason to stop, drawing the status line.
Stop RecordSession::Watch() {
  // Held for all the checks below and released only while waiting and while drawing.
  std::unique_lock<std::mutex> lock(run_.mutex);
  Clock::time_point lastChange = Clock::now();
  // seen is the completed count at the last look; a change restarts the stall time.
  for (uint32_t seen = run_.completed;;) {
    if (InterruptSignal() != 0) return Stop::Interrupt;
    if (options_.durationSeconds > 0.0 &&
        std::chrono::duration<double>(Clock::now() - start_).count() >= options_.durationSeconds)
      return Stop::Duration;
    // Failed frames count as completed, so a run with failures still reaches its number instead of
    // waiting for frames that are not queued.
    if (run_.framesWanted != 0 && run_.completed >= run_.framesWanted) return Stop::Frames;
    if (run_.queueFailure != Orlo_Success || !run_.refused.empty()) return Stop::CaptureError;
    if (recorder_->Counts().failed) return Stop::WriteError;
    if (run_.completed != seen) {
      seen = run_.completed;
      lastChange = Clock::now();
    } else if (Clock::now() - lastChange > kStallLimit) {
      std::fprintf(stderr, "orlocam: no frame completed within %lld s (%u done)\n",
                   static_cast<long long>(kStallLimit.count()), static_cast<unsigned>(run_.completed));
      return Stop::CaptureError;
    }
    // A wake-up without cause does no harm: the loop checks every condition again. The timeout
    // serves the conditions that nobody notifies.
    run_.changed.wait_for(lock, kPoll);
    // DrawStatus locks the same mutex, which is not recursive, so keeping it here would deadlock.
    lock.unlock();
    DrawStatus(false);
    lock.lock();
  }
}

// The order matters: buffers and recorder are ready before the stream starts, and the stream has
// ended before the recorder is finished and the figures are read.
int RecordSession::Run(uint32_t bufferBytes, uint64_t periodNs) {
  // More buffers than frames would never be used: 2 frames with 4 buffers allocate 2. Without a
  // frame limit the number of buffers stands as given.
  const uint32_t count =
      options_.frames != 0 && options_.buffers > options_.frames ? options_.frames : options_.buffers;
  run_.buffers.resize(count);
  for (FrameBuffer &buffer : run_.buffers)
    if (!AllocateFrame(buffer, bufferBytes)) return kExitFailed;
  run_.api = &api_;
  run_.handle = session_.handle;
  run_.exposureUs = facts_.exposureUs;
  run_.framesWanted = options_.frames;
  run_.clock = FrameClock(periodNs);

  recorder_ = std::make_unique<Recorder>(MakeSequenceWriter(kind_), RingSlots(bufferBytes, kRingBudget));
  run_.recorder = recorder_.get();
  std::string error;
  // Started before the stream, so that a file that cannot be opened is reported while the camera
  // is still idle and the first callback finds a running recorder.
  if (!recorder_->Start(options_.output, facts_, bufferBytes, error)) {
    std::fprintf(stderr, "orlocam: %s\n", error.c_str());
    return kExitFailed;
  }

  // From here on Ctrl-C is only noted for Watch to find, so the file is completed instead of the
  // process ending in the middle of a write.
  CatchInterrupts();
  Step("starting the stream (Orlo_SetStreaming)");
  if (Orlo_Result r = api_.SetStreaming(session_.handle, 1); r != Orlo_Success) {
    std::fprintf(stderr, "orlocam: starting the stream of camera %u failed: %s\n",
                 static_cast<unsigned>(session_.number), ResultName(r).c_str());
    // The recorder is already running and has to be ended on this path too; the message above has
    // given the reason for the failure.
    recorder_->Finish(error);
    return kExitFailed;
  }
  Step("recording %s to %s (%s) over %s, a ring of %u frames",
       options_.frames ? Counted(options_.frames, "frame", "frames").c_str() : "until stopped", options_.output.c_str(),
       SequenceKindName(kind_), Counted(count, "buffer", "buffers").c_str(),
       static_cast<unsigned>(recorder_->Counts().slots));
  // Set just before the first buffers are queued, so that --duration does not include the time for
  // setting up.
  start_ = lastStatus_ = Clock::now();
  {
    // Requeue needs the lock. A callback for the first buffer waits here until all buffers have
    // been offered to the module.
    std::lock_guard<std::mutex> lock(run_.mutex);
    for (uint32_t i = 0; i < count; ++i) Requeue(run_, i);
  }
  stop_ = Watch();
  signal_ = InterruptSignal();
  {
    // Must precede the abort: otherwise the callbacks of the discarded frames could queue their
    // buffers again.
    std::lock_guard<std::mutex> lock(run_.mutex);
    run_.stopping = true;
  }
  // Discards what is still queued; returns when the worker has ended, so no
  // callback touches the buffers or the ring after it.
  Step("ending the stream (Orlo_Abort)");
  api_.Abort(session_.handle);
  api_.SetStreaming(session_.handle, 0);
  DrawStatus(true);
  std::string writeError;
  // Finished only after the abort, when no callback can offer another frame. The counts are read
  // afterwards so that they include what the writer stored last.
  recorder_->Finish(writeError);
  const RecorderCounts counts = recorder_->Counts();
  // From here on the members of run_ are read without the lock, as no callback runs any more.
  Report(counts, writeError);
  if (options_.json) PrintJson(Document(counts, writeError));
  // The checks go from the gravest down, and the first that holds sets the exit code: a Ctrl-C
  // during a run with a failed write returns kExitFailed, not 128 plus the signal.
  if (counts.failed) {
    std::fprintf(stderr, "orlocam: recording to %s ended: %s; the file holds the %llu frames before it\n",
                 options_.output.c_str(), writeError.c_str(), static_cast<unsigned long long>(counts.written));
    return kExitFailed;
  }
  if (!run_.refused.empty()) {
    std::fprintf(stderr, "orlocam: %s\n", run_.refused.c_str());
    return kExitFailed;
  }
  if (run_.queueFailure != Orlo_Success) {
    std::fprintf(stderr, "orlocam: queueing a frame failed: %s\n", ResultName(run_.queueFailure).c_str());
    return kExitFailed;
  }
  if (stop_ == Stop::Interrupt) return 128 + signal_;
  if (stop_ == Stop::CaptureError) return kExitFailed;
  if (run_.failed != 0) {
    std::fprintf(stderr, "orlocam: %u of %u frames failed, the first with %s\n", static_cast<unsigned>(run_.failed),
                 static_cast<unsigned>(run_.completed), ResultName(run_.firstFailure).c_str());
    return kExitFailed;
  }
  return kExitOk;
}

void RecordSession::Report(const RecorderCounts &counts, const std::string &writeError) {
  const double seconds = Seconds();
  const uint32_t delivered = run_.completed - run_.failed;
  if (run_.haveFirst)
    Say("frames: %ux%u %s, %u bits\n", static_cast<unsigned>(run_.format.width),
        static_cast<unsigned>(run_.format.height), SampleOrderName(run_.format.order),
        static_cast<unsigned>(run_.format.bits));
  // The rate counts intervals, not frames: 101 frames with 10 s between first and last give (101 -
  // 1) / 10 = 10.0 frames/s. Seconds above 0 also means at least two delivered frames, so the
  // unsigned subtraction cannot wrap.
  Say("recorded %llu frames to %s (%s) in %.3f s: %.1f frames/s, %llu dropped, %llu late, %llu lost (ring full), "
      "%u failed\n",
      static_cast<unsigned long long>(counts.written), options_.output.c_str(), SequenceKindName(kind_), seconds,
      seconds > 0.0 ? (delivered - 1) / seconds : 0.0, static_cast<unsigned long long>(run_.clock.droppedTotal()),
      static_cast<unsigned long long>(run_.clock.lateTotal()), static_cast<unsigned long long>(counts.overflowed),
      static_cast<unsigned>(run_.failed));
  // Megabytes here are 1,000,000 bytes, as in the status line and the JSON document.
  const double mb = double(counts.bytes) / 1e6;
  Say("file: %s, %.1f MB (%llu bytes), %.1f MB/s\n", options_.output.c_str(), mb,
      static_cast<unsigned long long>(counts.bytes), seconds > 0.0 ? mb / seconds : 0.0);
  if (!writeError.empty()) Say("write error: %s\n", writeError.c_str());
  if (stop_ == Stop::Duration) Say("stopped after %.3f s (--duration)\n", options_.durationSeconds);
  if (stop_ == Stop::Interrupt) Say("interrupted by %s: the file was completed\n", InterruptName(signal_));
}

// Like Report, called after the recorder has finished. Without a recordable frame, frame is null,
// both UTC texts are empty and the rates are 0, so the keys stay the same for every run.
Json RecordSession::Document(const RecorderCounts &counts, const std::string &writeError) const {
  const double seconds = Seconds();
  const uint32_t delivered = run_.completed - run_.failed;
  return Json{{"camera", session_.number},
              {"serial", session_.serial},
              {"file", options_.output},
              {"kind", SequenceKindName(kind_)},
              {"frame", run_.haveFirst ? FrameJson(run_.first, Orlo_Success) : Json()},
              {"frames_delivered", delivered},
              {"frames_written", counts.written},
              {"frames_dropped", run_.clock.droppedTotal()},
              {"frames_late", run_.clock.lateTotal()},
              {"frames_lost", counts.overflowed},
              {"frames_unwritten", counts.unwritten},
              {"frames_failed", run_.failed},
              {"ring_frames", counts.slots},
              {"period_ms", double(run_.clock.periodNs()) / 1e6},
              {"seconds", seconds},
              {"frames_per_second", seconds > 0.0 ? (delivered - 1) / seconds : 0.0},
              {"bytes", counts.bytes},
              {"megabytes_per_second", seconds > 0.0 ? double(counts.bytes) / 1e6 / seconds : 0.0},
              {"first_utc", run_.haveFirst ? IsoUtcMs(run_.firstUtcNs) : ""},
              {"last_utc", run_.haveFirst ? IsoUtcMs(run_.lastUtcNs) : ""},
              {"stopped_by", StopText(stop_)},
              {"write_error", writeError}};
}

// The layout the settings will deliver, for refusing a file that cannot
// hold it before the camera starts.
bool PredictFormat(const CameraSession &session, SequenceFormat &format, std::string &error) {
  const ModuleApi &api = *session.api;
  // GetParam takes a pointer it could write through, and the session is const, so it gets a copy
  // of the settings.
  Orlo_Settings blob = session.settings;
  uint32_t convert = 0, code = 0, width = 0, height = 0;
  // convert is read first because it selects the parameter for the format code: the output format
  // when conversion is on, the camera's own otherwise. The || chain ends at the first read that
  // fails.
  if (api.GetParam(&blob, ParamConvert, &convert) != Orlo_Success ||
      api.GetParam(&blob, convert ? ParamOutputFormat : ParamCameraFormat, &code) != Orlo_Success ||
      !GetInfo(session, InfoImageWidth, width) || !GetInfo(session, InfoImageHeight, height))
    return error = "cannot read the camera's image format", false;
  // A descriptor without pixels, holding just the layout. It goes through the same FormatOfFrame
  // as the delivered frames, so both are judged by one rule.
  Orlo_Frame frame{};
  frame.format = code;
  frame.width = width;
  frame.height = height;
  frame.bayerPattern = SettingsBayerPattern(session.settings);
  return FormatOfFrame(frame, format, error);
}

// The facts every stored frame carries (frame_metadata.h), as the
// recording's header holds them.
SequenceFacts RecordFacts(CameraSession &session) {
  // The model comes from the session, so NoteModel has to run before this.
  const CaptureFacts capture = ReadCaptureFacts(*session.api, session.handle, &session.settings, session.model,
                                                session.serial, std::string("orlocam ") + kToolVersion);
  SequenceFacts facts;
  facts.exposureUs = capture.exposureUs;
  // Stored in millionths: 2500000 becomes 2.5.
  facts.gain = capture.gainMillionths / 1e6;
  facts.binX = capture.binX;
  facts.binY = capture.binY;
  // Reads like "model 5 serial 123", or "serial 123" when the model is unknown.
  facts.instrument = (capture.model != 0 ? "model " + std::to_string(capture.model) + " " : std::string()) + "serial " +
                     std::to_string(capture.serial);
  facts.software = capture.software;
  // The time of preparing the recording, before the stream starts; the frames carry their own
  // times.
  facts.startUtcNs = UtcNowNs();
  return facts;
}

// The output checked before the camera is touched: a kind this build writes,
// no file of that name yet, a place that can be written.
int PrepareRecordOutput(const Options &options, SequenceKind &kind) {
  std::string error;
  if (options.output.empty()) {
    std::fprintf(stderr, "orlocam: record needs -o FILE (.ser, .fits, .ome.tif or .tif)\n");
    return kExitUsage;
  }
  if (!ParseSequenceName(options.output, options.frames, kind, error)) {
    std::fprintf(stderr, "orlocam: %s\n", error.c_str());
    return kExitUsage;
  }
  if (!SequenceKindAvailable(kind)) {
    std::fprintf(
        stderr, "orlocam: this build of orlocam has no %s writer (%s); name the file .ser\n", SequenceKindName(kind),
        kind == SequenceKind::FitsCube || kind == SequenceKind::FitsFiles ? "no CFITSIO for it" : "no libtiff for it");
    return kExitUsage;
  }
  // For a series of FITS files the output is a pattern, so the name with number 1 is the one
  // tested.
  const std::string first = kind == SequenceKind::FitsFiles
                                ? FileNameOf(OutputTarget{options.output, FileKind::Raw, true}, 1)
                                : options.output;
  // Opened for reading only, so that the test neither creates nor changes a file.
  if (FILE *existing = std::fopen(first.c_str(), "rb")) {
    std::fclose(existing);
    std::fprintf(stderr, "orlocam: %s exists: remove it or choose another name\n", first.c_str());
    return kExitFailed;
  }
  if (!CheckWritable(first, error)) {
    std::fprintf(stderr, "orlocam: %s\n", error.c_str());
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace

// Refusals come as early as they can: exports and file name before the camera is opened, the
// layout before any buffer is allocated. PrepareCapture comes before PredictFormat, the facts and
// the period, which all read the session's settings.
int RunRecord(const Context &ctx) {
  const ModuleApi &api = ctx.api;
  const Options &options = ctx.options;
  if (!ORLO_HAS(api, SetStreaming) || !ORLO_HAS(api, QueueFrame) || !ORLO_HAS(api, Abort) || !ORLO_HAS(api, GetInfo))
    return kExitMissing;
  SequenceKind kind = SequenceKind::Ser;
  if (int rc = PrepareRecordOutput(options, kind); rc != kExitOk) return rc;
  CameraSession session;
  if (int rc = OpenSession(api, options.positional[0], session); rc != kExitOk) return rc;
  if (int rc = PrepareCapture(session, options, false); rc != kExitOk) return rc;
  NoteModel(session, ctx.vendor);
  SequenceFormat predicted;
  std::string why;
  // KindHoldsFormat is asked only when the prediction worked; whichever of the two fails supplies
  // the text in why.
  if (!PredictFormat(session, predicted, why) || !KindHoldsFormat(kind, predicted, why)) {
    std::fprintf(stderr, "orlocam: cannot record to %s: %s\n", options.output.c_str(), why.c_str());
    return kExitUsage;
  }
  const uint32_t bytes = FrameBufferBytes(session);
  if (bytes == 0) return kExitFailed;
  const SequenceFacts facts = RecordFacts(session);
  // The expected time between frames, from the frame rate and exposure in the settings. The run's
  // FrameClock is built on it for numbering frames and counting the dropped and late ones.
  const uint64_t periodNs = FramePeriodNs(SettingsFrameRate(session.settings), facts.exposureUs);
  RecordSession record(api, session, options, kind, facts);
  return record.Run(bytes, periodNs);
}

}  // namespace orlocam
