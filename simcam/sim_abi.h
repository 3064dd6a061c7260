// sim_abi.h: the fixed wire records of the vendor camera interface, the
// export macros of the ordinals and the error numbers this library reports.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/vendorcam_interface.h"

// Ordinal n is the C symbol vendorcam_<n>. On win32 the ordinals are __stdcall
// and exported by ordinal only (vendorcam.def); natively they use the default
// C convention and are the only visible symbols besides the control interface.
#define VC_CALL VENDORCAM_CALL
#if defined(_WIN32)
#define VC_API extern "C"
#else
#define VC_API extern "C" __attribute__((visibility("default")))
#endif

namespace simcam {

// The 28-byte frame-format block exchanged by ordinals 189, 255 and 147.
using WireFormat = vc_frame_format;
static_assert(sizeof(WireFormat) == 28);
static_assert(offsetof(WireFormat, binX) == 20);

// The 92-byte capture request handed to ordinal 178.
struct WireRequest {
  float exposure;
  float prop40;
  float gain41;
  float gain42;
  float gain43;
  float gain44;
  uint32_t option[3];
  float timeout;
  WireFormat format;
  uint32_t reserved[6];
};
static_assert(sizeof(WireRequest) == 92);
static_assert(offsetof(WireRequest, format) == 40);

struct WireEnumRecord {
  uint32_t word[6];  // 0: enumeration word 0; 4: serial number; 5: model
};
static_assert(sizeof(WireEnumRecord) == 24);

struct WireConversion {
  uint32_t prop64;
  uint32_t prop65;
};

// Error numbers reported by ordinal 192. The module maps 16, 17 and 18 from a
// failed open and tolerates 25 on optional properties.
enum Error : uint32_t {
  kErrNone = 0,
  kErrCameraRemoved = VENDORCAM_ERROR_CAMERA_REMOVED,  // the handle's camera was detached (hot plug)
  kErrAlreadyOpen = 17,                                // open of a camera that is open under another handle
  kErrNoSuchCamera = 18,                               // open with a number outside 1..count
  kErrBadHandle = 20,                                  // a handle that names no open camera
  kErrBadArgument = 21,                                // null pointer, invalid frame format, bad size or code
  kErrStreamState = 22,                                // the call needs another stream state
  kErrOutOfMemory = 23,                                // the library could not allocate a work buffer
  kErrNoProperty = VENDORCAM_ERROR_NO_PROPERTY,        // the camera lacks the property
  kErrReadOnly = 26,                                   // a write to a read-only property (80, 81, 82)
};

}  // namespace simcam
