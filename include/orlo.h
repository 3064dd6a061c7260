/* orlo.h: the camera API of the Orlo camera driver module.
 *
 * Every Orlo_ function returns an Orlo_Result (0 is success) and passes values
 * out through caller pointers. A camera is named by its Orlo_Handle, the handle
 * the vendor library returned when it was opened; 0 never names a camera.
 * Settings live in caller-owned 1024-byte Orlo_Settings blobs; frames are
 * described by caller-owned Orlo_Frame records. No function keeps a reference
 * to a caller's blob or frame after it returns, except while a job queued with
 * Orlo_QueueFrame or Orlo_QueueSettings carries it.
 *
 * Enumeration (Orlo_ListCameras) and Orlo_ReleaseDriver replace or free the
 * camera table: callers must not run them while any other call of the module
 * runs or any camera has queued work.
 */
#ifndef ORLO_H
#define ORLO_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Calling convention of every exported function and callback. */
#if defined(_WIN32)
#define ORLO_CALL __cdecl
#else
#define ORLO_CALL
#endif

/* Export and import of the module's symbols. The Windows build exports by name
 * from its .def file; the Linux build marks the API visible and hides the rest. */
#if defined(_WIN32)
#define ORLO_API
#elif defined(__GNUC__)
#define ORLO_API __attribute__((visibility("default")))
#else
#define ORLO_API
#endif

/* ------------------------------------------------------------------------ */
/* Result codes                                                             */
/* ------------------------------------------------------------------------ */

typedef uint32_t Orlo_Result;
typedef uint32_t Orlo_Handle;

/* Every result code with its number, so hosts can print names from one list. */
#define ORLO_RESULT_LIST(X)                 \
  X(Orlo_Success, 0)                        \
  X(Orlo_ErrNotSupported, 1)                \
  X(Orlo_ErrInvalidValue, 2)                \
  X(Orlo_ErrBadSettings, 3)                 \
  X(Orlo_ErrEnumerationFailed, 5)           \
  X(Orlo_ErrInvalidHandle, 9)               \
  X(Orlo_ErrOpenVendor18, 10)               \
  X(Orlo_ErrOpenFailed, 11)                 \
  X(Orlo_ErrStreamFailed, 15)               \
  X(Orlo_ErrOpenVendor17, 16)               \
  X(Orlo_ErrBufferTooSmall, 18)             \
  X(Orlo_ErrOutOfMemory, 19)                \
  X(Orlo_ErrBusy, 21)                       \
  X(Orlo_ErrQueueFull, 22)                  \
  X(Orlo_ErrNotStreaming, 24)               \
  X(Orlo_ErrTimeout, 25)                    \
  X(Orlo_ErrFrameFailed, 26)                \
  X(Orlo_ErrInvalidState, 30)

#define ORLO_RESULT_ENUM_ENTRY(name, value) name = value,
enum Orlo_ResultCode { ORLO_RESULT_LIST(ORLO_RESULT_ENUM_ENTRY) };
#undef ORLO_RESULT_ENUM_ENTRY

/* ------------------------------------------------------------------------ */
/* Parameter numbers, information keys, image formats                       */
/* ------------------------------------------------------------------------ */

/* Plain family (u32 values): Orlo_GetParam, Orlo_SetParam, Min, Max. */
typedef uint32_t OrloParam;
enum OrloParamNumber {
  ParamExposure = 2,      /* thousandths of the exposure unit */
  ParamBinning = 3,       /* both axes */
  ParamBinningX = 4,      /* writing sets both axes */
  ParamBinningY = 5,      /* writing sets both axes */
  ParamModelClass = 6,
  ParamTriggerMode = 7,   /* 0 free running, 5 software trigger */
  ParamCameraFormat = 12, /* image format of the camera's transfer, 0..5 */
  ParamRoiX = 13,         /* binned pixels */
  ParamRoiY = 14,
  ParamRoiWidth = 15,
  ParamRoiHeight = 16,
  ParamCaptureMode = 24,  /* 0..2 */
  ParamProperty40 = 25,   /* millionths */
  ParamConvert = 27,
  ParamWbGain41 = 28,     /* thousandths */
  ParamWbGain4344 = 29,
  ParamWbGain42 = 30,
  ParamProperty64 = 31,
  ParamOutputFormat = 32,
  ParamScaleFactor = 41   /* 0..4 */
};

/* Signed family (i32 values). */
typedef uint32_t OrloParamS32;
enum OrloParamS32Number { ParamS32Property40 = 0 };

/* 64-bit family (u64 values). */
typedef uint32_t OrloParam64;
enum OrloParam64Number { Param64Exposure = 0 };

/* Information keys of Orlo_GetInfo. Keys not named here answer 0, with
 * Orlo_Success for 2, 6, 7, 16, 19, 25, 26, 29 to 31, 33 to 37, 42 and 43, and
 * Orlo_ErrNotSupported for every other key. */
enum OrloInfoKey {
  InfoCameraType = 0,
  InfoSerialNumber = 1,
  InfoEnumByte1 = 3,
  InfoFixed79 = 4,
  InfoBitDepth = 5,
  InfoImageWidth = 8,
  InfoImageHeight = 9,
  InfoRawImageBytes = 10,
  InfoIsColour = 11,
  InfoMaxWidth = 12,
  InfoMaxHeight = 13,
  InfoEnumByte0 = 14,
  InfoSerialCopy = 15,
  InfoModelValueA = 18,
  InfoFixed1 = 20,
  InfoModelValueC = 21,
  InfoModelValueB = 22,
  InfoImageBytes = 32
};

/* Image-format codes of ParamCameraFormat, ParamOutputFormat and Orlo_Frame. */
enum OrloImageFormat {
  Orlo_FormatRaw8 = 0,        /* 8-bit raw transfer */
  Orlo_FormatRaw16 = 1,       /* 16-bit raw transfer */
  Orlo_FormatMono8 = 2,       /* monochrome, 8-bit */
  Orlo_FormatMono16 = 3,      /* monochrome, 16-bit */
  Orlo_FormatBayer8 = 4,      /* colour-filter raw, 8-bit */
  Orlo_FormatBayer16 = 5,     /* colour-filter raw, 16-bit */
  Orlo_FormatRgb24 = 8,       /* colour, 3 bytes per pixel */
  Orlo_FormatRgb48 = 10,      /* colour, three 16-bit samples per pixel */
  Orlo_FormatRgba32 = 11,     /* colour, 4 bytes per pixel */
  Orlo_FormatRgb24Finished = 12 /* colour, 3 bytes per pixel, vendor post-step */
};

/* ------------------------------------------------------------------------ */
/* Records that cross the boundary                                          */
/* ------------------------------------------------------------------------ */

/* One camera of Orlo_ListCameras: 56 bytes. */
typedef struct Orlo_CameraListEntry {
  uint32_t cameraNumber; /* 1-based; the number Orlo_OpenCamera takes */
  uint32_t cameraType;
  uint32_t serialNumber;
  uint32_t isOpen;
  uint32_t reserved[10]; /* written 0 */
} Orlo_CameraListEntry;

/* The caller's settings blob: 1024 bytes, opaque. Plain form: its first 252
 * bytes are the settings record. Tagged form: bytes 4..19 hold the 16-byte
 * tag below and the following pointer-sized field (bytes 20..23 on 32-bit
 * Windows, 20..27 on 64-bit Linux) the address of a caller-owned 252-byte body
 * holding record bytes 4..251. */
typedef struct Orlo_Settings {
  uint32_t words[256];
} Orlo_Settings;

/* The tag of the tagged form as four little-endian words (bytes 0f 06 bf cb
 * 08 58 f0 40 81 0b 71 62 e9 b9 ff 87). */
#define ORLO_SETTINGS_TAG_WORD0 0xCBBF060Fu
#define ORLO_SETTINGS_TAG_WORD1 0x40F05808u
#define ORLO_SETTINGS_TAG_WORD2 0x62710B81u
#define ORLO_SETTINGS_TAG_WORD3 0x87FFB9E9u
#define ORLO_SETTINGS_RECORD_SIZE 252u
#define ORLO_SETTINGS_BODY_SIZE 252u

/* The caller's frame descriptor: 72 bytes on 32-bit Windows. The caller sets
 * buffer and bufferSize; a capture writes the other fields except reservedC. */
typedef struct Orlo_Frame {
  void *buffer;
  uint32_t bufferSize;
  uint32_t format;       /* OrloImageFormat of the data delivered */
  uint32_t width;        /* pixels per row delivered */
  uint32_t height;       /* rows delivered */
  uint32_t size;         /* bytes of image data delivered */
  uint16_t bits;         /* significant bits per sample */
  uint16_t reservedA;    /* written 0 by a capture */
  uint32_t bayerPattern; /* 0..3 for the four arrangements, 4 for none */
  uint32_t result;       /* Orlo_Result of this frame's capture */
  uint32_t reservedB;    /* written 0 by a capture */
  uint32_t camera;       /* Orlo_Handle of the camera that produced it */
  uint32_t reservedC[6]; /* never touched */
  uint32_t captureMark;  /* written 3 by a capture */
} Orlo_Frame;

/* Completion callback of a queued job, called on the camera's worker thread
 * with no module lock held; flags is 1 for a job that has run. */
typedef void(ORLO_CALL *Orlo_JobCallback)(void *userPtr, uint32_t userData,
                                          Orlo_Result result, uint32_t flags);

#if defined(__cplusplus) && __cplusplus >= 201103L
#define ORLO_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define ORLO_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#else
#define ORLO_STATIC_ASSERT(cond, msg)
#endif

ORLO_STATIC_ASSERT(sizeof(Orlo_CameraListEntry) == 56, "Orlo_CameraListEntry is 56 bytes");
ORLO_STATIC_ASSERT(sizeof(Orlo_Settings) == 1024, "Orlo_Settings is 1024 bytes");
ORLO_STATIC_ASSERT(offsetof(Orlo_Frame, bufferSize) == sizeof(void *), "bufferSize follows buffer");
#if defined(_WIN32) && !defined(_WIN64)
ORLO_STATIC_ASSERT(sizeof(Orlo_Frame) == 72, "Orlo_Frame is 72 bytes on win32");
ORLO_STATIC_ASSERT(offsetof(Orlo_Frame, format) == 8, "format at 8");
ORLO_STATIC_ASSERT(offsetof(Orlo_Frame, size) == 20, "size at 20");
ORLO_STATIC_ASSERT(offsetof(Orlo_Frame, bits) == 24, "bits at 24");
ORLO_STATIC_ASSERT(offsetof(Orlo_Frame, bayerPattern) == 28, "bayerPattern at 28");
ORLO_STATIC_ASSERT(offsetof(Orlo_Frame, result) == 32, "result at 32");
ORLO_STATIC_ASSERT(offsetof(Orlo_Frame, camera) == 40, "camera at 40");
ORLO_STATIC_ASSERT(offsetof(Orlo_Frame, reservedC) == 44, "reservedC at 44");
ORLO_STATIC_ASSERT(offsetof(Orlo_Frame, captureMark) == 68, "captureMark at 68");
#endif

/* ------------------------------------------------------------------------ */
/* Fixed answers                                                            */
/* ------------------------------------------------------------------------ */

/* Not supported by this module: return Orlo_ErrNotSupported and change nothing. */
ORLO_API Orlo_Result ORLO_CALL Orlo_SetFrameBuffers(uint32_t a, uint32_t b, uint32_t c);
ORLO_API Orlo_Result ORLO_CALL Orlo_RegisterUnpluggedCallback(uint32_t a, uint32_t b, uint32_t c);
ORLO_API Orlo_Result ORLO_CALL Orlo_Version(uint32_t a, uint32_t b);
ORLO_API Orlo_Result ORLO_CALL Orlo_TranslateSettings(uint32_t a, uint32_t b);
ORLO_API Orlo_Result ORLO_CALL Orlo_GrabFrameNow(uint32_t a, uint32_t b);
ORLO_API Orlo_Result ORLO_CALL Orlo_GrabRawNow(uint32_t a, uint32_t b);
ORLO_API Orlo_Result ORLO_CALL Orlo_ProcessRaw(uint32_t a, uint32_t b);

/* ------------------------------------------------------------------------ */
/* Driver and camera table                                                  */
/* ------------------------------------------------------------------------ */

/* Does nothing and returns 0; the table is built by Orlo_ListCameras. */
ORLO_API Orlo_Result ORLO_CALL Orlo_LoadDriver(void);
/* Frees the camera table. Its result carries no meaning (0 without a table). */
ORLO_API Orlo_Result ORLO_CALL Orlo_ReleaseDriver(void);
/* Writes 1, 90 and 4 and returns 0. */
ORLO_API Orlo_Result ORLO_CALL Orlo_LibVersion(uint16_t *major, uint16_t *minor, uint16_t *build);
/* Enumerates the attached cameras. On entry *count is the room in list; on
 * success it is the number of cameras, which may exceed the entries written.
 * Results: 0, Orlo_ErrInvalidValue (null count), Orlo_ErrEnumerationFailed,
 * Orlo_ErrOutOfMemory. */
ORLO_API Orlo_Result ORLO_CALL Orlo_ListCameras(Orlo_CameraListEntry *list, uint32_t *count);

/* ------------------------------------------------------------------------ */
/* Opening, closing, information                                            */
/* ------------------------------------------------------------------------ */

/* Opens camera cameraNumber (1-based, from the last Orlo_ListCameras) and
 * sends its default settings. Writes the handle (0 on failure) except when the
 * camera is already open (then 0 is returned and *handle is not written).
 * Results: 0, Orlo_ErrBadSettings, Orlo_ErrOpenVendor17, Orlo_ErrOpenVendor18,
 * Orlo_ErrOpenFailed (also for a number outside the table, or before any
 * enumeration). */
ORLO_API Orlo_Result ORLO_CALL Orlo_OpenCamera(uint32_t cameraNumber, Orlo_Handle *handle);
/* Stops the stream and closes the camera. Results: 0, Orlo_ErrInvalidHandle. */
ORLO_API Orlo_Result ORLO_CALL Orlo_CloseCamera(Orlo_Handle camera);
/* Answers one information key (OrloInfoKey). Results: 0, 1, 9. */
ORLO_API Orlo_Result ORLO_CALL Orlo_GetInfo(Orlo_Handle camera, uint32_t key, uint32_t *value);
/* Writes the serial number as "%d\n", at most size characters, no terminator. */
ORLO_API Orlo_Result ORLO_CALL Orlo_GetSerialString(Orlo_Handle camera, char *buffer, uint32_t size);

/* ------------------------------------------------------------------------ */
/* Settings blobs and parameters                                            */
/* ------------------------------------------------------------------------ */

/* Copy the camera's default or current settings into the blob. Results: 0, 9. */
ORLO_API Orlo_Result ORLO_CALL Orlo_ReadDefaultSettings(Orlo_Handle camera, Orlo_Settings *settings);
ORLO_API Orlo_Result ORLO_CALL Orlo_ReadSettingsFromCam(Orlo_Handle camera, Orlo_Settings *settings);

/* Read a parameter from the blob. Results: 0, 1, 3, 9 (plain family only). */
ORLO_API Orlo_Result ORLO_CALL Orlo_GetParam(Orlo_Settings *settings, OrloParam param, uint32_t *value);
ORLO_API Orlo_Result ORLO_CALL Orlo_GetParamS32(Orlo_Settings *settings, OrloParamS32 param, int32_t *value);
ORLO_API Orlo_Result ORLO_CALL Orlo_GetParam64(Orlo_Settings *settings, OrloParam64 param, uint64_t *value);

/* Change a parameter in the blob (clamped, aligned or replaced by the camera
 * model's rules). Results: 0, 1, 3, 9. */
ORLO_API Orlo_Result ORLO_CALL Orlo_SetParam(Orlo_Settings *settings, OrloParam param, uint32_t value);
ORLO_API Orlo_Result ORLO_CALL Orlo_SetParamS32(Orlo_Settings *settings, OrloParamS32 param, int32_t value);
ORLO_API Orlo_Result ORLO_CALL Orlo_SetParam64(Orlo_Settings *settings, OrloParam64 param, uint64_t value);

/* Smallest and largest value of a parameter for the blob's camera. Results: 0, 1, 3, 9. */
ORLO_API Orlo_Result ORLO_CALL Orlo_GetParamMin(Orlo_Settings *settings, OrloParam param, uint32_t *value);
ORLO_API Orlo_Result ORLO_CALL Orlo_GetParamMax(Orlo_Settings *settings, OrloParam param, uint32_t *value);
ORLO_API Orlo_Result ORLO_CALL Orlo_GetParamS32Min(Orlo_Settings *settings, OrloParamS32 param, int32_t *value);
ORLO_API Orlo_Result ORLO_CALL Orlo_GetParamS32Max(Orlo_Settings *settings, OrloParamS32 param, int32_t *value);
ORLO_API Orlo_Result ORLO_CALL Orlo_GetParam64Min(Orlo_Settings *settings, OrloParam64 param, uint64_t *value);
ORLO_API Orlo_Result ORLO_CALL Orlo_GetParam64Max(Orlo_Settings *settings, OrloParam64 param, uint64_t *value);

/* The list of legal values of a parameter. On entry *count is the capacity of
 * values; on return the number of entries written. Results: 0, 1, 2 (null
 * count), 3, 9. The S32 and 64 forms always answer Orlo_ErrNotSupported. */
ORLO_API Orlo_Result ORLO_CALL Orlo_GetParamSparseTable(Orlo_Settings *settings, OrloParam param,
                                                        uint32_t *values, int32_t *count);
ORLO_API Orlo_Result ORLO_CALL Orlo_GetParamSparseTableS32(Orlo_Settings *settings, OrloParamS32 param,
                                                           uint32_t *values, int32_t *count);
ORLO_API Orlo_Result ORLO_CALL Orlo_GetParamSparseTable64(Orlo_Settings *settings, OrloParam64 param,
                                                          uint32_t *values, int32_t *count);

/* Support queries: 0 means yes, 1 means no; 3 and 9 for a bad blob or camera. */
ORLO_API Orlo_Result ORLO_CALL Orlo_IsSparseTable(Orlo_Settings *settings, OrloParam param);
ORLO_API Orlo_Result ORLO_CALL Orlo_IsSparseTableS32(Orlo_Settings *settings, OrloParamS32 param);
ORLO_API Orlo_Result ORLO_CALL Orlo_IsSparseTable64(Orlo_Settings *settings, OrloParam64 param);
ORLO_API Orlo_Result ORLO_CALL Orlo_IsRangeTable(Orlo_Settings *settings, OrloParam param);
ORLO_API Orlo_Result ORLO_CALL Orlo_IsRangeTableS32(Orlo_Settings *settings, OrloParamS32 param);
ORLO_API Orlo_Result ORLO_CALL Orlo_IsRangeTable64(Orlo_Settings *settings, OrloParam64 param);
ORLO_API Orlo_Result ORLO_CALL Orlo_IsParamSupported(Orlo_Handle camera, OrloParam param);
ORLO_API Orlo_Result ORLO_CALL Orlo_IsParamS32Supported(Orlo_Handle camera, OrloParamS32 param);
ORLO_API Orlo_Result ORLO_CALL Orlo_IsParam64Supported(Orlo_Handle camera, OrloParam64 param);

/* Sends the blob's settings to the camera. Results: 0, 3, 9, Orlo_ErrBusy. */
ORLO_API Orlo_Result ORLO_CALL Orlo_SendSettingsToCam(Orlo_Handle camera, Orlo_Settings *settings);
/* 0 for a known camera, else 9; the blob is not examined. */
ORLO_API Orlo_Result ORLO_CALL Orlo_PreflightSettings(Orlo_Handle camera, Orlo_Settings *settings);

/* ------------------------------------------------------------------------ */
/* Acquisition                                                              */
/* ------------------------------------------------------------------------ */

/* Starts the camera's stream (enable non-zero) with its settling sequence;
 * never stops one. Results: 0, 3, 9, Orlo_ErrStreamFailed. */
ORLO_API Orlo_Result ORLO_CALL Orlo_SetStreaming(Orlo_Handle camera, uint32_t enable);
/* Captures one frame synchronously, starting and stopping the stream when the
 * camera was idle. Results: 0, 3, 9, 15, 18, 19, 21, 25, 26, 30. */
ORLO_API Orlo_Result ORLO_CALL Orlo_GrabFrame(Orlo_Handle camera, Orlo_Frame *frame);

/* Queue a frame or a settings blob for the camera's worker thread; callback
 * (may be null) receives (userPtr, userData, result, 1) when the job has run.
 * The frame or blob must stay valid until then. At most 100 jobs pending.
 * Results: 0, 1, 3, 9, 18, 19, 22, 24, 25. */
ORLO_API Orlo_Result ORLO_CALL Orlo_QueueFrame(Orlo_Handle camera, Orlo_Frame *frame, Orlo_JobCallback callback,
                                               uint32_t callbackFlags, void *userPtr, uint32_t userData);
ORLO_API Orlo_Result ORLO_CALL Orlo_QueueSettings(Orlo_Handle camera, Orlo_Settings *settings,
                                                  Orlo_JobCallback callback, uint32_t callbackFlags,
                                                  void *userPtr, uint32_t userData);

/* Releases one software-triggered frame job. Results: 0, 9, 30. */
ORLO_API Orlo_Result ORLO_CALL Orlo_Trigger(Orlo_Handle camera);
/* Stops the worker and discards queued jobs without their callbacks. Results: 0, 9. */
ORLO_API Orlo_Result ORLO_CALL Orlo_Abort(Orlo_Handle camera);

/* ------------------------------------------------------------------------ */
/* Image assistance                                                         */
/* ------------------------------------------------------------------------ */

/* Converts a raw colour-filter frame (source format 4 or 5, its camera still
 * open) into the destination's format: 8 (3 bytes per pixel), 10 (three 16-bit
 * samples), 11 (4 bytes) or 12 (3 bytes, finished by the vendor library). The
 * caller sets the destination's buffer, bufferSize, format, width and height
 * (the source's); only its buffer and bits are written. The first argument is
 * ignored. Results:
 *   Orlo_Success;
 *   Orlo_ErrInvalidValue     a null source or destination;
 *   Orlo_ErrNotSupported     a source format other than 4 and 5, or a
 *                            destination format other than 8, 10, 11, 12;
 *   Orlo_ErrInvalidHandle    the source's camera is not open;
 *   Orlo_ErrBufferTooSmall   bufferSize below width x height x bytes per pixel,
 *                            a source size below width x height x bytes per
 *                            sample, or a null buffer;
 *   Orlo_ErrOutOfMemory      the 16-bit output's working copy cannot be had;
 *   any other value          the vendor library's error number of a failed
 *                            conversion (destination bits unchanged).
 * Nothing is written on any refusal. */
ORLO_API Orlo_Result ORLO_CALL Orlo_BayerToRgb(uint32_t ignored, Orlo_Frame *source, Orlo_Frame *destination);
/* One-shot auto-exposure and white balance over a region in sensor pixels
 * (all four 0: the blob's whole region of interest; otherwise rounded down to
 * multiples of 8 and clipped to the region of interest, at least 8 each way).
 * The camera must be idle and without queued work: the call starts its stream
 * for the measurement and stops it again. The exposure (or the four white-
 * balance gains) the camera settled on is written into the blob and the
 * camera's current settings; the next send or stream start sends it. Results:
 *   Orlo_Success             also when the camera's one-shot run or its read
 *                            back fails: then nothing changes;
 *   Orlo_ErrBadSettings      a null blob, a tagged blob without a body, or a
 *                            size word below 252;
 *   Orlo_ErrInvalidState     the blob's camera is not open, or the blob or the
 *                            camera says it is streaming;
 *   Orlo_ErrBusy             the camera has queued work or a job still running;
 *   Orlo_ErrStreamFailed     the stream could not be started.
 * A frame or settings job queued meanwhile waits until the call returns. */
ORLO_API Orlo_Result ORLO_CALL Orlo_AutoExpose(Orlo_Settings *settings, uint32_t x, uint32_t y,
                                               uint32_t width, uint32_t height);
ORLO_API Orlo_Result ORLO_CALL Orlo_WhiteBalance(Orlo_Settings *settings, uint32_t x, uint32_t y,
                                                 uint32_t width, uint32_t height);

#ifdef __cplusplus
}
#endif

#endif /* ORLO_H */
