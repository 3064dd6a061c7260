/* vendorcam_interface.h: the vendor camera library's interface, written once.
 * Plain C. The module's operation table and its binder, the simulated
 * library's exports, its table of their addresses and its own typed binder,
 * and orlocam's trace all expand VENDORCAM_ORDINALS; the frame-format block
 * is the one record both sides declare from here, and VENDORCAM_PROPERTIES
 * names the camera properties that both sides use.
 *
 * VENDORCAM_ORDINALS(X) calls X(ordinal, member, name, Return, (parameters))
 * for every operation, in the order of the module's table. The parameters
 * name the interface's records with four placeholders that the expanding side
 * defines first as its own types of the same layout: VC_ENUM_RECORD (six
 * words), VC_FRAME_FORMAT (vc_frame_format), VC_CAPTURE_REQUEST (92 bytes)
 * and VC_CONVERSION (two words). Results are non-zero for success and 0 for
 * failure unless the comment says otherwise; after a failure the caller asks
 * last_error. */
#ifndef VENDORCAM_INTERFACE_H
#define VENDORCAM_INTERFACE_H

#include <stdint.h>

/* Calling convention of every operation: __stdcall on win32. */
#if defined(_WIN32)
#define VENDORCAM_CALL __stdcall
#else
#define VENDORCAM_CALL
#endif

/* The 28-byte frame-format block exchanged by ordinals 189, 255 and 147 (and
 * held in the capture request of 178). */
typedef struct vc_frame_format {
  uint32_t offsetX;
  uint32_t offsetY;
  uint32_t width;
  uint32_t height;
  uint32_t pixelDepth; /* 0: 8-bit samples, 1: 16-bit samples */
  uint16_t binX;
  uint16_t binModeX;
  uint16_t binY;
  uint16_t binModeY;
} vc_frame_format;

/* Bytes of one sample of a raw frame in a frame format of pixelDepth: the
 * frames of ordinals 277 and 273 hold width x height of them (binned). */
static inline uint32_t vc_sample_bytes(uint32_t pixelDepth) { return pixelDepth == 1 ? 2u : 1u; }

/* The parameters of every conversion call. */
#define VENDORCAM_CONVERT_PARAMS                                                                      \
  (uint32_t camera, void *dst, const void *src, uint32_t width, uint32_t height, uint32_t pixelDepth, \
   const VC_CONVERSION *conversion)

#define VENDORCAM_ORDINALS(X)                                                                                          \
  /* the count */                                                                                                      \
  X(206, countCameras, count_cameras, uint32_t, (void))                                                                \
  /* records written */                                                                                                \
  X(181, enumerate, enumerate, uint32_t, (VC_ENUM_RECORD * out, uint32_t count))                                       \
  /* 1-based; the handle, 0 on failure */                                                                              \
  X(150, open, open, uint32_t, (uint32_t cameraNumber))                                                                \
  X(149, close, close, uint32_t, (uint32_t camera))                                                                    \
  X(186, readModel, read_model, uint32_t, (uint32_t camera, uint32_t * model))                                         \
  X(189, readFrameFormat, read_frame_format, uint32_t, (uint32_t camera, VC_FRAME_FORMAT * out, float *rate))          \
  X(255, writeFrameFormat, write_frame_format, uint32_t, (uint32_t camera, const VC_FRAME_FORMAT *format, float rate)) \
  /* the count; capacity 0 and null: all */                                                                            \
  X(180, listRates, list_rates, uint32_t, (uint32_t camera, uint32_t capacity, float *rates))                          \
  X(194, readProperty, read_property, uint32_t, (uint32_t camera, uint32_t prop, float *value, uint32_t *flags))       \
  X(229, readPropertyRange, read_property_range, uint32_t,                                                             \
    (uint32_t camera, uint32_t prop, float *min, float *max, float *def, uint32_t *flags))                             \
  X(256, writeProperty, write_property, uint32_t, (uint32_t camera, uint32_t prop, float value, uint32_t flags))       \
  X(198, readBitsPerSample, read_bits_per_sample, uint32_t, (uint32_t camera, uint32_t * bits))                        \
  X(271, setVideoStream, set_video_stream, uint32_t, (uint32_t camera, uint32_t on, uint32_t reserved))                \
  X(178, startTriggeredStream, start_triggered_stream, uint32_t, (uint32_t camera, VC_CAPTURE_REQUEST * request))      \
  X(173, stopTriggeredStream, stop_triggered_stream, uint32_t, (uint32_t camera))                                      \
  X(277, readFrames, read_frames, uint32_t, (uint32_t camera, uint32_t count, void *buffer))                           \
  X(273, takeTriggeredFrame, take_triggered_frame, uint32_t, (uint32_t camera, void *buffer))                          \
  X(147, captureScaled, capture_scaled, uint32_t,                                                                      \
    (uint32_t camera, const VC_FRAME_FORMAT *format, void *buffer, uint32_t factor))                                   \
  /* 158 to format 3, 160 to 2, 162 to 8 (and 12), 164 to 11, 166 to 10 */                                             \
  X(158, convertTo3, convert_to_mono16, uint32_t, VENDORCAM_CONVERT_PARAMS)                                            \
  X(160, convertTo2, convert_to_mono8, uint32_t, VENDORCAM_CONVERT_PARAMS)                                             \
  X(162, convertTo8, convert_to_rgb24, uint32_t, VENDORCAM_CONVERT_PARAMS)                                             \
  X(164, convertTo11, convert_to_rgba32, uint32_t, VENDORCAM_CONVERT_PARAMS)                                           \
  X(166, convertTo10, convert_to_rgb48, uint32_t, VENDORCAM_CONVERT_PARAMS)                                            \
  X(157, finishFormat12, finish_format12, uint32_t, (void *buffer, uint32_t width, uint32_t height))                   \
  X(207, oneShotExposure, one_shot_exposure, uint32_t,                                                                 \
    (uint32_t camera, uint32_t target, uint32_t x, uint32_t y, uint32_t width, uint32_t height))                       \
  X(210, oneShotWhiteBalance, one_shot_white_balance, uint32_t,                                                        \
    (uint32_t camera, uint32_t x, uint32_t y, uint32_t width, uint32_t height))                                        \
  /* the calling thread's last error number */                                                                         \
  X(192, lastError, last_error, uint32_t, (void))

/* The last error (ordinal 192) of a property call on a property the camera
 * lacks; callers tolerate it for the optional properties. */
#define VENDORCAM_ERROR_NO_PROPERTY 25u

/* The last error of any call with a handle whose camera was unplugged (hot
 * plug): the handle stays dead, also when the camera comes back (it then
 * opens under a new handle). */
#define VENDORCAM_ERROR_CAMERA_REMOVED 16u

/* VENDORCAM_PROPERTIES(X) calls X(number, name, field) for every camera
 * property (ordinals 194, 229 and 256) that the module uses: each expanding
 * side makes its own constant of the name (kProp<name>), and field is the
 * settings record's field that the property's value feeds (81 and 82 feed
 * the width and height of the record's frame format). Values are floats;
 * the three codes travel as floats of whole numbers. */
#define VENDORCAM_PROPERTIES(X)                                                 \
  X(20, Exposure, exposure) /* milliseconds */                                  \
  X(40, Property40, prop40)                                                     \
  X(41, WbGain41, wbGain41) /* the four white-balance gains: colour cameras */  \
  X(42, WbGain42, wbGain42)                                                     \
  X(43, WbGain43, wbGain43)                                                     \
  X(44, WbGain44, wbGain44)                                                     \
  X(0, Property0, prop0)                                                        \
  X(1, Property1, prop1)                                                        \
  X(2, Property2, prop2) /* the camera may lack it */                           \
  X(3, Property3, prop3) /* the camera may lack it */                           \
  X(5, Property5, prop5)                                                        \
  X(71, Property71, prop71) /* 71 to 74: the camera may lack them */            \
  X(72, Property72, prop72) /* 72 to 74: colour cameras */                      \
  X(73, Property73, prop73)                                                     \
  X(74, Property74, prop74)                                                     \
  X(64, Code64, prop64) /* the conversion code, first word of VC_CONVERSION */  \
  X(65, Code65, prop65) /* second word of VC_CONVERSION */                      \
  X(66, Code66, prop66)                                                         \
  X(80, ColourPattern, colourPattern) /* 0 monochrome, else the Bayer layout */ \
  X(81, SensorWidth, format)                                                    \
  X(82, SensorHeight, format)

#endif /* VENDORCAM_INTERFACE_H */
