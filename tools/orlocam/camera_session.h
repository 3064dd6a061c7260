// camera_session.h: one opened camera and its settings blob, as the verbs use
// them: open by number, read the settings, apply --set, send, close.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "module_api.h"

namespace orlocam {

struct CameraSession {
  const ModuleApi *api = nullptr;
  uint32_t number = 0;
  Orlo_Handle handle = 0;
  Orlo_Settings settings{};
  bool colour = false;

  CameraSession() = default;
  CameraSession(const CameraSession &) = delete;
  CameraSession &operator=(const CameraSession &) = delete;
  ~CameraSession() { Close(); }
  // Closes the camera if it is open; callers may close early.
  void Close();
};

// Parses CAM, enumerates and opens camera CAM; prints why on failure.
// Returns an ExitCode.
int OpenSession(const ModuleApi &api, const std::string &cameraArg, CameraSession &session);
// Reads the camera's current settings into session.settings.
int ReadSettings(CameraSession &session);
// Sets one parameter in the blob and says so when the stored value differs
// from the one asked (what names the request in messages).
int SetParam(CameraSession &session, uint32_t param, uint32_t value, const std::string &what);
// Applies every --set NAME=VALUE, in order.
int ApplySets(CameraSession &session, const std::vector<std::string> &sets);
// Sends the blob to the camera.
int SendSettings(CameraSession &session);
// Reads an information key; prints why and returns false on failure.
bool GetInfo(const CameraSession &session, uint32_t key, uint32_t &value);

}  // namespace orlocam
