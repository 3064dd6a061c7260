/** @file orlo.h
 * @brief The camera API of the Orlo camera driver module: the contract
 * between the module and its hosts.
 *
 * A host loads the module (orlo.dll on 32-bit Windows, liborlo.so on Linux)
 * and drives cameras through it; the module does every camera operation
 * through the vendor camera library (vendorcam.dll, libvendorcam.so), which
 * it loads by itself on first need.
 *
 * @par A first program
 * 1. Orlo_ListCameras(): enumerate the attached cameras (this builds the
 *    module's camera table; nothing else does).
 * 2. Orlo_OpenCamera() with an entry's cameraNumber: the handle that names
 *    the camera from now on. The camera starts from its default settings.
 * 3. Orlo_ReadSettingsFromCam() into a caller-owned Orlo_Settings blob, then
 *    Orlo_SetParam() (region: ParamRoiX, ParamRoiY, ParamRoiWidth,
 *    ParamRoiHeight; ParamExposure in microseconds; ...) to change the blob, then
 *    Orlo_SendSettingsToCam() to give the blob to the camera.
 * 4. A buffer of ORLO_FRAME_BUFFER_SIZE() bytes (or the InfoImageBytes
 *    answer of Orlo_GetInfo()) in an Orlo_Frame, then Orlo_GrabFrame() for one
 *    frame; or Orlo_SetStreaming() and Orlo_QueueFrame() with a callback for a
 *    stream of frames (Orlo_Trigger() releases each one in software-trigger
 *    mode).
 * 5. Orlo_CloseCamera(), then Orlo_ReleaseDriver() before unloading.
 *
 * examples/first_program.c does steps 1 to 5 in twenty lines;
 * examples/first_frame.c and examples/queued_stream.c are fuller hosts.
 *
 * @par Results
 * Every Orlo_ function returns an ::Orlo_Result: Orlo_Success (0) or one of
 * the codes of ::Orlo_ResultCode, whose meaning for each call its comment
 * gives. Values come back through caller pointers; pointers are used without
 * a null test unless a comment says otherwise.
 *
 * @par Ownership
 * The host owns every Orlo_Settings blob, Orlo_Frame, image buffer and list
 * it passes; the module never frees or keeps them, except that a job queued
 * with Orlo_QueueFrame() or Orlo_QueueSettings() uses its frame or blob (and
 * the frame's buffer) until its callback has run or the job was discarded.
 * The module owns its camera table and everything in it.
 *
 * @par Threads
 * The functions may be called from any thread. Calls on different cameras
 * may run at the same time; so may reading parameters from blobs. On one
 * camera, the queueing calls, Orlo_SendSettingsToCam() and Orlo_Abort() are
 * serialised by the module; Orlo_GrabFrame(), Orlo_SendSettingsToCam(),
 * Orlo_AutoExpose() and Orlo_WhiteBalance() refuse (Orlo_ErrBusy) while the
 * camera has queued work. Orlo_ListCameras() and Orlo_ReleaseDriver()
 * replace or free the camera table: no other call of the module may run
 * while they do, and no camera may have queued work. A camera's worker that
 * has made its last callback and is still winding down needs no wait: each
 * camera's state stays alive for its worker, and a rebuild keeps an attached
 * camera's state (its handle, settings, queue and worker) as it is. Opening
 * or closing a camera while another call uses the same camera is the host's
 * to avoid.
 *
 * @par Compilers
 * C hosts: any C99 or later compiler; the functions use the platform's C
 * calling convention (__cdecl on 32-bit Windows: Microsoft's C compiler,
 * clang, MinGW-w64 GCC; GCC and clang on Linux). C++ hosts (C++11 or later)
 * include the same header (everything is extern "C"); the class Orlo::OrloSemaphore of
 * orlo_hal.h is exported under the names of both Microsoft's compiler (and
 * clang-cl) and GCC (MinGW-w64 on Windows, GCC or clang on Linux), so hosts
 * built with either can use it.
 */
#ifndef ORLO_H
#define ORLO_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Calling convention of every exported function and of the callbacks
 * (::Orlo_JobCallback, ::HAL_ThreadFunc): __cdecl on Windows, the default C
 * convention elsewhere. Host callbacks must be declared with it. */
#if defined(_WIN32)
#define ORLO_CALL __cdecl
#else
#define ORLO_CALL
#endif

/** Export and import of the module's symbols. The Windows build exports by name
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

/** Result of every Orlo_ function: a code of ::Orlo_ResultCode, 0 for success
 * (Orlo_BayerToRgb() may also pass a vendor error number through). */
typedef uint32_t Orlo_Result;
/** A camera, as Orlo_OpenCamera() returned it; 0 never names a camera. A
 * handle stays valid until Orlo_CloseCamera() succeeds on it or a new
 * Orlo_ListCameras() no longer finds the camera. */
typedef uint32_t Orlo_Handle;

/** Every result code with its number, X(name, value), so hosts can print
 * names from one list. */
#define ORLO_RESULT_LIST(X)                                                                                       \
  X(Orlo_Success, 0)              /* the call did what was asked */                                               \
  X(Orlo_ErrNotSupported, 1)      /* the call, parameter or key does not apply */                                 \
  X(Orlo_ErrInvalidValue, 2)      /* a required pointer is null */                                                \
  X(Orlo_ErrBadSettings, 3)       /* the blob is too small or belongs to another camera, or applying it failed */ \
  X(Orlo_ErrEnumerationFailed, 5) /* no vendor library, or its camera list changed while read */                  \
  X(Orlo_ErrInvalidHandle, 9)     /* no open camera has this handle */                                            \
  X(Orlo_ErrOpenVendor18, 10)     /* an open failed by the vendor's error 18 */                                   \
  X(Orlo_ErrOpenFailed, 11)       /* an open failed by any other vendor error */                                  \
  X(Orlo_ErrStreamFailed, 15)     /* the camera's stream could not be started or stopped */                       \
  X(Orlo_ErrOpenVendor17, 16)     /* an open failed by the vendor's error 17 */                                   \
  X(Orlo_ErrBufferTooSmall, 18)   /* the frame buffer is smaller than the image */                                \
  X(Orlo_ErrOutOfMemory, 19)      /* an allocation failed */                                                      \
  X(Orlo_ErrBusy, 21)             /* the camera has queued work */                                                \
  X(Orlo_ErrQueueFull, 22)        /* 100 jobs are pending */                                                      \
  X(Orlo_ErrNotStreaming, 24)     /* the call needs a running stream */                                           \
  X(Orlo_ErrTimeout, 25)          /* a wait for the camera's queue or a frame capture failed */                   \
  X(Orlo_ErrFrameFailed, 26)      /* a conversion or a one-shot measurement failed, or a trigger never came */    \
  X(Orlo_ErrInvalidState, 30)     /* the camera's mode or state does not allow the call */

/** One enumerator of ::Orlo_ResultCode per entry of #ORLO_RESULT_LIST. */
#define ORLO_RESULT_ENUM_ENTRY(name, value) name = value,
/** The result codes, each with its general meaning; what a code means for a
 * call, its comment gives. */
enum Orlo_ResultCode { ORLO_RESULT_LIST(ORLO_RESULT_ENUM_ENTRY) };
#undef ORLO_RESULT_ENUM_ENTRY

/* ------------------------------------------------------------------------ */
/* Parameter numbers, information keys, image formats                       */
/* ------------------------------------------------------------------------ */

/** A parameter number of the plain family (u32 values): Orlo_GetParam(),
 * Orlo_SetParam(), Orlo_GetParamMin(), Orlo_GetParamMax() and the table
 * queries. Numbers not in ::OrloParamNumber answer Orlo_ErrNotSupported. */
typedef uint32_t OrloParam;
/** Every parameter of the plain family, X(name, number, text): its
 * enumerator, its number and the short name tools print and take (orlocam's
 * `--set` names). */
#define ORLO_PARAM_LIST(X)                                                                                             \
  X(ParamExposure, 2, "exposure")      /* exposure in microseconds (thousandths of the vendor's milliseconds) */       \
  X(ParamBinning, 3, "binning")        /* binning factor of both axes (sparse list per model) */                       \
  X(ParamBinningX, 4, "binning-x")     /* horizontal binning; writing sets both axes */                                \
  X(ParamBinningY, 5, "binning-y")     /* vertical binning; writing sets both axes */                                  \
  X(ParamModelClass, 6, "model-class") /* a constant of the camera model (read only) */                                \
  X(ParamTriggerMode, 7,                                                                                               \
    "trigger-mode") /* 0 free running, 5 software trigger (each queued frame waits for Orlo_Trigger()) */              \
  X(ParamCameraFormat, 12,                                                                                             \
    "camera-format")        /* image format of the camera's transfer, 0..5 (even: 8-bit, odd: 16-bit samples) */       \
  X(ParamRoiX, 13, "roi-x") /* left edge of the region, binned pixels (aligned down to 8 sensor pixels) */             \
  X(ParamRoiY, 14, "roi-y") /* top edge of the region, binned pixels */                                                \
  X(ParamRoiWidth, 15, "roi-width")       /* region width, binned pixels */                                            \
  X(ParamRoiHeight, 16, "roi-height")     /* region height, binned pixels */                                           \
  X(ParamCaptureMode, 24, "capture-mode") /* 0..2; 2 is the scaled capture of some models (ParamScaleFactor) */        \
  X(ParamProperty40, 25, "property40")    /* vendor property 40, in millionths */                                      \
  X(ParamConvert, 27, "convert")    /* 1: captures are converted to ParamOutputFormat; 0: delivered as transferred */  \
  X(ParamWbGain41, 28, "wb-gain41") /* white-balance gain (vendor property 41), thousandths; colour cameras */         \
  X(ParamWbGain4344, 29,                                                                                               \
    "wb-gain4344") /* white-balance gain (vendor properties 43 and 44), thousandths; colour cameras */                 \
  X(ParamWbGain42, 30, "wb-gain42")         /* white-balance gain (vendor property 42), thousandths; colour cameras */ \
  X(ParamProperty64, 31, "property64")      /* code of vendor property 64, the conversion setting */                   \
  X(ParamOutputFormat, 32, "output-format") /* OrloImageFormat delivered when ParamConvert is 1 */                     \
  X(ParamScaleFactor, 41, "scale-factor")   /* factor of capture mode 2, 0..4 */

/** The signed family's parameters, as #ORLO_PARAM_LIST. */
#define ORLO_PARAM_S32_LIST(X) \
  X(ParamS32Property40, 0, "property40-s32") /* vendor property 40, in millionths (as ParamProperty40) */

/** The 64-bit family's parameters, as #ORLO_PARAM_LIST. */
#define ORLO_PARAM_64_LIST(X) \
  X(Param64Exposure, 0, "exposure-64") /* exposure in nanoseconds (millionths of the vendor's milliseconds) */

/** One enumerator per entry of the three parameter lists. */
#define ORLO_PARAM_ENUM_ENTRY(name, number, text) name = number,
/** The parameters of the plain family. Region values are in binned pixels;
 * setters clamp, align or replace a value by the camera model's rules rather
 * than refuse it (read the value back to learn what was stored). Order
 * matters: set the binning before the region, the offsets after the size.
 *
 * The exposure is the vendor library's exposure property, which counts
 * milliseconds (so does the simulated library). ParamExposure holds
 * thousandths of it, microseconds (20000 is 20 ms), and Param64Exposure
 * millionths, nanoseconds; both name the same setting, and a value reads
 * back truncated to what the vendor's 32-bit float holds. */
enum OrloParamNumber { ORLO_PARAM_LIST(ORLO_PARAM_ENUM_ENTRY) };

/** A parameter number of the signed family (i32 values): Orlo_GetParamS32()
 * and its twins. */
typedef uint32_t OrloParamS32;
/** The parameters of the signed family. */
enum OrloParamS32Number { ORLO_PARAM_S32_LIST(ORLO_PARAM_ENUM_ENTRY) };

/** A parameter number of the 64-bit family (u64 values): Orlo_GetParam64()
 * and its twins. */
typedef uint32_t OrloParam64;
/** The parameters of the 64-bit family. */
enum OrloParam64Number { ORLO_PARAM_64_LIST(ORLO_PARAM_ENUM_ENTRY) };
#undef ORLO_PARAM_ENUM_ENTRY

/** Every information key named by the module, X(name, key). */
#define ORLO_INFO_KEY_LIST(X)                                                          \
  X(InfoCameraType, 0)     /* camera type code, as Orlo_CameraListEntry::cameraType */ \
  X(InfoSerialNumber, 1)   /* serial number */                                         \
  X(InfoEnumByte1, 3)      /* byte 1 of the vendor's enumeration word 0 */             \
  X(InfoFixed79, 4)        /* always 79 */                                             \
  X(InfoBitDepth, 5)       /* significant bits per sample of the sensor */             \
  X(InfoImageWidth, 8)     /* width of a delivered image, in pixels */                 \
  X(InfoImageHeight, 9)    /* height of a delivered image, in rows */                  \
  X(InfoRawImageBytes, 10) /* bytes of a raw (unconverted) image */                    \
  X(InfoIsColour, 11)      /* 1 for a colour sensor, 0 for monochrome */               \
  X(InfoMaxWidth, 12)      /* sensor width */                                          \
  X(InfoMaxHeight, 13)     /* sensor height */                                         \
  X(InfoEnumByte0, 14)     /* byte 0 of the vendor's enumeration word 0 */             \
  X(InfoSerialCopy, 15)    /* serial number (second copy) */                           \
  X(InfoModelValueA, 18)   /* a per-model constant, in millionths */                   \
  X(InfoFixed1, 20)        /* always 1 */                                              \
  X(InfoModelValueC, 21)   /* a per-model constant */                                  \
  X(InfoModelValueB, 22)   /* a per-model constant, truncated */                       \
  X(InfoImageBytes, 32)    /* bytes of a delivered image in the output format (ParamOutputFormat) */

/** One enumerator of ::OrloInfoKey per entry of #ORLO_INFO_KEY_LIST. */
#define ORLO_INFO_KEY_ENUM_ENTRY(name, key) name = key,
/** Information keys of Orlo_GetInfo(). Keys not named here answer 0, with
 * Orlo_Success for 2, 6, 7, 16, 19, 25, 26, 29 to 31, 33 to 37, 42 and 43, and
 * Orlo_ErrNotSupported for every other key. Image sizes follow the camera's
 * current settings (after the last send). */
enum OrloInfoKey { ORLO_INFO_KEY_LIST(ORLO_INFO_KEY_ENUM_ENTRY) };
#undef ORLO_INFO_KEY_ENUM_ENTRY

/** Every image format, X(name, code, text): its enumerator, its code and the
 * short name tools print and take (orlocam's `--format` names). The comments
 * give the memory order of each pixel's samples, with the GenICam-style name
 * of that layout. Rows run top-down in every format; 16-bit samples are
 * little-endian with Orlo_Frame::bits significant bits, right-aligned. */
#define ORLO_FORMAT_LIST(X)                                                                                            \
  X(Orlo_FormatRaw8, 0, "raw8")     /* 8-bit samples as transferred: Mono8, or the mosaic of Orlo_FormatBayer8 */      \
  X(Orlo_FormatRaw16, 1, "raw16")   /* 16-bit samples as transferred: Mono16, or the mosaic of Orlo_FormatBayer16 */   \
  X(Orlo_FormatMono8, 2, "mono8")   /* Mono8: one byte of grey per pixel */                                            \
  X(Orlo_FormatMono16, 3, "mono16") /* Mono16: one 16-bit grey sample per pixel */                                     \
  X(Orlo_FormatBayer8, 4,                                                                                              \
    "bayer8") /* colour-filter mosaic, one byte per site: BayerRG8, BayerGR8, BayerGB8 or BayerBG8 for                 \
                 Orlo_Frame::bayerPattern 0, 1, 2 or 3 (the colours of the top-left 2 x 2 cell, row by row) */         \
  X(Orlo_FormatBayer16, 5, "bayer16") /* colour-filter mosaic, one 16-bit sample per site: BayerRG16, BayerGR16,       \
                                         BayerGB16 or BayerBG16 as Orlo_FormatBayer8 */                                \
  X(Orlo_FormatRgb24, 8, "rgb24")     /* BGR8: 3 bytes per pixel in the order blue, green, red */                      \
  X(Orlo_FormatRgb48, 10, "rgb48")    /* RGB16: three 16-bit samples per pixel in the order red, green, blue */        \
  X(Orlo_FormatRgba32, 11, "rgba32")  /* BGRa8: 4 bytes per pixel in the order blue, green, red, alpha (always 255) */ \
  X(Orlo_FormatRgb24Finished, 12,                                                                                      \
    "rgb24-finished") /* RGB8: 3 bytes per pixel in the order red, green, blue, after the vendor's finishing step */

/** One enumerator of ::OrloImageFormat per entry of #ORLO_FORMAT_LIST. */
#define ORLO_FORMAT_ENUM_ENTRY(name, code, text) name = code,
/** Image-format codes of ParamCameraFormat, ParamOutputFormat and
 * Orlo_Frame::format. 16-bit samples hold Orlo_Frame::bits significant bits,
 * right-aligned. Codes 6, 7 and 9 are not produced. */
enum OrloImageFormat { ORLO_FORMAT_LIST(ORLO_FORMAT_ENUM_ENTRY) };
#undef ORLO_FORMAT_ENUM_ENTRY

/** Bytes per pixel of an image format: 6 for 10, 4 for 11, 3 for 8 and 12, 2
 * for the 16-bit formats 1, 3 and 5, 1 for every other code. */
#define ORLO_BYTES_PER_PIXEL(format)                           \
  ((format) == 10u                                        ? 6u \
   : (format) == 11u                                      ? 4u \
   : ((format) == 8u || (format) == 12u)                  ? 3u \
   : ((format) == 1u || (format) == 3u || (format) == 5u) ? 2u \
                                                          : 1u)

/** Bytes a frame buffer needs for an image of width x height pixels in format
 * (width x height x ORLO_BYTES_PER_PIXEL(format)).
 *
 * For a capture (Orlo_GrabFrame(), Orlo_QueueFrame()) the width and height
 * are the InfoImageWidth and InfoImageHeight answers of Orlo_GetInfo() (the
 * region divided by the binning), and the format is ParamOutputFormat when
 * ParamConvert is 1, else ParamCameraFormat. Two cases need more: converting
 * a camera that transfers 16-bit samples (ParamCameraFormat 1, 3 or 5) to a
 * format that is a plain copy (0, 4, or a code not produced) needs 2 bytes
 * per pixel; ParamCaptureMode 2 needs ParamScaleFactor squared times
 * width x height x 3. InfoImageBytes gives the same size for converted
 * frames. */
#define ORLO_FRAME_BUFFER_SIZE(width, height, format) \
  ((uint32_t)(width) * (uint32_t)(height) * (uint32_t)ORLO_BYTES_PER_PIXEL(format))

/* ------------------------------------------------------------------------ */
/* Records that cross the boundary                                          */
/* ------------------------------------------------------------------------ */

/** One camera of Orlo_ListCameras(): 56 bytes, written by the module into the
 * host's array. */
typedef struct Orlo_CameraListEntry {
  uint32_t cameraNumber; /**< 1-based; the number Orlo_OpenCamera() takes (it can change at the next listing) */
  uint32_t cameraType;   /**< camera type code of the model (21 to 24, 34; 0 for an unknown model) */
  uint32_t serialNumber; /**< serial number; names the physical camera across listings */
  uint32_t isOpen;       /**< 1 when the camera is open */
  uint32_t reserved[10]; /**< written 0 */
} Orlo_CameraListEntry;

/** The host's settings blob: 1024 bytes, owned by the host, opaque. Fill it
 * with Orlo_ReadSettingsFromCam() or Orlo_ReadDefaultSettings(), change it
 * with the setters, give it to the camera with Orlo_SendSettingsToCam() or
 * Orlo_QueueSettings(). It names its camera by handle and stays bound to it.
 *
 * Plain form: its first 252 bytes are the settings record; word 0 is its size
 * word, which the calls that take a blob want at 252 or more. Tagged form:
 * bytes 4..19 hold the 16-byte tag below and the following pointer-sized
 * field (bytes 20..23 on 32-bit Windows, 20..27 on 64-bit Linux) the address
 * of a host-owned 252-byte body holding record bytes 4..251; the calls then
 * read and write the body. */
typedef struct Orlo_Settings {
  uint32_t words[256]; /**< the blob's bytes as little-endian words */
} Orlo_Settings;

/** Tag word 0 of the tagged form. The tag as four little-endian words (bytes
 * 0f 06 bf cb 08 58 f0 40 81 0b 71 62 e9 b9 ff 87) fills blob words 1 to 4. */
#define ORLO_SETTINGS_TAG_WORD0 0xCBBF060Fu
/** Tag word 1 of the tagged form (blob word 2). */
#define ORLO_SETTINGS_TAG_WORD1 0x40F05808u
/** Tag word 2 of the tagged form (blob word 3). */
#define ORLO_SETTINGS_TAG_WORD2 0x62710B81u
/** Tag word 3 of the tagged form (blob word 4). */
#define ORLO_SETTINGS_TAG_WORD3 0x87FFB9E9u
/** Size of the settings record: the smallest size word a blob may carry. */
#define ORLO_SETTINGS_RECORD_SIZE 252u
/** Size of the body a tagged blob points to. */
#define ORLO_SETTINGS_BODY_SIZE 252u

/** The host's frame descriptor: 72 bytes on 32-bit Windows, owned by the host
 * with its buffer. The host sets buffer and bufferSize (see
 * ORLO_FRAME_BUFFER_SIZE()); a capture writes the other fields except
 * reservedC. */
typedef struct Orlo_Frame {
  void *buffer;          /**< the host's image buffer */
  uint32_t bufferSize;   /**< bytes available at buffer */
  uint32_t format;       /**< OrloImageFormat of the data delivered */
  uint32_t width;        /**< pixels per row delivered */
  uint32_t height;       /**< rows delivered */
  uint32_t size;         /**< bytes of image data delivered */
  uint16_t bits;         /**< significant bits per sample */
  uint16_t reservedA;    /**< written 0 by a capture */
  uint32_t bayerPattern; /**< 0..3 for the four arrangements, 4 for none */
  uint32_t result;       /**< Orlo_Result of this frame's capture */
  uint32_t reservedB;    /**< written 0 by a capture */
  uint32_t camera;       /**< Orlo_Handle of the camera that produced it */
  uint32_t reservedC[6]; /**< never touched */
  uint32_t captureMark;  /**< written 3 by a capture */
} Orlo_Frame;

/** Completion callback of a queued job (Orlo_QueueFrame(), Orlo_QueueSettings()).
 *
 * Called once per job that ran, on the camera's worker thread, in queue
 * order, with no module lock held: userPtr and userData as the host queued
 * them, result the job's ::Orlo_Result (also in Orlo_Frame::result for a
 * frame job), flags 1 (the job has run; the callbackFlags given when
 * queueing are not passed on). Jobs refused when queued, or discarded by
 * Orlo_Abort() or a trigger-mode change, get no callback.
 *
 * For its own camera a callback may queue further frames or settings (the
 * same worker runs them), call Orlo_Trigger(), read blobs and information,
 * and call Orlo_Abort() (which discards the rest of the queue and returns at
 * once; the worker ends when the callback returns). Orlo_GrabFrame(),
 * Orlo_SendSettingsToCam(), Orlo_AutoExpose() and Orlo_WhiteBalance() answer
 * Orlo_ErrBusy there, because the callback's own job still counts as
 * running. It must not call Orlo_CloseCamera() for its camera, nor
 * Orlo_ListCameras() or Orlo_ReleaseDriver(). A callback that blocks holds up
 * every later job of its camera. */
typedef void(ORLO_CALL *Orlo_JobCallback)(void *userPtr, uint32_t userData, Orlo_Result result, uint32_t flags);

/** Compile-time check of the fixed layouts (nothing where the language has none). */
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

/** Not supported by this module: returns Orlo_ErrNotSupported and changes
 * nothing, whatever its arguments. The same holds for the six calls below. */
ORLO_API Orlo_Result ORLO_CALL Orlo_SetFrameBuffers(uint32_t a, uint32_t b, uint32_t c);

/** Not supported: returns Orlo_ErrNotSupported and changes nothing. */
ORLO_API Orlo_Result ORLO_CALL Orlo_RegisterUnpluggedCallback(uint32_t a, uint32_t b, uint32_t c);

/** Not supported: returns Orlo_ErrNotSupported and changes nothing. */
ORLO_API Orlo_Result ORLO_CALL Orlo_Version(uint32_t a, uint32_t b);

/** Not supported: returns Orlo_ErrNotSupported and changes nothing. */
ORLO_API Orlo_Result ORLO_CALL Orlo_TranslateSettings(uint32_t a, uint32_t b);

/** Not supported: returns Orlo_ErrNotSupported and changes nothing. */
ORLO_API Orlo_Result ORLO_CALL Orlo_GrabFrameNow(uint32_t a, uint32_t b);

/** Not supported: returns Orlo_ErrNotSupported and changes nothing. */
ORLO_API Orlo_Result ORLO_CALL Orlo_GrabRawNow(uint32_t a, uint32_t b);

/** Not supported: returns Orlo_ErrNotSupported and changes nothing. */
ORLO_API Orlo_Result ORLO_CALL Orlo_ProcessRaw(uint32_t a, uint32_t b);

/* ------------------------------------------------------------------------ */
/* Driver and camera table                                                  */
/* ------------------------------------------------------------------------ */

/** Does nothing and returns Orlo_Success; hosts that call it before
 * anything else may. The camera table is built by Orlo_ListCameras(). */
ORLO_API Orlo_Result ORLO_CALL Orlo_LoadDriver(void);

/** Frees the camera table with everything in it (cameras are not closed,
 * workers not stopped): call it after closing the cameras, before unloading
 * the module, with no other call running and no queued work. Its result
 * carries no meaning. Afterwards every handle answers Orlo_ErrInvalidHandle
 * until Orlo_ListCameras() builds a new table. */
ORLO_API Orlo_Result ORLO_CALL Orlo_ReleaseDriver(void);

/** The module's version: writes 1, 90 and 4 through major, minor and build
 * and returns Orlo_Success. */
ORLO_API Orlo_Result ORLO_CALL Orlo_LibVersion(uint16_t *major, uint16_t *minor, uint16_t *build);

/** Enumerates the attached cameras through the vendor library and writes one
 * entry per camera into the host's list. This builds the camera table (or
 * keeps it when the same cameras are attached in the same order, or
 * rebuilds it keeping open cameras open with their handles, settings and
 * queues; a camera's cameraNumber may change then). An open camera that was
 * unplugged and plugged back since the last list has lost its handle (the
 * list reads each open camera's model once to tell): it is listed closed,
 * its old handle answers Orlo_ErrInvalidHandle from then on, and it opens
 * again under a new one. No other call may run while it does,
 * and no camera may have queued work.
 *
 * On entry *count is the number of entries list has room for; on success it
 * is the number of cameras, which may exceed the entries written. With no
 * camera attached it returns Orlo_Success with a count of 0 and frees the
 * table.
 * @return Orlo_Success; Orlo_ErrInvalidValue count is null;
 *   Orlo_ErrEnumerationFailed the vendor library cannot be loaded (count 0,
 *   and one line on the debugger output names the file looked for), or it
 *   delivered another number of cameras than it had counted (the previous
 *   table stays);
 *   Orlo_ErrOutOfMemory the table cannot be allocated (the previous stays). */
ORLO_API Orlo_Result ORLO_CALL Orlo_ListCameras(Orlo_CameraListEntry *list, uint32_t *count);

/* ------------------------------------------------------------------------ */
/* Opening, closing, information                                            */
/* ------------------------------------------------------------------------ */

/** Opens camera cameraNumber (1-based, from the last Orlo_ListCameras()),
 * reads its capabilities and ranges, and sends its default settings to it.
 * Writes the camera's handle through handle (0 when the vendor open fails).
 * A camera that is already open is not opened again: the call returns
 * Orlo_Success and writes the handle it has.
 * @return Orlo_Success (also when the default settings could not be sent);
 *   Orlo_ErrBadSettings, Orlo_ErrOpenVendor17, Orlo_ErrOpenVendor18 or
 *   Orlo_ErrOpenFailed the vendor library refused the open (its error 16,
 *   17, 18 or any other; also for a number outside the list, or before any
 *   listing). */
ORLO_API Orlo_Result ORLO_CALL Orlo_OpenCamera(uint32_t cameraNumber, Orlo_Handle *handle);

/** Stops the camera's stream and closes it; the handle names no camera
 * afterwards. Hosts call Orlo_Abort() first when the camera has queued work;
 * a close that finds some stops the worker and discards the queue as
 * Orlo_Abort() does, so that no worker is left behind.
 * A camera that was unplugged under its handle (and perhaps plugged back
 * under a new one) is closed all the same: its handle is dead, and the
 * camera opens again.
 * @return Orlo_Success; Orlo_ErrTimeout the camera is closed, but its job in
 *   flight was given up as Orlo_Abort() gives it up (its frame stays in use
 *   until its callback); Orlo_ErrInvalidHandle no open camera has this
 *   handle, or the vendor library refused the close for another reason (the
 *   camera stays open). */
ORLO_API Orlo_Result ORLO_CALL Orlo_CloseCamera(Orlo_Handle camera);

/** Answers one information key (::OrloInfoKey) for an open camera into *value,
 * from what the module knows (nothing is asked of the camera).
 * @return Orlo_Success (also, with 0, for the keys listed under
 *   ::OrloInfoKey); Orlo_ErrNotSupported an unsupported key (0 written);
 *   Orlo_ErrInvalidHandle no open camera has this handle (nothing written). */
ORLO_API Orlo_Result ORLO_CALL Orlo_GetInfo(Orlo_Handle camera, uint32_t key, uint32_t *value);

/** Writes the camera's serial number as text ("%d\n": decimal, then a line
 * feed) into buffer: at most size characters and no terminating zero; bytes
 * beyond the text keep their contents.
 * @return Orlo_Success; Orlo_ErrInvalidHandle no open camera has this handle
 *   (nothing written). */
ORLO_API Orlo_Result ORLO_CALL Orlo_GetSerialString(Orlo_Handle camera, char *buffer, uint32_t size);

/* ------------------------------------------------------------------------ */
/* Settings blobs and parameters                                            */
/* ------------------------------------------------------------------------ */

/** Copies the camera's default settings into the host's blob (plain form:
 * its first 252 bytes, size word 252; tagged form: its body). The blob then
 * belongs to this camera.
 * @return Orlo_Success; Orlo_ErrInvalidHandle no open camera has this handle
 *   (the blob is not touched). */
ORLO_API Orlo_Result ORLO_CALL Orlo_ReadDefaultSettings(Orlo_Handle camera, Orlo_Settings *settings);

/** Copies the camera's current settings (those last sent, with what the
 * camera reported back) into the host's blob, like Orlo_ReadDefaultSettings().
 * Nothing is asked of the camera.
 * @return Orlo_Success; Orlo_ErrInvalidHandle no open camera has this handle. */
ORLO_API Orlo_Result ORLO_CALL Orlo_ReadSettingsFromCam(Orlo_Handle camera, Orlo_Settings *settings);

/** Reads a parameter of the plain family (::OrloParamNumber) from the blob
 * into *value, in the parameter's unit; the blob and the camera are not
 * changed.
 * @return Orlo_Success; Orlo_ErrNotSupported an unsupported number (0
 *   written), or a parameter that does not apply to the camera (the white
 *   balance gains of a monochrome camera, ParamCaptureMode and
 *   ParamScaleFactor of most models: the stored value is written all the
 *   same); Orlo_ErrBadSettings the blob's size word is below 252;
 *   Orlo_ErrInvalidHandle the blob's camera is not open. */
ORLO_API Orlo_Result ORLO_CALL Orlo_GetParam(Orlo_Settings *settings, OrloParam param, uint32_t *value);

/** Reads a parameter of the signed family (::OrloParamS32Number) from the
 * blob; the blob's camera need not be open.
 * @return Orlo_Success; Orlo_ErrNotSupported an unsupported number (0
 *   written); Orlo_ErrBadSettings the blob's size word is below 252. */
ORLO_API Orlo_Result ORLO_CALL Orlo_GetParamS32(Orlo_Settings *settings, OrloParamS32 param, int32_t *value);

/** Reads a parameter of the 64-bit family (::OrloParam64Number) from the
 * blob; the blob's camera need not be open.
 * @return Orlo_Success; Orlo_ErrNotSupported an unsupported number (0
 *   written); Orlo_ErrBadSettings the blob's size word is below 252. */
ORLO_API Orlo_Result ORLO_CALL Orlo_GetParam64(Orlo_Settings *settings, OrloParam64 param, uint64_t *value);

/** Changes a parameter of the plain family (::OrloParamNumber) in the blob,
 * keeping the fields that depend on it consistent (binning realigns the
 * region; capture mode 2 selects the 3-byte colour output).
 * Only the blob changes (in the tagged form its body); the camera gets the
 * value with the next Orlo_SendSettingsToCam() or Orlo_QueueSettings().
 * Values are clamped, aligned or replaced by the camera model's limits
 * rather than refused: read the parameter back for the value stored.
 * @return Orlo_Success; Orlo_ErrNotSupported an unsupported number, a
 *   refused value (ParamTriggerMode other than 0 and 5, or 5 on a camera
 *   without the software trigger; ParamCameraFormat above 5), or a parameter
 *   that does not apply to the camera (the gains on a monochrome camera are
 *   stored all the same); Orlo_ErrBadSettings the size word is below 252;
 *   Orlo_ErrInvalidHandle the blob's camera is not open. */
ORLO_API Orlo_Result ORLO_CALL Orlo_SetParam(Orlo_Settings *settings, OrloParam param, uint32_t value);

/** Changes a parameter of the signed family in the blob.
 * Only the blob changes (in the tagged form its body); the camera gets the
 * value with the next Orlo_SendSettingsToCam() or Orlo_QueueSettings().
 * Values are clamped, aligned or replaced by the camera model's limits
 * rather than refused: read the parameter back for the value stored.
 * @return Orlo_Success; Orlo_ErrNotSupported an unsupported number;
 *   Orlo_ErrBadSettings the size word is below 252; Orlo_ErrInvalidHandle
 *   the blob's camera is not open. */
ORLO_API Orlo_Result ORLO_CALL Orlo_SetParamS32(Orlo_Settings *settings, OrloParamS32 param, int32_t value);

/** Changes a parameter of the 64-bit family in the blob.
 * Only the blob changes (in the tagged form its body); the camera gets the
 * value with the next Orlo_SendSettingsToCam() or Orlo_QueueSettings().
 * Values are clamped, aligned or replaced by the camera model's limits
 * rather than refused: read the parameter back for the value stored.
 * @return Orlo_Success; Orlo_ErrNotSupported an unsupported number;
 *   Orlo_ErrBadSettings the size word is below 252; Orlo_ErrInvalidHandle
 *   the blob's camera is not open. */
ORLO_API Orlo_Result ORLO_CALL Orlo_SetParam64(Orlo_Settings *settings, OrloParam64 param, uint64_t value);

/** The smallest value of a plain-family parameter for the blob's camera:
 * the camera's range as reported at open (region limits in sensor pixels;
 * the setters may apply tighter per-model limits). Only the blob's camera
 * matters, not its values.
 * @return Orlo_Success; Orlo_ErrNotSupported an unsupported number (or a
 *   parameter that does not apply, value written); Orlo_ErrBadSettings the
 *   size word is below 252; Orlo_ErrInvalidHandle the blob's camera is not
 *   open. */
ORLO_API Orlo_Result ORLO_CALL Orlo_GetParamMin(Orlo_Settings *settings, OrloParam param, uint32_t *value);

/** The largest value of a plain-family parameter for the blob's camera:
 * the camera's range as reported at open (region limits in sensor pixels;
 * the setters may apply tighter per-model limits). Only the blob's camera
 * matters, not its values.
 * @return Orlo_Success; Orlo_ErrNotSupported an unsupported number (or a
 *   parameter that does not apply, value written); Orlo_ErrBadSettings the
 *   size word is below 252; Orlo_ErrInvalidHandle the blob's camera is not
 *   open. */
ORLO_API Orlo_Result ORLO_CALL Orlo_GetParamMax(Orlo_Settings *settings, OrloParam param, uint32_t *value);

/** The smallest value of a signed-family parameter for the blob's camera;
 * results as Orlo_GetParamMin(). */
ORLO_API Orlo_Result ORLO_CALL Orlo_GetParamS32Min(Orlo_Settings *settings, OrloParamS32 param, int32_t *value);

/** The largest value of a signed-family parameter for the blob's camera;
 * results as Orlo_GetParamMin(). */
ORLO_API Orlo_Result ORLO_CALL Orlo_GetParamS32Max(Orlo_Settings *settings, OrloParamS32 param, int32_t *value);

/** The smallest value of a 64-bit-family parameter for the blob's camera;
 * results as Orlo_GetParamMin(). */
ORLO_API Orlo_Result ORLO_CALL Orlo_GetParam64Min(Orlo_Settings *settings, OrloParam64 param, uint64_t *value);

/** The largest value of a 64-bit-family parameter for the blob's camera;
 * results as Orlo_GetParamMin(). */
ORLO_API Orlo_Result ORLO_CALL Orlo_GetParam64Max(Orlo_Settings *settings, OrloParam64 param, uint64_t *value);

/** The list of legal values of a parameter whose values are a short list
 * (binning, trigger mode, formats, ...), in the module's order. On entry
 * *count is the capacity of values; on return the number written (at most
 * the list's length; a smaller capacity gives the list's first entries).
 * Checks in this order: size word, camera, count.
 * @return Orlo_Success; Orlo_ErrNotSupported the parameter has no list for
 *   this camera (nothing written, *count 0 or unchanged);
 *   Orlo_ErrInvalidValue count is null; Orlo_ErrBadSettings the size word
 *   is below 252; Orlo_ErrInvalidHandle the blob's camera is not open. */
ORLO_API Orlo_Result ORLO_CALL Orlo_GetParamSparseTable(Orlo_Settings *settings, OrloParam param, uint32_t *values,
                                                        int32_t *count);

/** The signed family has no value lists: always Orlo_ErrNotSupported,
 * nothing examined or written. */
ORLO_API Orlo_Result ORLO_CALL Orlo_GetParamSparseTableS32(Orlo_Settings *settings, OrloParamS32 param,
                                                           uint32_t *values, int32_t *count);

/** The 64-bit family has no value lists: always Orlo_ErrNotSupported,
 * nothing examined or written. */
ORLO_API Orlo_Result ORLO_CALL Orlo_GetParamSparseTable64(Orlo_Settings *settings, OrloParam64 param, uint32_t *values,
                                                          int32_t *count);

/** Whether a plain-family parameter's legal values are a list
 * (Orlo_GetParamSparseTable()).
 * @return 0 for yes, 1 (Orlo_ErrNotSupported) for no; Orlo_ErrBadSettings
 *   the size word is below 252; Orlo_ErrInvalidHandle the blob's camera is
 *   not open. */
ORLO_API Orlo_Result ORLO_CALL Orlo_IsSparseTable(Orlo_Settings *settings, OrloParam param);

/** Whether a signed-family parameter has a value list: always no.
 * @return 0 for yes, 1 (Orlo_ErrNotSupported) for no; Orlo_ErrBadSettings
 *   the size word is below 252; Orlo_ErrInvalidHandle the blob's camera is
 *   not open. */
ORLO_API Orlo_Result ORLO_CALL Orlo_IsSparseTableS32(Orlo_Settings *settings, OrloParamS32 param);

/** Whether a 64-bit-family parameter has a value list: always no.
 * @return 0 for yes, 1 (Orlo_ErrNotSupported) for no; Orlo_ErrBadSettings
 *   the size word is below 252; Orlo_ErrInvalidHandle the blob's camera is
 *   not open. */
ORLO_API Orlo_Result ORLO_CALL Orlo_IsSparseTable64(Orlo_Settings *settings, OrloParam64 param);

/** Whether a plain-family parameter's legal values are a range (from
 * Orlo_GetParamMin() to Orlo_GetParamMax()): the exposure, the region, vendor
 * property 40 and, on colour cameras, the white-balance gains.
 * @return 0 for yes, 1 (Orlo_ErrNotSupported) for no; Orlo_ErrBadSettings
 *   the size word is below 252; Orlo_ErrInvalidHandle the blob's camera is
 *   not open. */
ORLO_API Orlo_Result ORLO_CALL Orlo_IsRangeTable(Orlo_Settings *settings, OrloParam param);

/** Whether a signed-family parameter's values are a range: yes for 0.
 * @return 0 for yes, 1 (Orlo_ErrNotSupported) for no; Orlo_ErrBadSettings
 *   the size word is below 252; Orlo_ErrInvalidHandle the blob's camera is
 *   not open. */
ORLO_API Orlo_Result ORLO_CALL Orlo_IsRangeTableS32(Orlo_Settings *settings, OrloParamS32 param);

/** Whether a 64-bit-family parameter's values are a range: yes for 0.
 * @return 0 for yes, 1 (Orlo_ErrNotSupported) for no; Orlo_ErrBadSettings
 *   the size word is below 252; Orlo_ErrInvalidHandle the blob's camera is
 *   not open. */
ORLO_API Orlo_Result ORLO_CALL Orlo_IsRangeTable64(Orlo_Settings *settings, OrloParam64 param);

/** Whether the camera supports a plain-family parameter.
 * @return 0 for yes, 1 (Orlo_ErrNotSupported) for no (also for a handle that
 *   names no open camera, where the answer depends on the camera). */
ORLO_API Orlo_Result ORLO_CALL Orlo_IsParamSupported(Orlo_Handle camera, OrloParam param);

/** Whether a signed-family parameter is supported: 0 (yes) for number 0, 1
 * for any other; the handle is not looked up. */
ORLO_API Orlo_Result ORLO_CALL Orlo_IsParamS32Supported(Orlo_Handle camera, OrloParamS32 param);

/** Whether a 64-bit-family parameter is supported: 0 (yes) for number 0, 1
 * for any other; the handle is not looked up. */
ORLO_API Orlo_Result ORLO_CALL Orlo_IsParam64Supported(Orlo_Handle camera, OrloParam64 param);

/** Gives the blob's settings to the camera: the frame format when the region,
 * binning or sample depth changed (with the stream stopped and restarted
 * around it), then every property. On success they become the camera's
 * current settings, and the blob receives what the camera reported back (in
 * the tagged form, its body). A change of trigger mode first stops the
 * camera's worker and discards its queued jobs without their callbacks.
 * Serialised with the camera's queueing calls; the blob's size word is not
 * examined.
 * @return Orlo_Success; Orlo_ErrBadSettings the blob belongs to another
 *   camera, or a vendor call failed (the current settings may be partly
 *   changed); Orlo_ErrInvalidHandle no open camera has this handle;
 *   Orlo_ErrBusy the camera has queued work or a job still running. */
ORLO_API Orlo_Result ORLO_CALL Orlo_SendSettingsToCam(Orlo_Handle camera, Orlo_Settings *settings);

/** Whether the camera can take settings: the blob is not examined.
 * @return Orlo_Success; Orlo_ErrInvalidHandle no open camera has this handle. */
ORLO_API Orlo_Result ORLO_CALL Orlo_PreflightSettings(Orlo_Handle camera, Orlo_Settings *settings);

/* ------------------------------------------------------------------------ */
/* Acquisition                                                              */
/* ------------------------------------------------------------------------ */

/** Starts the camera's stream (enable non-zero) with its settling sequence:
 * the frame format sent again, 100 ms of settling, two frames read and
 * dropped. A camera in software-trigger mode enters its triggered stream.
 * It never stops a stream (enable 0, or a camera already streaming: nothing
 * happens); Orlo_CloseCamera() does, and a grab stops a stream it started.
 * Queued frames need a running stream.
 * @return Orlo_Success; Orlo_ErrStreamFailed the stream could not be
 *   started; Orlo_ErrBadSettings the exposure could not be set back after
 *   the start; Orlo_ErrInvalidHandle no open camera has this handle. */
ORLO_API Orlo_Result ORLO_CALL Orlo_SetStreaming(Orlo_Handle camera, uint32_t enable);

/** Captures one frame synchronously into the host's frame (buffer and
 * bufferSize set by the host, see ORLO_FRAME_BUFFER_SIZE()), converting it
 * when ParamConvert is set, and fills the descriptor. On an idle camera it
 * starts the stream for this frame and stops it again; a streaming camera
 * keeps streaming.
 * @return Orlo_Success; Orlo_ErrFrameFailed the conversion failed (the
 *   descriptor is filled, its result is 26); Orlo_ErrBufferTooSmall
 *   bufferSize is below the image; Orlo_ErrOutOfMemory the working buffer
 *   of a conversion by the vendor library (output formats 2, 3, 8, 10, 11,
 *   12; the other formats are captured straight into the host's buffer)
 *   cannot be allocated; Orlo_ErrTimeout the capture failed;
 *   Orlo_ErrStreamFailed or Orlo_ErrBadSettings the stream could not be
 *   started (as Orlo_SetStreaming()); Orlo_ErrInvalidState capture mode 2
 *   with the software trigger; Orlo_ErrBusy the camera has queued work or a
 *   job running; Orlo_ErrInvalidHandle a null frame or no open camera. After
 *   a failure other than Orlo_ErrFrameFailed the descriptor is untouched. */
ORLO_API Orlo_Result ORLO_CALL Orlo_GrabFrame(Orlo_Handle camera, Orlo_Frame *frame);

/** Queues a frame capture for the camera's worker thread and returns at once.
 * The worker (started when needed, one per camera) runs the camera's jobs in
 * queue order; in software-trigger mode each frame waits for an
 * Orlo_Trigger(). When the frame is captured (as Orlo_GrabFrame() would, into
 * frame and its buffer) callback, if not null, receives (userPtr, userData,
 * result, 1); see ::Orlo_JobCallback. The frame and its buffer must stay
 * valid and untouched until then, or until Orlo_Abort() returned. At most
 * 100 jobs are pending per camera. callbackFlags is kept with the job and
 * not otherwise used.
 * @return Orlo_Success (the job's own result reaches the callback);
 *   Orlo_ErrNotStreaming the camera is not streaming
 *   (Orlo_SetStreaming()); Orlo_ErrQueueFull 100 jobs are pending;
 *   Orlo_ErrBufferTooSmall bufferSize is below the image (a first screen; the
 *   capture tests it exactly and may complete with 18); Orlo_ErrBadSettings
 *   a null frame or buffer; Orlo_ErrOutOfMemory the job cannot be
 *   allocated; Orlo_ErrTimeout the camera's queue could not be taken within
 *   5 s; Orlo_ErrInvalidHandle no open camera has this handle. A refused
 *   job gets no callback. */
ORLO_API Orlo_Result ORLO_CALL Orlo_QueueFrame(Orlo_Handle camera, Orlo_Frame *frame, Orlo_JobCallback callback,
                                               uint32_t callbackFlags, void *userPtr, uint32_t userData);

/** Queues a settings blob for the camera's worker thread: it is applied (as
 * Orlo_SendSettingsToCam() would, without the trigger-mode handling) before
 * every frame queued after it, and becomes the camera's current settings on
 * success; a tagged blob's body is not written back. callback as for
 * Orlo_QueueFrame(); the blob must stay valid until it has run.
 * @return Orlo_Success; Orlo_ErrBadSettings a null blob or a size word
 *   below 252; Orlo_ErrNotStreaming, Orlo_ErrQueueFull,
 *   Orlo_ErrOutOfMemory, Orlo_ErrTimeout, Orlo_ErrInvalidHandle as for
 *   Orlo_QueueFrame(). */
ORLO_API Orlo_Result ORLO_CALL Orlo_QueueSettings(Orlo_Handle camera, Orlo_Settings *settings,
                                                  Orlo_JobCallback callback, uint32_t callbackFlags, void *userPtr,
                                                  uint32_t userData);

/** Releases one software-triggered frame job of a streaming camera in
 * software-trigger mode (ParamTriggerMode 5). A trigger given while no frame
 * waits is kept (one at most) for the next frame. Takes no lock; may be
 * called from any thread, a callback included.
 * @return Orlo_Success; Orlo_ErrInvalidState the camera is not in
 *   software-trigger mode or not streaming; Orlo_ErrInvalidHandle no open
 *   camera has this handle. */
ORLO_API Orlo_Result ORLO_CALL Orlo_Trigger(Orlo_Handle camera);

/** Stops the camera's worker and discards its queued jobs without their
 * callbacks (a frame waiting for its trigger ends with result 26 in its
 * descriptor). Once it returns no callback of a job queued before it
 * follows and the host may free their frames and blobs; the stream keeps
 * running and new jobs may be queued. A job being captured when the stop
 * comes is finished first. One whose capture has not returned within 10 s is
 * given up: the abort returns Orlo_ErrTimeout, and that job's frame (or blob)
 * stays in use until its callback, which comes, with Orlo_ErrFrameFailed,
 * when the capture returns; only then may the host free it. From a callback
 * of the same camera it returns at once and the worker ends after the
 * callback.
 * @return Orlo_Success (also with no queued work); Orlo_ErrTimeout the job in
 *   flight was given up (above); Orlo_ErrInvalidHandle no open camera has
 *   this handle. */
ORLO_API Orlo_Result ORLO_CALL Orlo_Abort(Orlo_Handle camera);

/* ------------------------------------------------------------------------ */
/* Image assistance                                                         */
/* ------------------------------------------------------------------------ */

/** Converts a raw colour-filter frame into a colour image afterwards, with
 * the vendor library's conversion. source holds a frame of format 4 (8-bit)
 * or 5 (16-bit samples) as a capture delivered it: width, height, bits
 * significant bits, camera the handle of the camera that took it (still
 * open). The host sets destination's buffer, bufferSize, format (8: BGR8,
 * 3 bytes per pixel; 10: RGB16, three 16-bit samples; 11: BGRa8, 4 bytes;
 * 12: RGB8, 3 bytes, vendor-finished; see ::OrloImageFormat), width and height (those of the source); only the
 * destination's buffer and bits are written. The first argument is ignored.
 * @return Orlo_Success; Orlo_ErrInvalidValue source or destination is null;
 *   Orlo_ErrNotSupported the source format is not 4 or 5, or the
 *   destination format not 8, 10, 11 or 12 (nothing converted);
 *   Orlo_ErrInvalidHandle the source's camera is not open;
 *   Orlo_ErrBufferTooSmall the destination's bufferSize is below width x
 *   height x its bytes per pixel, the source's below width x height x its
 *   bytes per sample, or a buffer is null (nothing written);
 *   Orlo_ErrOutOfMemory the working copy of the 16-bit output cannot be
 *   allocated; any other value is the vendor library's error number of a
 *   failed conversion (destination bits unchanged). */
ORLO_API Orlo_Result ORLO_CALL Orlo_BayerToRgb(uint32_t ignored, Orlo_Frame *source, Orlo_Frame *destination);

/** One-shot auto-exposure of the blob's camera over a region in sensor
 * pixels, in the coordinates of the record's region of interest (all four
 * 0: the whole region of interest; otherwise rounded down to multiples of
 * 8 and clipped to the region of interest, at least 8 pixels each way).
 * The camera must be idle, without queued work: the call starts the stream
 * for the measurement and stops it again, and a queueing call made
 * meanwhile waits for the measurement to end. On success the exposure
 * the camera settled on (read back as ParamExposure, in microseconds, or
 * Param64Exposure, in nanoseconds) is written into the blob and the camera's current
 * settings, to be sent by the next settings send; the blob's other
 * settings are not sent.
 * @return Orlo_Success; Orlo_ErrFrameFailed the camera could not measure:
 *   after a failed one-shot run nothing changes, after a failed read-back
 *   the values that were read are kept in the blob and the current settings
 *   (the camera settled on them) and the others stay; Orlo_ErrBadSettings a null blob, a tagged
 *   blob without a body, or a size word below 252; Orlo_ErrInvalidState the
 *   blob's camera is not open, or the blob or the camera says it streams;
 *   Orlo_ErrBusy the camera has queued work or a job still running;
 *   Orlo_ErrStreamFailed the stream could not be started. */
ORLO_API Orlo_Result ORLO_CALL Orlo_AutoExpose(Orlo_Settings *settings, uint32_t x, uint32_t y, uint32_t width,
                                               uint32_t height);

/** One-shot white balance of the blob's camera over a region in sensor
 * pixels, in the coordinates of the record's region of interest (all four
 * 0: the whole region of interest; otherwise rounded down to multiples of
 * 8 and clipped to the region of interest, at least 8 pixels each way).
 * The camera must be idle, without queued work: the call starts the stream
 * for the measurement and stops it again, and a queueing call made
 * meanwhile waits for the measurement to end. On success the four white-balance gains
 * the camera settled on are written into the blob and the camera's current
 * settings, to be sent by the next settings send; the blob's other
 * settings are not sent.
 * @return Orlo_Success; Orlo_ErrFrameFailed the camera could not measure:
 *   after a failed one-shot run nothing changes, after a failed read-back
 *   the values that were read are kept in the blob and the current settings
 *   (the camera settled on them) and the others stay; Orlo_ErrBadSettings a null blob, a tagged
 *   blob without a body, or a size word below 252; Orlo_ErrInvalidState the
 *   blob's camera is not open, or the blob or the camera says it streams;
 *   Orlo_ErrBusy the camera has queued work or a job still running;
 *   Orlo_ErrStreamFailed the stream could not be started. */
ORLO_API Orlo_Result ORLO_CALL Orlo_WhiteBalance(Orlo_Settings *settings, uint32_t x, uint32_t y, uint32_t width,
                                                 uint32_t height);

#ifdef __cplusplus
}
#endif

#endif /* ORLO_H */
