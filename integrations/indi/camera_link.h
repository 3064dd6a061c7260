// camera_link.h: one Orlo camera as the INDI driver drives it, with no INDI
// type in sight: opened by serial number (its list number can change), its
// settings blob, what the camera allows (limits, listed binnings and transfer
// formats), and exposures captured through the module's queue so that the
// server's event loop never waits for one.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "module_api.h"
#include "orlo.h"

namespace orlo::indi {

// What the driver needs to know of a camera before and after it is opened.
struct CameraFacts {
  uint32_t serial = 0;
  uint32_t model = 0;  // camera type code of the list entry
  uint32_t sensorWidth = 0, sensorHeight = 0;
  uint32_t bitDepth = 0;
  bool colour = false;
  uint32_t bayerPattern = 4;  // of the delivered mosaic (Orlo_Frame::bayerPattern), 4 for none
  uint32_t exposureMinUs = 0, exposureMaxUs = 0;
  uint32_t gainMin = 0, gainMax = 0;      // millionths
  uint32_t wbGainMin = 0, wbGainMax = 0;  // thousandths
  std::vector<uint32_t> binnings;         // listed factors
  std::vector<uint32_t> transferFormats;  // listed camera formats this driver can deliver raw
};

// The region, binning and gains as the camera stored them: the module rounds
// what it is given, and the driver reports back what it got.
struct Geometry {
  uint32_t x = 0, y = 0, width = 0, height = 0;  // binned pixels
  uint32_t binning = 1;
};

enum class CaptureState { Idle, Running, Done };

class CameraLink {
 public:
  explicit CameraLink(const host::ModuleApi &api) : api_(api) {}
  ~CameraLink();
  CameraLink(const CameraLink &) = delete;
  CameraLink &operator=(const CameraLink &) = delete;

  // Opens the camera of an entry of the module's last list (the caller lists:
  // a list must not run while any camera has queued work), reads its
  // settings and what it allows. On failure the result and a reason for the
  // client.
  Orlo_Result Open(const Orlo_CameraListEntry &entry, std::string &reason);
  void Close();
  bool IsOpen() const { return handle_ != 0; }
  const CameraFacts &Facts() const { return facts_; }

  // Parameters on the blob; Send gives them to the camera. Both return the
  // module's result.
  Orlo_Result Set(OrloParam param, uint32_t value);
  uint32_t Get(OrloParam param);
  Orlo_Result Send();
  // Region and binning in one step, in the order the module wants (binning,
  // size, offsets), sent, then read back.
  Orlo_Result SetGeometry(const Geometry &wanted, Geometry &stored);
  Geometry StoredGeometry();

  // Starts one exposure on the module's queue: the stream is started when
  // needed; the callback comes on the camera's worker thread and only marks
  // the capture done. Poll() tells the event loop; Frame() is the delivered
  // frame once Poll() says Done.
  Orlo_Result StartCapture();
  CaptureState Poll(Orlo_Result &result);
  const Orlo_Frame &Frame() const { return frame_; }
  // Discards the queued capture without waiting: the module finishes a
  // capture that has begun before its abort returns, so the abort runs on a
  // thread of its own and the frame's buffer stays alive until it returns.
  // Meanwhile Aborting() is true and new captures are refused (Orlo_ErrBusy).
  void AbortCapture();
  bool Aborting() const { return aborting_.load(); }

  // Continuous frames through the queue over a few buffers; each frame is
  // handed to sink on the worker thread and its buffer queued again.
  using FrameSink = void (*)(void *context, const Orlo_Frame &frame);
  Orlo_Result StartStream(FrameSink sink, void *context);
  void StopStream();
  bool Streaming() const { return streamRunning_; }
  // Whether the camera has work on the module's queue.
  bool Busy() const { return streamRunning_ || captureState_.load() == 1 || aborting_.load(); }

  // The camera's one-shot measurements over the whole region. The module
  // measures only on an idle camera that is not streaming, and a stream
  // stops only when its camera closes, so the camera is reopened with the
  // same settings first when it streams.
  Orlo_Result AutoExpose(std::string &reason);
  Orlo_Result WhiteBalance(std::string &reason);

 private:
  static void ORLO_CALL OnCaptureDone(void *self, uint32_t userData, Orlo_Result result, uint32_t flags);
  static void ORLO_CALL OnStreamFrame(void *self, uint32_t slot, Orlo_Result result, uint32_t flags);
  Orlo_Result EnsureStreaming();
  Orlo_Result UseTriggerMode(uint32_t mode);
  Orlo_Result ReopenIdle(std::string &reason);
  bool AllocateFrame(Orlo_Frame &frame, std::vector<uint8_t> &bytes);
  uint32_t FrameBytes();
  void ReadFacts();

  const host::ModuleApi &api_;
  Orlo_CameraListEntry entry_{};
  Orlo_Handle handle_ = 0;
  Orlo_Settings settings_{};
  CameraFacts facts_;
  bool streaming_ = false;  // the module's stream runs (it stops only at close)

  std::vector<uint8_t> captureBytes_;
  Orlo_Frame frame_{};
  std::atomic<int> captureState_{0};  // 0 idle, 1 queued, 2 done
  std::atomic<uint32_t> captureResult_{Orlo_Success};
  std::atomic<uint32_t> generation_{0};  // a callback of an aborted capture carries an older one
  std::atomic<bool> aborting_{false};
  std::thread abortThread_;
  void JoinAbort();

  static constexpr uint32_t kStreamBuffers = 4;
  std::vector<uint8_t> streamBytes_[kStreamBuffers];
  Orlo_Frame streamFrames_[kStreamBuffers]{};
  FrameSink sink_ = nullptr;
  void *sinkContext_ = nullptr;
  std::atomic<bool> streamRunning_{false};
};

}  // namespace orlo::indi
