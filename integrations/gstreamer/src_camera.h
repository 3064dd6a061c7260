// src_camera.h: the camera behind orlosrc: found by list number or serial,
// opened through the module loaded at run time, given the element's
// parameters and output format, streamed, and closed.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "module_api.h"
#include "src_formats.h"

namespace orlo::gst {

// "N" (a list number from 1 on) or "serial:N"; false for anything else.
struct CameraChoice {
  bool bySerial = false;
  uint32_t value = 1;
};
bool ParseCameraChoice(const std::string &text, CameraChoice &choice);

// The module beside the plugin (its own folder, then the folder above it,
// which is where make install puts both), else by the library search; an
// explicit path wins.
bool LoadModuleForPlugin(const std::string &explicitPath, host::ModuleApi &api, std::string &error);

struct CameraGeometry {
  uint32_t width = 0, height = 0;
  uint32_t bufferBytes = 0;  // the most a capture writes
  uint64_t periodNs = 0;
};

class SrcCamera {
 public:
  explicit SrcCamera(const host::ModuleApi &api) : api_(api) {}
  SrcCamera(const SrcCamera &) = delete;
  SrcCamera &operator=(const SrcCamera &) = delete;
  ~SrcCamera() { Close(); }

  // Enumerates and opens the chosen camera and reads its settings. False
  // with a reason.
  bool Open(const CameraChoice &choice, std::string &error);
  void Close();
  bool IsOpen() const { return handle_ != 0; }
  Orlo_Handle handle() const { return handle_; }
  bool colour() const { return colour_; }
  uint32_t bayerPattern() const { return bayerPattern_; }

  // Sets the plain parameters (module units) and the output format in the
  // blob and sends it. False with a reason naming the parameter.
  bool Configure(const std::map<uint32_t, uint32_t> &params, const OutputFormat *format, std::string &error);
  // One-shot auto-exposure and white balance (colour cameras), then a send.
  bool AutoAdjust(bool exposure, bool whiteBalance, std::string &error);
  // Starts the stream (the module never stops it but by closing).
  bool StartStream(std::string &error);
  bool softTrigger();
  bool Geometry(CameraGeometry &geometry, std::string &error);
  // A parameter's value in the settings last read; false if unreadable.
  bool Param(uint32_t number, uint32_t &value);

 private:
  bool Send(std::string &error);
  bool ReadBack(std::string &error);

  const host::ModuleApi &api_;
  Orlo_Handle handle_ = 0;
  Orlo_Settings settings_{};
  bool colour_ = false;
  uint32_t bayerPattern_ = 4;
};

}  // namespace orlo::gst
