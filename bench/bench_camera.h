// bench_camera.h: simulated cameras opened, configured and streaming through
// the module's own API, for the benchmarks that measure the module per frame.
#pragma once

#include <cstdint>

#include "orlo.h"
#include "vendorcam_sim.h"

namespace orlo::bench {

// How a camera is set up: the transfer's format (ParamCameraFormat: even 8-bit,
// odd 16-bit samples) and the conversion (ParamConvert, ParamOutputFormat).
struct CameraSetup {
  uint32_t cameraFormat = 0;
  uint32_t convert = 0;
  uint32_t outputFormat = 0;
};

// A fresh module over a fresh simulator with the cameras of description,
// the call log off and rendering as asked; timing is fast unless a camera's
// description chooses real time. False when the cameras cannot be attached.
inline bool AttachCameras(const char *description, bool render) {
  Orlo_ReleaseDriver();
  vendorcam_sim_reset();
  vendorcam_sim_set_timing(VENDORCAM_SIM_TIMING_FAST);
  vendorcam_sim_log_enable(0);
  vendorcam_sim_set_render(render ? 1 : 0);
  if (vendorcam_sim_set_cameras(description) != 0) return false;
  Orlo_CameraListEntry list[16] = {};
  uint32_t count = 16;
  return Orlo_ListCameras(list, &count) == Orlo_Success;
}

// Opens camera number (1-based), sends it setup and starts its stream; 0 when
// any step fails.
inline Orlo_Handle OpenStreaming(uint32_t number, const CameraSetup &setup) {
  Orlo_Handle handle = 0;
  if (Orlo_OpenCamera(number, &handle) != Orlo_Success) return 0;
  Orlo_Settings settings{};
  if (Orlo_ReadSettingsFromCam(handle, &settings) != Orlo_Success ||
      Orlo_SetParam(&settings, ParamCameraFormat, setup.cameraFormat) != Orlo_Success ||
      Orlo_SetParam(&settings, ParamConvert, setup.convert) != Orlo_Success ||
      (setup.convert != 0 && Orlo_SetParam(&settings, ParamOutputFormat, setup.outputFormat) != Orlo_Success) ||
      Orlo_SendSettingsToCam(handle, &settings) != Orlo_Success || Orlo_SetStreaming(handle, 1) != Orlo_Success)
    return 0;
  return handle;
}

}  // namespace orlo::bench
