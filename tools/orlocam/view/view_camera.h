// view_camera.h: the camera behind the viewer. One thread owns the camera: it
// keeps frames queued through the module's queue (as stream does), keeps the
// newest frame for snapshots and runs the API's jobs between frames, so that
// no two module calls on the camera race and a change never waits for a
// frame. A second thread turns frames into the preview and its histogram and
// hands the preview to the frame hub: it takes a copy of the newest frame
// whenever it is free, so the camera's rate never waits for the encoding.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capture_setup.h"
#include "jpeg_encoder.h"
#include "report.h"
#include "view_frames.h"
#include "view_preview.h"

namespace orlocam {
using namespace orlo::host;

// An answer of the HTTP API: a JSON body, or bytes of another type (a PNG).
struct ApiReply {
  int status = 200;
  Json body;
  std::string bytes;        // sent instead of the body when contentType is set
  std::string contentType;  // e.g. "image/png"
  std::string fileName;     // offered for download when not empty
};
ApiReply JsonError(int status, const std::string &message);
// A 200 answer with body.
ApiReply JsonReply(Json body);

struct ViewConfig {
  std::string cameraArg;     // CAM as given, to open the camera again
  uint32_t buffers = 4;      // frame buffers kept queued
  int quality = 80;          // JPEG quality of the preview
  uint32_t previewStep = 2;  // the reduced preview takes every step-th pixel
  OutputTarget snapshots;    // where snapshots are saved (a numbered PNG name)
  std::string cameraName;    // "model 485, serial 48501"
};

class ViewCamera {
 public:
  using Clock = std::chrono::steady_clock;

  ViewCamera(CameraSession &session, FrameHub &hub, ViewConfig config);
  ~ViewCamera();
  ViewCamera(const ViewCamera &) = delete;
  ViewCamera &operator=(const ViewCamera &) = delete;

  // Allocates the buffers, starts the camera's stream and the camera thread;
  // prints why and returns an ExitCode.
  int Start();
  // Ends the camera thread: the queue is aborted, no callback follows.
  void Stop();

  // Runs job on the camera thread between frames and returns its answer; 503
  // when the camera is stopping.
  ApiReply Call(const std::function<ApiReply(ViewCamera &)> &job);

  // The figures of /api/stats; any thread.
  Json Stats() const;

  // What jobs use, on the camera thread only.
  CameraSession &Session() { return session_; }
  const ViewConfig &Config() const { return config_; }
  // Makes changed the camera's settings while the stream goes on: queued
  // behind the frames in flight (Orlo_QueueSettings). A change of trigger
  // mode, or any change in software-trigger mode (where queued frames wait
  // for triggers), discards the queue and sends the settings at once.
  Orlo_Result SendChanged(const Orlo_Settings &changed);
  // A one-shot measurement needs an idle camera: the queue is discarded and
  // the stream stopped (OrloExt_StopStreaming; with a module that lacks it,
  // by closing the camera and opening it again with the settings it had),
  // the viewer's settings sent, measure run, its result sent, the stream
  // started again. The ExitCode of the first step that failed, with what
  // failed in error.
  int Measure(const std::function<int(CameraSession &)> &measure, std::string &error);
  Orlo_Result Trigger();
  bool SoftTrigger() const;
  void SetPaused(bool paused);
  bool Paused() const;
  // Counts the changes of the settings or of the pause that a page must learn
  // of: every tab polls it with the figures and reloads when it moves.
  void NoteChange() { ++version_; }
  uint64_t Version() const { return version_; }
  // The newest good frame at full resolution, or null before the first.
  const Orlo_Frame *LastFrame() const { return haveLast_ ? &last_.frame : nullptr; }
  uint32_t NextSnapshotNumber() { return ++snapshots_; }

 private:
  struct Slot {
    FrameBuffer buffer;
    Clock::time_point queuedAt;
    bool queued = false;
  };
  struct Done {
    uint32_t index;
    Orlo_Result result;
    Clock::time_point at;
  };
  static void ORLO_CALL OnFrame(void *self, uint32_t index, Orlo_Result result, uint32_t flags);
  static void ORLO_CALL OnSettings(void *self, uint32_t id, Orlo_Result result, uint32_t flags);

  void Pump();
  void QueueIdle();
  void Finish(const Done &done);
  void Hand(const Orlo_Frame &frame, Clock::time_point at);
  void PreviewLoop();
  void Publish(const Orlo_Frame &frame, Clock::time_point at);
  void AbortQueue();
  bool Resize();
  int Restart(std::string &error);
  int MeasureOpen(const std::function<int(CameraSession &)> &measure, std::string &error);
  int MeasureReopened(const std::function<int(CameraSession &)> &measure, std::string &error);
  int SendMeasureRestart(const std::function<int(CameraSession &)> &measure, std::string &error);

  CameraSession &session_;
  FrameHub &hub_;
  ViewConfig config_;
  std::vector<Slot> slots_;
  FrameBuffer last_;
  bool haveLast_ = false;
  bool resize_ = false;
  std::atomic<bool> paused_{false};
  std::atomic<uint64_t> version_{1};
  bool streamBroken_ = false;  // the camera could not be opened again: no more frames
  Clock::time_point retryAt_{};
  uint32_t snapshots_ = 0;

  // The preview thread's frame: filled by the camera thread while the
  // preview thread is not busy, read by it while it is.
  std::mutex previewMutex_;
  std::condition_variable previewReady_;
  std::vector<uint8_t> previewBytes_;
  Orlo_Frame previewFrame_{};
  Clock::time_point previewAt_{};
  bool previewBusy_ = false;
  bool previewStop_ = false;
  std::thread previewThread_;
  uint64_t published_ = 0;  // preview thread only
  JpegEncoder encoder_;     // preview thread only

  // Shared with the callbacks and the API threads.
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Done> done_;
  std::deque<std::function<void(bool run)>> jobs_;  // run false: refused
  std::vector<std::unique_ptr<Orlo_Settings>> blobsInFlight_;
  uint32_t settingsInFlight_ = 0;
  Orlo_Result lastSettingsResult_ = Orlo_Success;
  bool stopping_ = false;
  bool running_ = false;
  std::thread thread_;

  // The figures, under statsMutex_.
  mutable std::mutex statsMutex_;
  uint64_t delivered_ = 0, failed_ = 0, previews_ = 0;
  Orlo_Result lastFailure_ = Orlo_Success;
  std::deque<Clock::time_point> recent_;  // callbacks of good frames, the last 2 s
  std::deque<double> latencyMs_;          // queued to callback, the last 100
  std::deque<double> processMs_;          // preview work per frame, the last 100
  FrameStats frameStats_;
  Orlo_Frame lastShape_{};
  bool haveShape_ = false;
};

}  // namespace orlocam
