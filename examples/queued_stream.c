/* queued_stream.c: a host that streams through the job queue. It selects the
 * software trigger, starts the stream, queues a ring of frame buffers with a
 * completion callback and releases one frame at a time with Orlo_Trigger. The
 * callback runs on the camera's worker thread: it queues its buffer again
 * while frames are still wanted and wakes the main thread through a HAL
 * condition.   queued_stream [CAMERA [FRAMES]] */
#include <stdio.h>
#include <stdlib.h>

#include "orlo_hal.h"

/* The file the module loads the vendor's camera library from. */
#ifdef _WIN32
#define VENDOR_LIBRARY "vendorcam.dll"
#else
#define VENDOR_LIBRARY "libvendorcam.so"
#endif

#define RING 4

typedef struct Stream {
  Orlo_Handle camera;
  Orlo_Frame frames[RING];
  uint32_t wanted;    /* frames to take in all */
  uint32_t queued;    /* frame jobs queued so far */
  uint32_t lastIndex; /* ring slot of the last completed frame */
  Orlo_Result lastResult;
  HAL_Condition done; /* signalled once per completed frame */
} Stream;

static void ORLO_CALL FrameDone(void *userPtr, uint32_t slot, Orlo_Result result, uint32_t flags) {
  Stream *stream = (Stream *)userPtr;
  (void)flags; /* 1: the job has run */
  stream->lastIndex = slot;
  stream->lastResult = result;
  /* A callback may queue more work for its own camera; the same worker runs it. */
  if (stream->queued < stream->wanted &&
      Orlo_QueueFrame(stream->camera, &stream->frames[slot], FrameDone, 0, stream, slot) == Orlo_Success)
    stream->queued++;
  HAL_ConditionSignal(stream->done);
}

static int ok(Orlo_Result result, const char *call) {
  if (result != Orlo_Success) fprintf(stderr, "queued_stream: %s failed with result %u\n", call, (unsigned)result);
  return result == Orlo_Success;
}

static int Run(Stream *stream) {
  static Orlo_Settings settings;
  uint32_t width = 0, height = 0, format = 0, first, i;
  if (!ok(Orlo_ReadSettingsFromCam(stream->camera, &settings), "Orlo_ReadSettingsFromCam") ||
      !ok(Orlo_SetParam(&settings, ParamRoiWidth, 320), "ParamRoiWidth") ||
      !ok(Orlo_SetParam(&settings, ParamRoiHeight, 240), "ParamRoiHeight") ||
      !ok(Orlo_SetParam(&settings, ParamExposure, 2000), "ParamExposure"))
    return 0;
  /* Mode 5: every queued frame waits for an Orlo_Trigger (cameras without it refuse). */
  if (!ok(Orlo_SetParam(&settings, ParamTriggerMode, 5), "ParamTriggerMode 5") ||
      !ok(Orlo_SendSettingsToCam(stream->camera, &settings), "Orlo_SendSettingsToCam") ||
      !ok(Orlo_GetParam(&settings, ParamCameraFormat, &format), "ParamCameraFormat") ||
      !ok(Orlo_GetInfo(stream->camera, InfoImageWidth, &width), "InfoImageWidth") ||
      !ok(Orlo_GetInfo(stream->camera, InfoImageHeight, &height), "InfoImageHeight") ||
      !ok(Orlo_SetStreaming(stream->camera, 1), "Orlo_SetStreaming"))
    return 0;
  for (i = 0; i < RING; ++i) {
    stream->frames[i].bufferSize = ORLO_FRAME_BUFFER_SIZE(width, height, format);
    stream->frames[i].buffer = malloc(stream->frames[i].bufferSize);
    if (stream->frames[i].buffer == NULL) return 0;
  }
  /* Queued frames need the stream running. No frame is taken before the
   * first trigger, so no callback runs while this loop queues. */
  first = stream->wanted < RING ? stream->wanted : RING;
  stream->queued = first;
  for (i = 0; i < first; ++i)
    if (!ok(Orlo_QueueFrame(stream->camera, &stream->frames[i], FrameDone, 0, stream, i), "Orlo_QueueFrame")) return 0;
  /* One trigger, one frame, one callback: the main thread reads the frame
   * before it triggers the next. */
  for (i = 0; i < stream->wanted; ++i) {
    const Orlo_Frame *frame;
    if (!ok(Orlo_Trigger(stream->camera), "Orlo_Trigger")) return 0;
    if (HAL_ConditionTimedWait(stream->done, 0, 10000000u) != HAL_OK) {
      fprintf(stderr, "queued_stream: no frame within 10 s\n");
      return 0;
    }
    frame = &stream->frames[stream->lastIndex];
    printf("frame %u: %ux%u, format %u, %u bits, %u bytes, result %u\n", (unsigned)(i + 1), (unsigned)frame->width,
           (unsigned)frame->height, (unsigned)frame->format, (unsigned)frame->bits, (unsigned)frame->size,
           (unsigned)stream->lastResult);
    if (stream->lastResult != Orlo_Success) return 0;
  }
  return 1;
}

int main(int argc, char **argv) {
  Orlo_CameraListEntry cameras[8];
  uint32_t count = 8, number = argc > 1 ? (uint32_t)atoi(argv[1]) : 1, i;
  static Stream stream;
  int done = 0;
  Orlo_Result result;
  stream.wanted = argc > 2 ? (uint32_t)atoi(argv[2]) : 10;
  result = Orlo_ListCameras(cameras, &count);
  /* A failed list with no camera: the module could not load its vendor library. */
  if (result == Orlo_ErrEnumerationFailed && count == 0)
    fprintf(stderr, "queued_stream: the module cannot load the vendor library %s\n", VENDOR_LIBRARY);
  if (!ok(result, "Orlo_ListCameras")) return 1;
  if (number < 1 || number > count) {
    fprintf(stderr, "queued_stream: there is no camera %u (%u attached)\n", (unsigned)number, (unsigned)count);
    return 1;
  }
  if (HAL_ConditionCreate(&stream.done) != HAL_OK) return 1;
  if (ok(Orlo_OpenCamera(number, &stream.camera), "Orlo_OpenCamera")) {
    done = Run(&stream);
    /* Abort discards jobs still queued (without their callbacks) before the buffers go. */
    Orlo_Abort(stream.camera);
    Orlo_CloseCamera(stream.camera); /* also stops the stream */
  }
  for (i = 0; i < RING; ++i) free(stream.frames[i].buffer);
  HAL_ConditionDestroy(&stream.done);
  Orlo_ReleaseDriver();
  if (done) printf("%u frames from camera %u\n", (unsigned)stream.wanted, (unsigned)number);
  return done ? 0 : 1;
}
