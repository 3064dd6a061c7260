/* first_program.c: list, open, read settings, set exposure, send, grab, close. */
#include <stdio.h>
#include <stdlib.h>
#include "orlo.h"

/* Takes the first listed camera through one session and grabs a single frame; the exit code is 0
   only if the grab succeeds. */
int main(void) {
  Orlo_CameraListEntry cameras[8];
  /* count goes in as the capacity of cameras and comes back as the number listed. */
  uint32_t count = 8, bytes = 0;
  Orlo_Handle camera = 0;
  static Orlo_Settings settings; /* 1024 bytes, owned by the host */
  Orlo_Frame frame = {0};
  if (Orlo_ListCameras(cameras, &count) != Orlo_Success || count == 0) return 1;
  if (Orlo_OpenCamera(cameras[0].cameraNumber, &camera) != Orlo_Success) return 1;
  /* Fills the blob first, so the send changes the exposure and keeps the other settings as read. */
  Orlo_ReadSettingsFromCam(camera, &settings);
  Orlo_SetParam(&settings, ParamExposure, 20000); /* microseconds: 20 ms */
  Orlo_SendSettingsToCam(camera, &settings);
  Orlo_GetInfo(camera, InfoImageBytes, &bytes);
  frame.buffer = malloc(bytes);
  frame.bufferSize = bytes;
  Orlo_Result result = Orlo_GrabFrame(camera, &frame);
  printf("serial %u: %ux%u, format %u, result %u\n", cameras[0].serialNumber, frame.width, frame.height, frame.format,
         result);
  free(frame.buffer);
  Orlo_CloseCamera(camera);
  Orlo_ReleaseDriver();
  return result == Orlo_Success ? 0 : 1;
}
