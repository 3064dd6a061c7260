// camera_link.cpp: opening a camera by serial, its settings and facts,
// queued exposures and streams, and the one-shot measurements.
#include "camera_link.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "names.h"

namespace orlo::indi {

namespace {

// Raw transfers the driver delivers as they come: 8 and 16-bit samples of
// the sensor, mosaiced for colour sensors.
bool IsRawTransfer(uint32_t format) {
  switch (format) {
    case Orlo_FormatRaw8:
    case Orlo_FormatRaw16:
    case Orlo_FormatMono8:
    case Orlo_FormatMono16:
    case Orlo_FormatBayer8:
    case Orlo_FormatBayer16:
      return true;
    default:
      return false;
  }
}

// A colour camera's raw frames are its mosaic; a monochrome camera's its grey.
bool FitsSensor(uint32_t format, bool colour) {
  const bool mosaic = format == Orlo_FormatBayer8 || format == Orlo_FormatBayer16;
  const bool grey = format == Orlo_FormatMono8 || format == Orlo_FormatMono16;
  return colour ? mosaic : grey;
}

constexpr uint32_t kFreeRunning = 0, kSoftwareTrigger = 5;  // ParamTriggerMode values

}  // namespace

CameraLink::~CameraLink() { Close(); }

Orlo_Result CameraLink::Open(const Orlo_CameraListEntry &entry, std::string &reason) {
  Close();
  entry_ = entry;
  Orlo_Handle handle = 0;
  Orlo_Result r = api_.OpenCamera(entry.cameraNumber, &handle);
  if (r == Orlo_Success && handle == 0) r = Orlo_ErrOpenFailed;
  if (r != Orlo_Success) {
    reason = "the camera could not be opened: " + host::ResultName(r);
    return r;
  }
  handle_ = handle;
  r = api_.ReadSettingsFromCam(handle_, &settings_);
  if (r != Orlo_Success) {
    reason = "the camera's settings could not be read: " + host::ResultName(r);
    Close();
    return r;
  }
  facts_ = CameraFacts{};
  facts_.serial = entry.serialNumber;
  facts_.model = entry.cameraType;
  ReadFacts();
  // Frames are delivered as the sensor transfers them: a mosaic for a colour
  // sensor (the client demosaics, knowing the pattern), grey for a
  // monochrome one.
  Set(ParamConvert, 0);
  if (!facts_.transferFormats.empty() && std::find(facts_.transferFormats.begin(), facts_.transferFormats.end(),
                                                   Get(ParamCameraFormat)) == facts_.transferFormats.end()) {
    Set(ParamCameraFormat, facts_.transferFormats.front());
  }
  r = Send();
  if (r != Orlo_Success) {
    reason = "the camera refused its settings: " + host::ResultName(r);
    Close();
    return r;
  }
  // The arrangement of a colour sensor's mosaic is told only by a frame: one
  // grab on the idle camera (which starts and stops the stream for it).
  if (facts_.colour && AllocateFrame(frame_, captureBytes_) && api_.GrabFrame(handle_, &frame_) == Orlo_Success) {
    facts_.bayerPattern = frame_.bayerPattern;
  }
  return Orlo_Success;
}

void CameraLink::ReadFacts() {
  auto info = [&](uint32_t key) {
    uint32_t value = 0;
    return api_.GetInfo(handle_, key, &value) == Orlo_Success ? value : 0u;
  };
  facts_.sensorWidth = info(InfoMaxWidth);
  facts_.sensorHeight = info(InfoMaxHeight);
  facts_.bitDepth = info(InfoBitDepth);
  facts_.colour = info(InfoIsColour) != 0;
  auto limits = [&](OrloParam param, uint32_t &low, uint32_t &high) {
    if (api_.GetParamMin(&settings_, param, &low) != Orlo_Success) low = 0;
    if (api_.GetParamMax(&settings_, param, &high) != Orlo_Success) high = 0;
  };
  limits(ParamExposure, facts_.exposureMinUs, facts_.exposureMaxUs);
  limits(ParamProperty40, facts_.gainMin, facts_.gainMax);
  limits(ParamWbGain41, facts_.wbGainMin, facts_.wbGainMax);
  auto list = [&](OrloParam param) {
    uint32_t values[32]{};
    int32_t count = 32;
    std::vector<uint32_t> out;
    if (api_.GetParamSparseTable(&settings_, param, values, &count) == Orlo_Success) {
      out.assign(values, values + std::clamp<int32_t>(count, 0, 32));
    }
    return out;
  };
  facts_.binnings = list(ParamBinning);
  if (facts_.binnings.empty()) facts_.binnings.push_back(1);
  facts_.transferFormats.clear();
  for (uint32_t format : list(ParamCameraFormat)) {
    if (IsRawTransfer(format) && FitsSensor(format, facts_.colour)) facts_.transferFormats.push_back(format);
  }
}

void CameraLink::Close() {
  if (handle_ == 0) return;
  StopStream();
  AbortCapture();
  // The camera closes only after its abort: the frame in flight is the
  // module's until then.
  if (abortThread_.joinable()) abortThread_.join();
  api_.CloseCamera(handle_);
  handle_ = 0;
  streaming_ = false;
}

Orlo_Result CameraLink::Set(OrloParam param, uint32_t value) { return api_.SetParam(&settings_, param, value); }

uint32_t CameraLink::Get(OrloParam param) {
  uint32_t value = 0;
  api_.GetParam(&settings_, param, &value);
  return value;
}

Orlo_Result CameraLink::Send() {
  Orlo_Result r = api_.SendSettingsToCam(handle_, &settings_);
  // The camera's answer (rounded values) is what the next reads report.
  if (r == Orlo_Success) api_.ReadSettingsFromCam(handle_, &settings_);
  return r;
}

Orlo_Result CameraLink::SetGeometry(const Geometry &wanted, Geometry &stored) {
  // The module's rule: binning first, then the size, then the offsets. The
  // size is clipped to the sensor beyond the offsets it meets, so the
  // offsets go to 0 first.
  Orlo_Result r = Set(ParamBinning, wanted.binning);
  if (r == Orlo_Success) r = Set(ParamRoiX, 0);
  if (r == Orlo_Success) r = Set(ParamRoiY, 0);
  if (r == Orlo_Success) r = Set(ParamRoiWidth, wanted.width);
  if (r == Orlo_Success) r = Set(ParamRoiHeight, wanted.height);
  if (r == Orlo_Success) r = Set(ParamRoiX, wanted.x);
  if (r == Orlo_Success) r = Set(ParamRoiY, wanted.y);
  if (r == Orlo_Success) r = Send();
  stored = StoredGeometry();
  return r;
}

Geometry CameraLink::StoredGeometry() {
  Geometry g;
  g.binning = std::max<uint32_t>(1, Get(ParamBinning));
  g.x = Get(ParamRoiX);
  g.y = Get(ParamRoiY);
  g.width = Get(ParamRoiWidth);
  g.height = Get(ParamRoiHeight);
  return g;
}

uint32_t CameraLink::FrameBytes() {
  uint32_t width = 0, height = 0;
  api_.GetInfo(handle_, InfoImageWidth, &width);
  api_.GetInfo(handle_, InfoImageHeight, &height);
  return ORLO_FRAME_BUFFER_SIZE(width, height, Get(ParamCameraFormat));
}

bool CameraLink::AllocateFrame(Orlo_Frame &frame, std::vector<uint8_t> &bytes) {
  const uint32_t size = FrameBytes();
  if (size == 0) return false;
  bytes.assign(size, 0);
  frame = Orlo_Frame{};
  frame.buffer = bytes.data();
  frame.bufferSize = size;
  return true;
}

Orlo_Result CameraLink::UseTriggerMode(uint32_t mode) {
  if (Get(ParamTriggerMode) == mode) return Orlo_Success;
  Orlo_Result r = Set(ParamTriggerMode, mode);
  return r == Orlo_Success ? Send() : r;
}

Orlo_Result CameraLink::EnsureStreaming() {
  if (streaming_) return Orlo_Success;
  Orlo_Result r = api_.SetStreaming(handle_, 1);
  if (r == Orlo_Success) streaming_ = true;
  return r;
}

void ORLO_CALL CameraLink::OnCaptureDone(void *self, uint32_t generation, Orlo_Result result, uint32_t) {
  auto *link = static_cast<CameraLink *>(self);
  if (generation != link->generation_.load()) return;
  link->captureResult_.store(result);
  link->captureState_.store(2);
}

Orlo_Result CameraLink::StartCapture() {
  if (handle_ == 0) return Orlo_ErrInvalidHandle;
  JoinAbort();
  if (captureState_.load() == 1 || streamRunning_ || aborting_.load()) return Orlo_ErrBusy;
  // An exposure is software-triggered: the frame is exposed from the trigger
  // on, for the exposure asked for, never a frame of the free-running stream
  // that began before the request or with other settings.
  Orlo_Result r = UseTriggerMode(kSoftwareTrigger);
  if (r != Orlo_Success) return r;
  if (!AllocateFrame(frame_, captureBytes_)) return Orlo_ErrBufferTooSmall;
  r = EnsureStreaming();
  if (r != Orlo_Success) return r;
  captureState_.store(1);
  r = api_.QueueFrame(handle_, &frame_, OnCaptureDone, 0, this, generation_.load());
  if (r == Orlo_Success) r = api_.Trigger(handle_);
  if (r != Orlo_Success) AbortCapture();
  return r;
}

CaptureState CameraLink::Poll(Orlo_Result &result) {
  switch (captureState_.load()) {
    case 1:
      return CaptureState::Running;
    case 2:
      result = captureResult_.load();
      captureState_.store(0);
      return CaptureState::Done;
    default:
      return CaptureState::Idle;
  }
}

void CameraLink::AbortCapture() {
  if (handle_ == 0 || captureState_.load() != 1) return;
  ++generation_;
  captureState_.store(0);
  JoinAbort();
  aborting_.store(true);
  abortThread_ = std::thread([this, handle = handle_] {
    api_.Abort(handle);
    aborting_.store(false);
  });
}

void CameraLink::JoinAbort() {
  if (abortThread_.joinable() && !aborting_.load()) abortThread_.join();
}

void ORLO_CALL CameraLink::OnStreamFrame(void *self, uint32_t slot, Orlo_Result result, uint32_t) {
  auto *link = static_cast<CameraLink *>(self);
  if (!link->streamRunning_.load() || slot >= kStreamBuffers) return;
  if (result == Orlo_Success) link->sink_(link->sinkContext_, link->streamFrames_[slot]);
  // The callback may queue its own camera's next frame; a refusal ends the
  // stream's use of this buffer.
  link->api_.QueueFrame(link->handle_, &link->streamFrames_[slot], OnStreamFrame, 0, link, slot);
}

Orlo_Result CameraLink::StartStream(FrameSink sink, void *context) {
  if (handle_ == 0) return Orlo_ErrInvalidHandle;
  JoinAbort();
  if (captureState_.load() == 1 || streamRunning_ || aborting_.load()) return Orlo_ErrBusy;
  // A stream is the camera's free run.
  Orlo_Result r = UseTriggerMode(kFreeRunning);
  if (r != Orlo_Success) return r;
  for (uint32_t i = 0; i < kStreamBuffers; ++i) {
    if (!AllocateFrame(streamFrames_[i], streamBytes_[i])) return Orlo_ErrBufferTooSmall;
  }
  r = EnsureStreaming();
  if (r != Orlo_Success) return r;
  sink_ = sink;
  sinkContext_ = context;
  streamRunning_.store(true);
  for (uint32_t i = 0; i < kStreamBuffers; ++i) {
    r = api_.QueueFrame(handle_, &streamFrames_[i], OnStreamFrame, 0, this, i);
    if (r != Orlo_Success) {
      StopStream();
      return r;
    }
  }
  return Orlo_Success;
}

void CameraLink::StopStream() {
  if (!streamRunning_.exchange(false)) return;
  // Once Abort returns no callback of the stream follows, so the buffers and
  // the sink may go.
  api_.Abort(handle_);
}

Orlo_Result CameraLink::ReopenIdle(std::string &reason) {
  if (!streaming_) return Orlo_Success;
  Orlo_Settings kept = settings_;
  const CameraFacts facts = facts_;
  const Orlo_CameraListEntry entry = entry_;
  Close();
  Orlo_Result r = Open(entry, reason);
  if (r != Orlo_Success) return r;
  // Every plain parameter the host set goes back as it was.
  for (const OrloParam param : {ParamExposure, ParamBinning, ParamRoiWidth, ParamRoiHeight, ParamRoiX, ParamRoiY,
                                ParamProperty40, ParamWbGain41, ParamWbGain4344, ParamWbGain42, ParamCameraFormat}) {
    uint32_t value = 0;
    if (api_.GetParam(&kept, param, &value) == Orlo_Success) Set(param, value);
  }
  facts_ = facts;
  r = Send();
  if (r != Orlo_Success) reason = "the camera refused its settings: " + host::ResultName(r);
  return r;
}

Orlo_Result CameraLink::AutoExpose(std::string &reason) {
  if (handle_ == 0) return Orlo_ErrInvalidHandle;
  if (Busy()) return Orlo_ErrBusy;
  Orlo_Result r = ReopenIdle(reason);
  if (r != Orlo_Success) return r;
  r = api_.AutoExpose(&settings_, 0, 0, 0, 0);
  if (r == Orlo_Success) r = Send();
  if (r != Orlo_Success) reason = "auto-exposure failed: " + host::ResultName(r);
  return r;
}

Orlo_Result CameraLink::WhiteBalance(std::string &reason) {
  if (handle_ == 0) return Orlo_ErrInvalidHandle;
  if (!facts_.colour) {
    reason = "the camera has no colour gains";
    return Orlo_ErrNotSupported;
  }
  if (Busy()) return Orlo_ErrBusy;
  Orlo_Result r = ReopenIdle(reason);
  if (r != Orlo_Success) return r;
  r = api_.WhiteBalance(&settings_, 0, 0, 0, 0);
  if (r == Orlo_Success) r = Send();
  if (r != Orlo_Success) reason = "white balance failed: " + host::ResultName(r);
  return r;
}

}  // namespace orlo::indi
