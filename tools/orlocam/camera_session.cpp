// camera_session.cpp: opening a camera and working on its settings blob.
#include "camera_session.h"

#include <cstdio>

#include "names.h"
#include "options.h"

namespace orlocam {

// The destructor runs this too, so it has to accept a session that never opened: handle stays 0
// until OpenSession succeeds, and 0 makes the call a no-op. Calling it twice is harmless for the
// same reason.
void CameraSession::Close() {
  if (handle == 0 || api == nullptr || api->CloseCamera == nullptr) return;
  Orlo_Result r = api->CloseCamera(handle);
  if (r != Orlo_Success)
    std::fprintf(stderr, "orlocam: closing camera %u: %s\n", static_cast<unsigned>(number), ResultName(r).c_str());
  // Cleared even when the close failed, so the destructor does not try the same handle a second
  // time.
  handle = 0;
}

// count goes to the module as the number of slots (16) and comes back as the number of cameras.
// The entries themselves are dropped, since opening by number needs only the count.
static int CountCameras(const ModuleApi &api, uint32_t &count) {
  std::vector<Orlo_CameraListEntry> list(16);
  count = static_cast<uint32_t>(list.size());
  Orlo_Result r = api.ListCameras(list.data(), &count);
  if (r != Orlo_Success) {
    std::fprintf(stderr, "orlocam: Orlo_ListCameras failed: %s\n", ResultName(r).c_str());
    return kExitFailed;
  }
  return kExitOk;
}

// The session keeps a pointer to api, so api must outlive it, up to and including the Close in the
// destructor. Every failing return comes before session.handle is set, which leaves nothing to
// close.
int OpenSession(const ModuleApi &api, const std::string &cameraArg, CameraSession &session) {
  session.api = &api;
  if (!ParseU32(cameraArg, session.number) || session.number == 0) {
    std::fprintf(stderr, "orlocam: CAM must be a camera number from 1 on (see orlocam list), not '%s'\n",
                 cameraArg.c_str());
    return kExitUsage;
  }
  // CloseCamera is demanded before anything is opened, so that an open handle can be given back
  // later.
  if (!ORLOCAM_HAS(api, ListCameras) || !ORLOCAM_HAS(api, OpenCamera) || !ORLOCAM_HAS(api, CloseCamera))
    return kExitMissing;
  uint32_t count = 0;
  if (int rc = CountCameras(api, count); rc != kExitOk) return rc;
  // Numbers start at 1: with two cameras attached, 1 and 2 pass and 3 is refused.
  if (session.number > count) {
    std::fprintf(stderr, "orlocam: there is no camera %u (%u attached)\n", static_cast<unsigned>(session.number),
                 static_cast<unsigned>(count));
    return kExitFailed;
  }
  Orlo_Handle handle = 0;
  Orlo_Result r = api.OpenCamera(session.number, &handle);
  // A success that delivers handle 0 counts as a failure, because 0 means "not open" to Close.
  if (r != Orlo_Success || handle == 0) {
    std::fprintf(stderr, "orlocam: cannot open camera %u: %s\n", static_cast<unsigned>(session.number),
                 ResultName(r).c_str());
    return kExitFailed;
  }
  session.handle = handle;
  uint32_t colour = 0;
  // Colour is optional knowledge: without GetInfo, or when the query fails, colour keeps its value
  // and the open still succeeds. A nonzero answer becomes true.
  if (api.GetInfo != nullptr && api.GetInfo(handle, InfoIsColour, &colour) == Orlo_Success) session.colour = colour;
  return kExitOk;
}

int ReadSettings(CameraSession &session) {
  const ModuleApi &api = *session.api;
  if (!ORLOCAM_HAS(api, ReadSettingsFromCam)) return kExitMissing;
  Orlo_Result r = api.ReadSettingsFromCam(session.handle, &session.settings);
  if (r != Orlo_Success) {
    std::fprintf(stderr, "orlocam: cannot read the settings of camera %u: %s\n",
                 static_cast<unsigned>(session.number), ResultName(r).c_str());
    return kExitFailed;
  }
  return kExitOk;
}

// Changes only the blob in the session; the camera learns of it through SendSettings.
int SetParam(CameraSession &session, uint32_t param, uint32_t value, const std::string &what) {
  const ModuleApi &api = *session.api;
  if (!ORLOCAM_HAS(api, SetParam) || !ORLOCAM_HAS(api, GetParam)) return kExitMissing;
  Orlo_Result r = api.SetParam(&session.settings, param, value);
  if (r != Orlo_Success) {
    std::fprintf(stderr, "orlocam: %s refused: %s%s\n", what.c_str(), ResultName(r).c_str(),
                 r == Orlo_ErrNotSupported ? " (the parameter or value does not apply to this camera)" : "");
    return kExitFailed;
  }
  uint32_t stored = 0;
  // The setter may accept a value and store another: asking for 101 and reading back 100 prints
  // "stored as 100". A failed read-back is ignored, and the set still counts as done.
  Orlo_Result read = api.GetParam(&session.settings, param, &stored);
  if (read == Orlo_Success && stored != value)
    std::printf("%s: stored as %u\n", what.c_str(), static_cast<unsigned>(stored));
  return kExitOk;
}

// Stops at the first item that fails; the items before it stay applied in the blob.
int ApplySets(CameraSession &session, const std::vector<std::string> &sets) {
  for (const std::string &item : sets) {
    size_t eq = item.find('=');
    std::string name = item.substr(0, eq), text = item.substr(eq + 1);
    const ParamName *param = FindPlainParam(name);
    uint32_t value = 0;
    if (param == nullptr) {
      std::fprintf(stderr, "orlocam: --set %s: unknown parameter '%s' (see orlocam --help)\n", item.c_str(),
                   name.c_str());
      return kExitUsage;
    }
    if (!ParseU32(text, value)) {
      std::fprintf(stderr, "orlocam: --set %s: '%s' is not an unsigned number\n", item.c_str(), text.c_str());
      return kExitUsage;
    }
    // Messages name the parameter as the table spells it, followed by the text the user gave.
    if (int rc = SetParam(session, param->number, value, std::string(param->name) + "=" + text); rc != kExitOk)
      return rc;
  }
  return kExitOk;
}

// The blob goes out whole, so the changes gathered by earlier SetParam calls reach the camera in
// one send.
int SendSettings(CameraSession &session) {
  const ModuleApi &api = *session.api;
  if (!ORLOCAM_HAS(api, SendSettingsToCam)) return kExitMissing;
  Orlo_Result r = api.SendSettingsToCam(session.handle, &session.settings);
  if (r != Orlo_Success) {
    std::fprintf(stderr, "orlocam: sending the settings to camera %u failed: %s\n",
                 static_cast<unsigned>(session.number), ResultName(r).c_str());
    return kExitFailed;
  }
  return kExitOk;
}

// False covers both a function the module lacks and a query it refused; value is meant to be used
// only after true.
bool GetInfo(const CameraSession &session, uint32_t key, uint32_t &value) {
  const ModuleApi &api = *session.api;
  if (!ORLOCAM_HAS(api, GetInfo)) return false;
  Orlo_Result r = api.GetInfo(session.handle, key, &value);
  if (r != Orlo_Success) {
    std::fprintf(stderr, "orlocam: information key %u: %s\n", static_cast<unsigned>(key), ResultName(r).c_str());
    return false;
  }
  return true;
}

}  // namespace orlocam
