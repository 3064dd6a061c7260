// src_camera.cpp: opening, configuring and streaming the element's camera.
#include "src_camera.h"

#include <vector>

#include "frame_meta.h"
#include "names.h"
#include "os_loader.h"
#include "record_fields.h"

namespace orlo::gst {

// The text is parsed into a local and copied out only on success, so a refused text leaves choice
// untouched. "serial:12" selects serial number 12 and "3" selects list number 3. A plain "0" is
// refused because Open uses 0 to mean no match, while "serial:0" passes.
bool ParseCameraChoice(const std::string &text, CameraChoice &choice) {
  static const std::string kSerial = "serial:";
  CameraChoice c;
  std::string number = text;
  if (text.compare(0, kSerial.size(), kSerial) == 0) {
    c.bySerial = true;
    number = text.substr(kSerial.size());
  }
  if (!host::ParseU32(number, c.value) || (!c.bySerial && c.value == 0)) return false;
  choice = c;
  return true;
}

// An explicit path is the only one tried, with no fallback. Otherwise the candidates are tried in
// order, the first that loads wins, and the reasons of all failures are joined into one error.
bool LoadModuleForPlugin(const std::string &explicitPath, host::ModuleApi &api, std::string &error) {
  if (!explicitPath.empty()) return host::LoadModule(explicitPath, api, error);
  // Only the address matters: a static of this function lies in the plugin's own binary, which is
  // how its folder is found.
  static int anchor = 0;
  const std::string folder = host::LibraryFolderOf(&anchor);
  std::vector<std::string> tried;
  if (!folder.empty()) {
    tried.push_back(host::JoinPath(folder, host::ModuleFileName()));
    tried.push_back(host::JoinPath(folder + "/..", host::ModuleFileName()));
  }
  tried.push_back(host::ModuleFileName());
  std::string reasons;
  for (const std::string &path : tried) {
    std::string reason;
    // A fresh table for each attempt keeps anything a failed load wrote out of api.
    host::ModuleApi candidate;
    if (host::LoadModule(path, candidate, reason)) {
      api = candidate;
      return true;
    }
    reasons += (reasons.empty() ? "" : "; ") + reason;
  }
  error = reasons + ". Set the element's module property to the module's path.";
  return false;
}

// The element calls this under its table lock and counts the camera only on success. Every failure
// return leaves handle_ at 0.
bool SrcCamera::Open(const CameraChoice &choice, std::string &error) {
  Close();
  std::vector<Orlo_CameraListEntry> list(16);
  uint32_t count = uint32_t(list.size());
  Orlo_Result r = api_.ListCameras(list.data(), &count);
  // count goes in as the room in the list and comes back as the number of cameras. With 20
  // attached, the 16 entries grow to 20 and the list is read again.
  if (r == Orlo_Success && count > list.size()) {
    list.resize(count);
    r = api_.ListCameras(list.data(), &count);
  }
  if (r != Orlo_Success) {
    error = "listing the cameras failed: " + host::ResultName(r);
    return false;
  }
  // A camera may appear between the two calls; the clamp keeps the loop below inside the list.
  if (count > list.size()) count = uint32_t(list.size());
  uint32_t number = 0;
  for (uint32_t i = 0; i < count; ++i)
    if (choice.bySerial ? list[i].serialNumber == choice.value : list[i].cameraNumber == choice.value)
      number = list[i].cameraNumber;
  if (number == 0) {
    error = std::string(choice.bySerial ? "no camera has serial " : "no camera number ") +
            std::to_string(choice.value) + " (" + std::to_string(count) + " attached)";
    return false;
  }
  r = api_.OpenCamera(number, &handle_);
  if (r != Orlo_Success) {
    handle_ = 0;
    error = "opening camera " + std::to_string(number) + " failed: " + host::ResultName(r);
    return false;
  }
  uint32_t isColour = 0;
  api_.GetInfo(handle_, InfoIsColour, &isColour);
  colour_ = isColour != 0;
  // The record's first word carries its size and is filled in before the module is handed the
  // record.
  settings_ = Orlo_Settings{};
  settings_.words[0] = sizeof settings_;
  r = api_.ReadSettingsFromCam(handle_, &settings_);
  if (r != Orlo_Success) {
    error = "reading the camera's settings failed: " + host::ResultName(r);
    Close();
    return false;
  }
  bayerPattern_ = colour_ ? host::SettingsBayerPattern(settings_) : 4;
  return true;
}

// A second call does nothing, since handle_ is 0 by then. The abort comes first so that no frame
// callback can arrive once the camera is closed.
void SrcCamera::Close() {
  if (handle_ == 0) return;
  api_.Abort(handle_);
  api_.CloseCamera(handle_);
  handle_ = 0;
}

// Param, softTrigger and the frame period are answered from settings_, so it is refreshed after
// each change to the camera.
bool SrcCamera::ReadBack(std::string &error) {
  const Orlo_Result r = api_.ReadSettingsFromCam(handle_, &settings_);
  if (r != Orlo_Success) {
    error = "reading the camera's settings failed: " + host::ResultName(r);
    return false;
  }
  return true;
}

bool SrcCamera::Send(std::string &error) {
  const Orlo_Result r = api_.SendSettingsToCam(handle_, &settings_);
  if (r != Orlo_Success) {
    error = "sending the settings failed: " + host::ResultName(r);
    return false;
  }
  // The send reads the frame format and rate back into the camera's settings.
  return ReadBack(error);
}

// All changes gather in settings_ and reach the camera in one send; a refused parameter returns
// before that. Start passes a null format because the caps are not agreed yet, and Restart passes
// the chosen one.
bool SrcCamera::Configure(const std::map<uint32_t, uint32_t> &params, const OutputFormat *format, std::string &error) {
  if (format != nullptr) {
    const uint32_t steps[][2] = {{ParamCameraFormat, TransferFormat(*format, colour_)},
                                 {ParamConvert, format->convert ? 1u : 0u},
                                 {ParamOutputFormat, format->convert ? format->outputFormat : 0u}};
    for (const auto &step : steps) {
      // Without conversion the output format is left alone, so the 0 in the table is never set.
      if (step[0] == ParamOutputFormat && !format->convert) continue;
      const Orlo_Result r = api_.SetParam(&settings_, step[0], step[1]);
      if (r != Orlo_Success) {
        error = "setting " + host::PlainParamName(step[0]) + " for " + format->caps + " failed: " + host::ResultName(r);
        return false;
      }
    }
  }
  // Binning before the region, the offsets after the size: ascending
  // numbers give that order.
  for (const auto &[number, value] : params) {
    const Orlo_Result r = api_.SetParam(&settings_, number, value);
    if (r != Orlo_Success) {
      error = "setting " + host::PlainParamName(number) + " to " + std::to_string(value) +
              " failed: " + host::ResultName(r);
      return false;
    }
  }
  return Send(error);
}

// Restart runs this before the stream starts. White balance follows exposure and so works on
// settings that already went through that run.
bool SrcCamera::AutoAdjust(bool exposure, bool whiteBalance, std::string &error) {
  if (exposure) {
    const Orlo_Result r = api_.AutoExpose(&settings_, 0, 0, 0, 0);
    if (r != Orlo_Success) {
      error = "auto-exposure failed: " + host::ResultName(r);
      return false;
    }
  }
  if (whiteBalance && colour_) {
    const Orlo_Result r = api_.WhiteBalance(&settings_, 0, 0, 0, 0);
    if (r != Orlo_Success) {
      error = "white balance failed: " + host::ResultName(r);
      return false;
    }
  }
  // One send covers both runs. On a mono camera a white-balance request runs nothing, yet the
  // settings are still sent.
  return (exposure || whiteBalance) ? Send(error) : true;
}

// Geometry derives the frame period from the rate read back here, so Restart calls it afterwards.
bool SrcCamera::StartStream(std::string &error) {
  const Orlo_Result r = api_.SetStreaming(handle_, 1);
  if (r != Orlo_Success) {
    error = "starting the stream failed: " + host::ResultName(r);
    return false;
  }
  // The stream start reads the rate back into the camera's settings.
  return ReadBack(error);
}

bool SrcCamera::Param(uint32_t number, uint32_t &value) {
  return api_.GetParam(&settings_, number, &value) == Orlo_Success;
}

// Mode 5 is the software trigger. An unreadable mode counts as not triggered, and Create then
// waits without a time limit.
bool SrcCamera::softTrigger() {
  uint32_t mode = 0;
  return Param(ParamTriggerMode, mode) && mode == 5;
}

// Sizes come from the open camera, the period from settings_. The buffer takes the larger size:
// 3,000,000 image bytes and 4,000,000 raw bytes give 4,000,000.
bool SrcCamera::Geometry(CameraGeometry &g, std::string &error) {
  uint32_t imageBytes = 0, rawBytes = 0, exposure = 0;
  if (api_.GetInfo(handle_, InfoImageWidth, &g.width) != Orlo_Success ||
      api_.GetInfo(handle_, InfoImageHeight, &g.height) != Orlo_Success ||
      api_.GetInfo(handle_, InfoImageBytes, &imageBytes) != Orlo_Success ||
      api_.GetInfo(handle_, InfoRawImageBytes, &rawBytes) != Orlo_Success) {
    error = "the camera's image size cannot be read";
    return false;
  }
  // A conversion that is a plain copy writes the raw data in full.
  g.bufferBytes = imageBytes > rawBytes ? imageBytes : rawBytes;
  if (g.width == 0 || g.height == 0 || g.bufferBytes == 0 || g.bufferBytes > 0x7FFFFFFFu) {
    error = "the camera reports an image of " + std::to_string(g.width) + "x" + std::to_string(g.height) + ", " +
            std::to_string(g.bufferBytes) + " bytes";
    return false;
  }
  // A failed read is not an error here; the period is still computed.
  Param(ParamExposure, exposure);
  g.periodNs = host::FramePeriodNs(host::SettingsFrameRate(settings_), exposure);
  return true;
}

}  // namespace orlo::gst
