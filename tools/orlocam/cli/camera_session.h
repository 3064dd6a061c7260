// camera_session.h: one opened camera and its settings blob, as the verbs use
// them: open by list number or serial, read the settings, apply --set and
// --load, send, close.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "module_api.h"

namespace orlocam {
using namespace orlo::host;

struct CameraSession {
  const ModuleApi *api = nullptr;
  uint32_t number = 0;
  uint32_t serial = 0;
  Orlo_Handle handle = 0;
  Orlo_Settings settings{};
  bool colour = false;
  uint32_t model = 0;  // the vendor's model number where the library tells it, else 0
  // --force: values outside the camera's limits are set (with a warning)
  // instead of refused.
  bool force = false;

  CameraSession() = default;
  CameraSession(const CameraSession &) = delete;
  CameraSession &operator=(const CameraSession &) = delete;
  ~CameraSession() { Close(); }
  // Closes the camera if it is open; callers may close early.
  void Close();
};

// CAM as a person writes it: a list number from 1 on, or serial:N.
struct CameraChoice {
  bool bySerial = false;
  uint32_t value = 0;
};
// False with a reason for anything else.
bool ParseCameraArg(const std::string &text, CameraChoice &choice, std::string &error);

// The module's camera list, asked again with room for all when it is longer.
// Prints why and returns false on failure.
bool ListAllCameras(const ModuleApi &api, std::vector<Orlo_CameraListEntry> &list);

// Parses CAM, enumerates and opens the camera; prints why on failure.
// Returns an ExitCode.
int OpenSession(const ModuleApi &api, const std::string &cameraArg, CameraSession &session);
// Reads the camera's current settings into session.settings.
int ReadSettings(CameraSession &session);
// Sets one parameter in the blob. A value outside the camera's listed values
// or limits is refused (exit code 2, nothing set) unless session.force, which
// sets it with a warning. Reports afterwards when the module stored another
// value than the one asked, and what changed with it (what names the request
// in messages). A binning change keeps a whole-sensor region whole.
int SetParam(CameraSession &session, uint32_t param, uint32_t value, const std::string &what);
// One NAME=VALUE from the command line (where "--set") or a settings file
// (where "FILE:LINE"): the name or number of a plain parameter, the value in
// its unit (names.h ReadValue). Unknown names suggest the nearest ones.
int ApplySetting(CameraSession &session, const std::string &name, const std::string &value, const std::string &where);
// Applies every --set NAME=VALUE, in order.
int ApplySets(CameraSession &session, const std::vector<std::string> &sets);
// Sends the blob to the camera.
int SendSettings(CameraSession &session);
// Reads an information key; prints why and returns false on failure.
bool GetInfo(const CameraSession &session, uint32_t key, uint32_t &value);

// Every plain parameter name, for suggestions.
std::vector<std::string> PlainParamNames();

}  // namespace orlocam
