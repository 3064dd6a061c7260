// vendor.h: the vendor camera library as one table of typed operations, bound
// by ordinal on first use. Callers never see the loader; a test may replace
// single entries of the table.
#pragma once

#include <cstdint>

#include "settings/settings_record.h"

#if defined(_WIN32)
#define VENDOR_CALL __stdcall
#else
#define VENDOR_CALL
#endif

namespace orlo {

using VendorHandle = uint32_t;  // 0 names no camera

// The vendor's enumeration record: six words; word 4 the serial number, word 5
// the model number.
struct EnumRecord {
  uint32_t word[6];
};
static_assert(sizeof(EnumRecord) == 24);

// The two-word conversion record handed to the conversion ordinals.
struct ConversionRecord {
  uint32_t prop64;
  uint32_t prop65;
};

// Every operation returns non-zero for success and 0 for failure unless noted;
// after a failure the caller asks lastError (ordinal 192).
struct VendorApi {
  uint32_t(VENDOR_CALL *countCameras)();                                     // 206: the count
  uint32_t(VENDOR_CALL *enumerate)(EnumRecord *out, uint32_t count);         // 181: records written
  VendorHandle(VENDOR_CALL *open)(uint32_t cameraNumber);                    // 150: 0 on failure
  uint32_t(VENDOR_CALL *close)(VendorHandle camera);                         // 149
  uint32_t(VENDOR_CALL *readModel)(VendorHandle camera, uint32_t *model);    // 186
  uint32_t(VENDOR_CALL *readFrameFormat)(VendorHandle camera, FrameFormat *out, float *rate);      // 189
  uint32_t(VENDOR_CALL *writeFrameFormat)(VendorHandle camera, const FrameFormat *fmt, float rate); // 255
  uint32_t(VENDOR_CALL *listRates)(VendorHandle camera, uint32_t capacity, float *rates);  // 180: count
  uint32_t(VENDOR_CALL *readProperty)(VendorHandle camera, uint32_t prop, float *value, uint32_t *flags);  // 194
  uint32_t(VENDOR_CALL *readPropertyRange)(VendorHandle camera, uint32_t prop, float *min, float *max,
                                           float *def, uint32_t *flags);  // 229
  uint32_t(VENDOR_CALL *writeProperty)(VendorHandle camera, uint32_t prop, float value, uint32_t flags);  // 256
  uint32_t(VENDOR_CALL *readBitsPerSample)(VendorHandle camera, uint32_t *bits);  // 198
  uint32_t(VENDOR_CALL *setVideoStream)(VendorHandle camera, uint32_t on, uint32_t reserved);  // 271
  uint32_t(VENDOR_CALL *startTriggeredStream)(VendorHandle camera, CaptureRequest *request);  // 178
  uint32_t(VENDOR_CALL *stopTriggeredStream)(VendorHandle camera);                           // 173
  uint32_t(VENDOR_CALL *readFrames)(VendorHandle camera, uint32_t count, void *buffer);      // 277
  uint32_t(VENDOR_CALL *takeTriggeredFrame)(VendorHandle camera, void *buffer);              // 273
  uint32_t(VENDOR_CALL *captureScaled)(VendorHandle camera, const FrameFormat *fmt, void *buffer,
                                       uint32_t factor);  // 147
  // 158 to format 3, 160 to 2, 162 to 8 (and 12), 164 to 11, 166 to 10.
  using ConvertFn = uint32_t(VENDOR_CALL *)(VendorHandle camera, void *dst, const void *src, uint32_t width,
                                            uint32_t height, uint32_t pixelDepth, const ConversionRecord *conv);
  ConvertFn convertTo3;   // 158
  ConvertFn convertTo2;   // 160
  ConvertFn convertTo8;   // 162
  ConvertFn convertTo11;  // 164
  ConvertFn convertTo10;  // 166
  uint32_t(VENDOR_CALL *finishFormat12)(void *buffer, uint32_t width, uint32_t height);  // 157
  uint32_t(VENDOR_CALL *oneShotExposure)(VendorHandle camera, uint32_t target, uint32_t x, uint32_t y,
                                         uint32_t width, uint32_t height);  // 207
  uint32_t(VENDOR_CALL *oneShotWhiteBalance)(VendorHandle camera, uint32_t x, uint32_t y, uint32_t width,
                                             uint32_t height);  // 210
  uint32_t(VENDOR_CALL *lastError)();  // 192: error number
};

// The bound table. The first call loads the library (once, thread-safely) and
// resolves every ordinal; a missing library or ordinal leaves an entry that
// fails (result 0, last error 0) and writes one line to the debugger output.
VendorApi &Vendor();

// Binds a table from the named library file; used by Vendor() with the
// platform's library name, and by tests with other files. Returns false when
// the library cannot be loaded (every entry then fails).
bool BindVendorLibrary(const char *fileName, VendorApi &table);

// The platform's file name of the vendor library.
const char *VendorLibraryName();

}  // namespace orlo
