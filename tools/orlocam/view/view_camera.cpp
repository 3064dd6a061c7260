// view_camera.cpp: the viewer's camera thread: frames queued over a few
// buffers, each delivered frame measured, reduced, encoded and published,
// the API's jobs run between frames.
#include "view_camera.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <future>
#include <utility>

#include "names.h"
#include "stream_stats.h"

namespace orlocam {
using namespace orlo::host;

namespace {

// Longest sleep of the camera thread in Pump. It bounds how late the thread notices what does not
// end its wait, such as the end of the retry delay.
constexpr std::chrono::milliseconds kPoll{20};
constexpr std::chrono::seconds kRateWindow{2};
constexpr size_t kRecentFigures = 100;
// The histogram looks at every fourth pixel of every fourth row: plenty for
// 256 bins, and cheap at the camera's full rate.
constexpr uint32_t kMeasureStep = 4;
// After a failed queueing call the camera thread tries again this much later.
constexpr std::chrono::milliseconds kRetry{500};

int64_t WallClockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The new value goes in first, so at the limit the 101st pushes out the oldest. Callers hold
// statsMutex_.
template <typename T>
void KeepRecent(std::deque<T> &values, T value) {
  values.push_back(value);
  if (values.size() > kRecentFigures) values.pop_front();
}

double Median(const std::deque<double> &values) {
  std::vector<double> copy(values.begin(), values.end());
  return Percentile(copy, 50);
}

// The plain parameters a settings file holds, with their values: what the
// camera is given again after it was opened anew.
std::vector<std::pair<uint32_t, uint32_t>> SavedValues(CameraSession &session) {
  std::vector<std::pair<uint32_t, uint32_t>> values;
  for (size_t i = 0; i < kParamNameCount; ++i) {
    const ParamName &p = kParamNames[i];
    uint32_t value = 0;
    if (p.family != ParamFamily::Plain || !p.saved) continue;
    // A parameter that cannot be read is left out, so after a reopening it keeps what the camera
    // reports.
    if (session.api->GetParam(&session.settings, p.number, &value) == Orlo_Success) values.push_back({p.number, value});
  }
  return values;
}

const char *kChannelNames[2][3] = {{"grey", "", ""}, {"red", "green", "blue"}};

}  // namespace

ApiReply JsonError(int status, const std::string &message) {
  ApiReply reply;
  reply.status = status;
  reply.body = Json{{"error", message}, {"status", status}};
  return reply;
}

ApiReply JsonReply(Json body) {
  ApiReply reply;
  reply.body = std::move(body);
  return reply;
}

// Session and hub are kept by reference and must outlive this object, whose threads use both.
ViewCamera::ViewCamera(CameraSession &session, FrameHub &hub, ViewConfig config)
    : session_(session), hub_(hub), config_(std::move(config)) {}

// Destroying a joinable std::thread ends the process, so both threads are joined here. After an
// explicit Stop, or a Start that returned a failure, running_ is false and this does nothing.
ViewCamera::~ViewCamera() { Stop(); }

// self and index are what QueueIdle passed: the viewer and the slot. The callback just records the
// result; Pump does the slot's bookkeeping on the camera thread, so slots_ needs no lock against
// callbacks.
void ORLO_CALL ViewCamera::OnFrame(void *self, uint32_t index, Orlo_Result result, uint32_t /*flags*/) {
  ViewCamera &camera = *static_cast<ViewCamera *>(self);
  // Taken before the lock, so a wait for mutex_ does not count as frame latency.
  const Clock::time_point now = Clock::now();
  {
    std::lock_guard<std::mutex> lock(camera.mutex_);
    camera.done_.push_back({index, result, now});
  }
  camera.changed_.notify_all();
}

void ORLO_CALL ViewCamera::OnSettings(void *self, uint32_t /*id*/, Orlo_Result result, uint32_t /*flags*/) {
  ViewCamera &camera = *static_cast<ViewCamera *>(self);
  {
    std::lock_guard<std::mutex> lock(camera.mutex_);
    // The test keeps the unsigned count from wrapping round when AbortQueue has already set it to
    // 0.
    if (camera.settingsInFlight_ > 0) --camera.settingsInFlight_;
    if (result != Orlo_Success) camera.lastSettingsResult_ = result;
  }
  camera.changed_.notify_all();
}

int ViewCamera::Start() {
  const ModuleApi &api = *session_.api;
  const uint32_t bytes = FrameBufferBytes(session_);
  if (bytes == 0) return kExitFailed;
  // QueueFrame is given the address of a frame inside slots_, so the vector must not change its
  // size while a frame is queued.
  slots_.resize(config_.buffers);
  for (Slot &slot : slots_)
    if (!AllocateFrame(slot.buffer, bytes)) return kExitFailed;
  // One buffer more than is queued: Finish swaps it with a delivered one, so the newest picture
  // stays while the slot is queued again.
  if (!AllocateFrame(last_, bytes)) return kExitFailed;
  Step("starting the stream (Orlo_SetStreaming)");
  const Orlo_Result r = api.SetStreaming(session_.handle, 1);
  if (r != Orlo_Success) {
    std::fprintf(stderr, "orlocam: starting the stream of camera %u failed: %s\n",
                 static_cast<unsigned>(session_.number), ResultName(r).c_str());
    return kExitFailed;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set after the last step that returns a failure: following an early return above, Stop sees
    // false and joins no thread.
    running_ = true;
  }
  previewThread_ = std::thread([this] { PreviewLoop(); });
  thread_ = std::thread([this] { Pump(); });
  return kExitOk;
}

// The camera thread ends first, because Finish hands frames to the preview thread. stopping_ is
// not cleared afterwards, so a viewer runs once.
void ViewCamera::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!running_) return;
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
  {
    std::lock_guard<std::mutex> lock(previewMutex_);
    previewStop_ = true;
  }
  previewReady_.notify_all();
  previewThread_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  running_ = false;
}

// Blocks until the camera thread has answered. A job must not use Call itself: it would wait for
// its own thread.
ApiReply ViewCamera::Call(const std::function<ApiReply(ViewCamera &)> &job) {
  // std::function needs a copyable callable and std::promise can only be moved, hence the shared
  // pointer.
  auto promise = std::make_shared<std::promise<ApiReply>>();
  std::future<ApiReply> answer = promise->get_future();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Tested under the lock that also covers the push: no job can slip in after Pump has collected
    // the late ones, where its caller would wait for ever.
    if (stopping_ || !running_) return JsonError(503, "the viewer is stopping");
    jobs_.push_back([this, job, promise](bool run) {
      if (!run) return promise->set_value(JsonError(503, "the viewer is stopping"));
      try {
        promise->set_value(job(*this));
      } catch (const std::exception &e) {
        promise->set_value(JsonError(500, e.what()));
      }
    });
  }
  changed_.notify_all();
  // Every job is run or refused before the camera thread ends, and the job
  // may refer to the caller's request: the answer is awaited however long the
  // module takes (its own calls are bounded).
  return answer.get();
}

// A round takes jobs first, then delivered frames, then refills the queue, so a job's change is
// under way before new frames are queued. mutex_ is released around the work itself.
void ViewCamera::Pump() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    while (!jobs_.empty() && !stopping_) {
      std::function<void(bool)> job = std::move(jobs_.front());
      jobs_.pop_front();
      // Jobs may reach SendChanged or AbortQueue, which lock mutex_ themselves, and std::mutex is
      // not recursive.
      lock.unlock();
      job(true);
      lock.lock();
    }
    while (!done_.empty()) {
      const Done done = done_.front();
      done_.pop_front();
      lock.unlock();
      Finish(done);
      lock.lock();
    }
    // No frame is queued while settings are under way. At zero the blobs have been reported on or
    // aborted, so their memory can go and a pending Resize can ask for the new image size.
    if (settingsInFlight_ == 0) {
      blobsInFlight_.clear();
      // With a resize pending no slot is refilled: the queue runs empty, the buffers grow, then
      // queueing resumes.
      const bool idle = !resize_ || Resize();
      if (idle && !paused_ && !streamBroken_ && Clock::now() >= retryAt_) {
        lock.unlock();
        QueueIdle();
        lock.lock();
      }
    }
    // Finished settings are not part of the predicate; they are picked up when kPoll runs out at
    // the latest.
    changed_.wait_for(lock, kPoll, [this] { return stopping_ || !jobs_.empty() || !done_.empty(); });
  }
  // Jobs that came too late are refused; the queue is discarded before the
  // buffers go away.
  std::deque<std::function<void(bool)>> late = std::move(jobs_);
  jobs_.clear();
  lock.unlock();
  // Passing false makes a job answer 503, which releases the caller waiting in Call.
  for (std::function<void(bool)> &job : late) job(false);
  AbortQueue();
}

void ViewCamera::QueueIdle() {
  const ModuleApi &api = *session_.api;
  for (uint32_t index = 0; index < slots_.size(); ++index) {
    Slot &slot = slots_[index];
    if (slot.queued) continue;
    void *bytes = slot.buffer.frame.buffer;
    const uint32_t size = slot.buffer.frame.bufferSize;
    // The descriptor is reset so that nothing of the previous picture remains; the buffer and its
    // size are carried over.
    slot.buffer.frame = Orlo_Frame{};
    slot.buffer.frame.buffer = bytes;
    slot.buffer.frame.bufferSize = size;
    slot.queuedAt = Clock::now();
    slot.queued = true;
    const Orlo_Result r = api.QueueFrame(session_.handle, &slot.buffer.frame, OnFrame, 0, this, index);
    if (r != Orlo_Success) {
      // The slot is idle again and the ones after it wait too: with 4 buffers and a failure at
      // index 2, slots 0 and 1 stay queued, and 2 and 3 are tried again after 500 ms.
      slot.queued = false;
      std::fprintf(stderr, "orlocam: queueing a frame failed: %s\n", ResultName(r).c_str());
      retryAt_ = Clock::now() + kRetry;
      return;
    }
  }
}

void ViewCamera::Finish(const Done &done) {
  if (done.index >= slots_.size()) return;
  Slot &slot = slots_[done.index];
  // Cleared ahead of the return for failed or paused frames, so the slot can be refilled whatever
  // became of its frame.
  slot.queued = false;
  {
    std::lock_guard<std::mutex> lock(statsMutex_);
    KeepRecent(latencyMs_, Ms(done.at - slot.queuedAt));
    if (done.result != Orlo_Success) {
      ++failed_;
      lastFailure_ = done.result;
    } else {
      ++delivered_;
      // Times more than 2 s older than the newest are dropped: a frame at 10.5 s removes one from
      // 8.4 s.
      recent_.push_back(done.at);
      while (!recent_.empty() && done.at - recent_.front() > kRateWindow) recent_.pop_front();
    }
  }
  // While paused, frames still in flight count in the figures but do not replace the picture kept
  // for snapshots.
  if (done.result != Orlo_Success || paused_) return;
  // The newest frame stays for snapshots; its buffer goes back to the queue.
  std::swap(slot.buffer, last_);
  haveLast_ = true;
  Hand(last_.frame, done.at);
}

// A frame for the preview thread, when it is free; a frame that comes while
// it works is not shown (the next one is).
void ViewCamera::Hand(const Orlo_Frame &frame, Clock::time_point at) {
  std::lock_guard<std::mutex> lock(previewMutex_);
  if (previewBusy_ || frame.buffer == nullptr) return;
  // The smaller of the two keeps the copy within the buffer even if the frame reports more bytes
  // than that.
  const uint32_t size = frame.size < frame.bufferSize ? frame.size : frame.bufferSize;
  previewBytes_.resize(size);
  std::memcpy(previewBytes_.data(), frame.buffer, size);
  previewFrame_ = frame;
  // Points at the private copy, because the camera's buffer may be queued again and overwritten
  // while the preview is being encoded.
  previewFrame_.buffer = previewBytes_.data();
  previewFrame_.bufferSize = size;
  previewAt_ = at;
  // From here the preview fields belong to the preview thread, which reads them without the lock
  // until PreviewLoop clears the flag.
  previewBusy_ = true;
  previewReady_.notify_all();
}

void ViewCamera::PreviewLoop() {
  std::unique_lock<std::mutex> lock(previewMutex_);
  for (;;) {
    previewReady_.wait(lock, [this] { return previewStop_ || previewBusy_; });
    if (previewStop_) return;
    // Released during the work, so Hand finds previewBusy_ set and returns at once instead of
    // holding up the camera thread.
    lock.unlock();
    Publish(previewFrame_, previewAt_);
    lock.lock();
    previewBusy_ = false;
  }
}

void ViewCamera::Publish(const Orlo_Frame &frame, Clock::time_point at) {
  const Clock::time_point start = Clock::now();
  // A steady time has no calendar date, so the frame's age is taken off the wall clock: a callback
  // 12.7 ms before start gives the current time minus 12 ms.
  const int64_t capturedMs = WallClockMs() - static_cast<int64_t>(Ms(start - at));
  FrameStats stats;
  std::string error;
  if (!MeasureFrame(frame, kMeasureStep, stats, error)) {
    std::fprintf(stderr, "orlocam: %s\n", error.c_str());
    return;
  }
  // Counted even when no client wants the frame; its reduced and full pictures share the number.
  ++published_;
  for (const bool full : {false, true}) {
    if (!hub_.Wants(full)) continue;
    PreviewImage image;
    auto preview = std::make_shared<PreviewFrame>();
    if (!MakePreview(frame, full ? 1 : config_.previewStep, image, error) ||
        !encoder_.Encode(image, config_.quality, preview->jpeg, error)) {
      std::fprintf(stderr, "orlocam: %s\n", error.c_str());
      return;
    }
    preview->number = published_;
    preview->full = full;
    preview->width = image.width;
    preview->height = image.height;
    preview->capturedMs = capturedMs;
    hub_.Publish(preview);
  }
  // Locked just to store the results, so Stats does not wait for the encoder.
  std::lock_guard<std::mutex> lock(statsMutex_);
  frameStats_ = std::move(stats);
  previews_ = published_;
  // The copied buffer pointer still leads to previewBytes_, which Hand refills: use the shape
  // fields alone.
  lastShape_ = frame;
  haveShape_ = true;
  KeepRecent(processMs_, Ms(Clock::now() - start));
}

// Discards every queued job; Orlo_Abort returns when no callback of theirs can
// follow, so the buffers and blobs are free again.
void ViewCamera::AbortQueue() {
  if (session_.handle == 0) return;
  Step("aborting the camera's queue (Orlo_Abort)");
  // mutex_ must not be held here: a callback that Orlo_Abort waits for may need it.
  const Orlo_Result r = session_.api->Abort(session_.handle);
  if (r != Orlo_Success) std::fprintf(stderr, "orlocam: Orlo_Abort failed: %s\n", ResultName(r).c_str());
  std::lock_guard<std::mutex> lock(mutex_);
  // Callbacks that came before the abort are frames delivered: they are kept
  // out of the picture, which the next frame replaces anyway.
  done_.clear();
  settingsInFlight_ = 0;
  blobsInFlight_.clear();
  for (Slot &slot : slots_) slot.queued = false;
}

// Once the settings have reached the camera, buffers too small for its new
// image are made larger. False while a buffer is still queued.
bool ViewCamera::Resize() {
  // Pump calls this with mutex_ held. A queued buffer is in the module's use and must not be
  // reallocated.
  if (std::any_of(slots_.begin(), slots_.end(), [](const Slot &s) { return s.queued; })) return false;
  resize_ = false;
  const uint32_t bytes = FrameBufferBytes(session_);
  if (bytes == 0) return true;
  for (Slot &slot : slots_)
    if (slot.buffer.frame.bufferSize < bytes && !AllocateFrame(slot.buffer, bytes)) streamBroken_ = true;
  if (last_.frame.bufferSize < bytes) {
    // Growing last_ gives up its picture, so LastFrame is null until the next good frame.
    haveLast_ = false;
    if (!AllocateFrame(last_, bytes)) streamBroken_ = true;
  }
  return true;
}

Orlo_Result ViewCamera::SendChanged(const Orlo_Settings &changed) {
  const ModuleApi &api = *session_.api;
  uint32_t before = 0, after = 0;
  Orlo_Settings now = session_.settings, next = changed;
  api.GetParam(&now, ParamTriggerMode, &before);
  api.GetParam(&next, ParamTriggerMode, &after);
  // The change may alter the image size, so Pump refills no slot before Resize has checked the
  // buffers.
  resize_ = true;
  // Mode 5 is software trigger, where a change queued behind waiting frames would wait with them.
  // Going from 0 to 5, or changing something else while in 5, takes the abort; staying in 0 takes
  // the queue.
  if (before != after || before == 5) {
    AbortQueue();
    Step("sending the settings to camera %u (Orlo_SendSettingsToCam)", static_cast<unsigned>(session_.number));
    const Orlo_Result r = api.SendSettingsToCam(session_.handle, &next);
    if (r == Orlo_Success) session_.settings = next;
    return r;
  }
  // On the heap, as the blob is still in use after this method returns; moving the unique_ptr into
  // blobsInFlight_ leaves its address unchanged.
  auto blob = std::make_unique<Orlo_Settings>(changed);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Counted before the call: the callback may come before QueueSettings returns, and a later
    // count would then stay at 1 and keep Pump from queueing frames.
    ++settingsInFlight_;
  }
  Step("queueing the settings of camera %u (Orlo_QueueSettings)", static_cast<unsigned>(session_.number));
  const Orlo_Result r = api.QueueSettings(session_.handle, blob.get(), OnSettings, 0, this, 0);
  std::lock_guard<std::mutex> lock(mutex_);
  if (r != Orlo_Success) {
    if (settingsInFlight_ > 0) --settingsInFlight_;
    return r;
  }
  blobsInFlight_.push_back(std::move(blob));
  // Taken over at queueing, before the callback, so the next job builds on this change.
  session_.settings = changed;
  return Orlo_Success;
}

int ViewCamera::Restart(std::string &error) {
  const ModuleApi &api = *session_.api;
  if (int rc = SendSettings(session_); rc != kExitOk) return error = "sending the settings failed", rc;
  Step("starting the stream (Orlo_SetStreaming)");
  const Orlo_Result r = api.SetStreaming(session_.handle, 1);
  if (r != Orlo_Success) return error = "starting the stream failed: " + ResultName(r), kExitFailed;
  // The measurement may have changed the settings and with them the image size.
  resize_ = true;
  return kExitOk;
}

int ViewCamera::Measure(const std::function<int(CameraSession &)> &measure, std::string &error) {
  AbortQueue();
  return session_.api->StopStreaming != nullptr ? MeasureOpen(measure, error) : MeasureReopened(measure, error);
}

// The camera stays open: its stream stopped, the viewer's settings sent (a
// queued change that the abort discarded among them), the measurement.
int ViewCamera::MeasureOpen(const std::function<int(CameraSession &)> &measure, std::string &error) {
  Step("stopping the stream (OrloExt_StopStreaming)");
  const Orlo_Result stopped = session_.api->StopStreaming(session_.handle);
  if (stopped != Orlo_Success && stopped != Orlo_ErrNotStreaming) {
    // The stream still runs; the pump queues the buffers again.
    return error = "stopping the stream failed: " + ResultName(stopped), kExitFailed;
  }
  return SendMeasureRestart(measure, error);
}

// A module without OrloExt_StopStreaming: only a close stops the stream.
int ViewCamera::MeasureReopened(const std::function<int(CameraSession &)> &measure, std::string &error) {
  // Read before Close, since ReadSettings later replaces the session's settings with those of the
  // reopened camera.
  const std::vector<std::pair<uint32_t, uint32_t>> values = SavedValues(session_);
  session_.Close();
  const std::string cameraArg = config_.cameraArg;
  CameraSession &s = session_;
  if (int rc = OpenSession(*s.api, cameraArg, s); rc != kExitOk) {
    // Once this is set Pump queues no more frames, though it still runs jobs.
    streamBroken_ = true;
    return error = "the camera could not be opened again", rc;
  }
  if (int rc = ReadSettings(s); rc != kExitOk) return streamBroken_ = true, error = "reading the settings failed", rc;
  for (const auto &[param, value] : values) {
    uint32_t current = 0;
    if (s.api->GetParam(&s.settings, param, &current) == Orlo_Success && current == value) continue;
    s.api->SetParam(&s.settings, param, value);
  }
  return SendMeasureRestart(measure, error);
}

// Both ways end alike: the settings sent, the measurement, the stream again.
int ViewCamera::SendMeasureRestart(const std::function<int(CameraSession &)> &measure, std::string &error) {
  int rc = SendSettings(session_);
  if (rc == kExitOk) {
    rc = measure(session_);
    if (rc != kExitOk) error = "the measurement failed";
  } else {
    error = "sending the settings failed";
  }
  std::string restartError;
  // Runs after a failed measurement too, so that the live picture comes back. If the restart fails
  // as well, its error and code replace the measurement's.
  const int restarted = Restart(restartError);
  if (restarted != kExitOk) {
    streamBroken_ = true;
    error = restartError;
    return restarted;
  }
  return rc;
}

Orlo_Result ViewCamera::Trigger() {
  Step("triggering a frame (Orlo_Trigger)");
  return session_.api->Trigger(session_.handle);
}

bool ViewCamera::SoftTrigger() const {
  uint32_t mode = 0;
  Orlo_Settings blob = session_.settings;
  return session_.api->GetParam(&blob, ParamTriggerMode, &mode) == Orlo_Success && mode == 5;
}

void ViewCamera::SetPaused(bool paused) {
  // exchange returns the old value, so pausing twice counts as one change: version 7 becomes 8 and
  // stays 8.
  if (paused_.exchange(paused) != paused) NoteChange();
}

bool ViewCamera::Paused() const { return paused_; }

// Clients() takes the hub's mutex under statsMutex_. Publish is done with the hub before it locks
// statsMutex_, so the two cannot block each other.
Json ViewCamera::Stats() const {
  std::lock_guard<std::mutex> lock(statsMutex_);
  double fps = 0.0;
  // A paused or silent camera has no rate: the frames of the window are old.
  const bool current = !recent_.empty() && Clock::now() - recent_.back() <= kRateWindow;
  // The times of n frames span n - 1 intervals: 5 frames from 0 to 0.4 s are passed on as 4 frames
  // in 0.4 s.
  if (!paused_ && current && recent_.size() >= 2)
    fps = FramesPerSecond(static_cast<uint32_t>(recent_.size() - 1),
                          std::chrono::duration<double>(recent_.back() - recent_.front()).count());
  Json channels = Json::array();
  const bool colour = frameStats_.channels.size() == 3;
  for (size_t c = 0; c < frameStats_.channels.size(); ++c) {
    const ChannelStats &s = frameStats_.channels[c];
    channels.push_back(Json{{"name", kChannelNames[colour ? 1 : 0][c]},
                            {"mean", s.mean},
                            {"clipped", s.clipped},
                            {"histogram", s.histogram}});
  }
  Json doc{{"frames_delivered", delivered_},
           {"frames_failed", failed_},
           {"preview_frames", previews_},
           {"last_failure", failed_ ? Json(ResultName(lastFailure_)) : Json()},
           {"frames_per_second", fps},
           {"latency_ms", latencyMs_.empty() ? Json() : Json(Median(latencyMs_))},
           {"preview_ms", processMs_.empty() ? Json() : Json(Median(processMs_))},
           {"clients", hub_.Clients()},
           {"paused", paused_.load()},
           {"state", paused_   ? "paused"
                     : current ? "live"
                               : "waiting"},
           {"version", version_.load()},
           {"channels", channels}};
  if (haveShape_)
    doc["frame"] = Json{{"width", lastShape_.width},
                        {"height", lastShape_.height},
                        {"format", FormatName(lastShape_.format)},
                        {"bits", lastShape_.bits}};
  return doc;
}

}  // namespace orlocam
