// served_viewer.h: orlocam's viewer served on 127.0.0.1 (a free port) over
// the first camera of the simulated library, as the viewer's tests start it:
// the module linked into the test, the camera opened and prepared as
// orlocam view does, snapshots to a numbered name of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "capture_setup.h"
#include "orlo_ext.h"
#include "output_file.h"
#include "view_camera.h"
#include "view_server.h"

namespace orlocam {

// The module's exports as orlocam binds them, linked into the test.
inline ModuleApi LinkedModule() {
  ModuleApi api;
#define ORLOCAM_TEST_BIND(name) api.name = &Orlo_##name;
  ORLO_HOST_MODULE_EXPORTS(ORLOCAM_TEST_BIND)
#undef ORLOCAM_TEST_BIND
  api.StopStreaming = &OrloExt_StopStreaming;
  return api;
}

struct ServedViewer {
  ModuleApi api;  // the session calls through it: a test may take an export away
  CameraSession session;
  FrameHub hub{4};
  std::string snapshots;
  std::unique_ptr<ViewCamera> camera;
  std::unique_ptr<ViewServer> server;

  // Once the simulated cameras are attached; a failure is fatal to the test.
  void Start(const std::string &snapshotPattern) {
    api = LinkedModule();
    ASSERT_EQ(OpenSession(api, "1", session), kExitOk);
    Options options;
    ASSERT_EQ(PrepareCapture(session, options, false), kExitOk);
    ViewConfig config;
    config.cameraArg = "1";
    snapshots = snapshotPattern;
    std::string error;
    ASSERT_TRUE(ParseOutput(snapshots, config.snapshots, error)) << error;
    camera = std::make_unique<ViewCamera>(session, hub, config);
    ASSERT_EQ(camera->Start(), kExitOk);
    server = std::make_unique<ViewServer>(*camera, hub);
    ASSERT_TRUE(server->Start("127.0.0.1", 0, error)) << error;
  }

  void Stop() {
    if (server) server->Stop();
    if (camera) camera->Stop();
    server.reset();
    camera.reset();
    session.Close();
    api.ReleaseDriver();
  }

  uint32_t Port() const { return server->Access().port; }

  // The exposure the camera holds, read from it.
  uint32_t Exposure() {
    uint32_t value = 0;
    Orlo_Settings blob{};
    EXPECT_EQ(api.ReadSettingsFromCam(session.handle, &blob), Orlo_Success);
    api.GetParam(&blob, ParamExposure, &value);
    return value;
  }
};

}  // namespace orlocam
