/* first_frame.c: the smallest complete host. It lists the cameras, opens the
 * first, sets a region and an exposure, grabs one 8-bit grey frame and writes
 * it as a PGM file.   first_frame [OUT.pgm] */
#include <stdio.h>
#include <stdlib.h>

#include "orlo.h"

/* The file the module loads the vendor's camera library from. */
#ifdef _WIN32
#define VENDOR_LIBRARY "vendorcam.dll"
#else
#define VENDOR_LIBRARY "libvendorcam.so"
#endif

static int ok(Orlo_Result result, const char *call) {
  if (result != Orlo_Success) fprintf(stderr, "first_frame: %s failed with result %u\n", call, (unsigned)result);
  return result == Orlo_Success;
}

int main(int argc, char **argv) {
  const char *path = argc > 1 ? argv[1] : "frame.pgm";
  Orlo_CameraListEntry cameras[8];
  uint32_t count = 8, width = 0, height = 0;
  Orlo_Handle camera = 0;
  static Orlo_Settings settings; /* 1024 bytes: kept off the stack */
  Orlo_Frame frame = {0};
  int done = 0;
  Orlo_Result result;

  result = Orlo_ListCameras(cameras, &count);
  /* A failed list with no camera: the module could not load its vendor library. */
  if (result == Orlo_ErrEnumerationFailed && count == 0)
    fprintf(stderr, "first_frame: the module cannot load the vendor library %s\n", VENDOR_LIBRARY);
  if (!ok(result, "Orlo_ListCameras")) return 1;
  if (count == 0) {
    fprintf(stderr, "first_frame: no camera attached\n");
    return 1;
  }
  if (!ok(Orlo_OpenCamera(cameras[0].cameraNumber, &camera), "Orlo_OpenCamera")) return 1;

  /* Parameters change the blob only; the send gives them to the camera. */
  if (ok(Orlo_ReadSettingsFromCam(camera, &settings), "Orlo_ReadSettingsFromCam") &&
      ok(Orlo_SetParam(&settings, ParamRoiX, 160), "ParamRoiX") &&
      ok(Orlo_SetParam(&settings, ParamRoiY, 32), "ParamRoiY") &&
      ok(Orlo_SetParam(&settings, ParamRoiWidth, 320), "ParamRoiWidth") &&
      ok(Orlo_SetParam(&settings, ParamRoiHeight, 240), "ParamRoiHeight") &&
      ok(Orlo_SetParam(&settings, ParamExposure, 20000), "ParamExposure") &&
      ok(Orlo_SetParam(&settings, ParamConvert, 1), "ParamConvert") &&
      ok(Orlo_SetParam(&settings, ParamOutputFormat, Orlo_FormatMono8), "ParamOutputFormat") &&
      ok(Orlo_SendSettingsToCam(camera, &settings), "Orlo_SendSettingsToCam") &&
      ok(Orlo_GetInfo(camera, InfoImageWidth, &width), "InfoImageWidth") &&
      ok(Orlo_GetInfo(camera, InfoImageHeight, &height), "InfoImageHeight")) {
    frame.bufferSize = ORLO_FRAME_BUFFER_SIZE(width, height, Orlo_FormatMono8);
    frame.buffer = malloc(frame.bufferSize);
    /* The grab starts the stream for this one frame and stops it again. */
    if (frame.buffer != NULL && ok(Orlo_GrabFrame(camera, &frame), "Orlo_GrabFrame")) {
      FILE *out = fopen(path, "wb");
      if (out != NULL) {
        done = fprintf(out, "P5\n%u %u\n255\n", (unsigned)frame.width, (unsigned)frame.height) > 0 &&
               fwrite(frame.buffer, 1, frame.size, out) == frame.size;
        if (fclose(out) != 0) done = 0;
      }
      if (done)
        printf("wrote %s: %ux%u, camera %u (serial %u)\n", path, (unsigned)frame.width, (unsigned)frame.height,
               (unsigned)cameras[0].cameraNumber, (unsigned)cameras[0].serialNumber);
      else
        fprintf(stderr, "first_frame: cannot write %s\n", path);
    }
    free(frame.buffer);
  }
  Orlo_CloseCamera(camera);
  Orlo_ReleaseDriver();
  return done ? 0 : 1;
}
