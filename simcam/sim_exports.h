// sim_exports.h: declarations of the ordinal functions, for the library's own
// table of their addresses (vendorcam_sim_ordinal). Callers outside the
// library bind them by number instead.
#pragma once

#include <cstdint>

#include "sim_abi.h"

using simcam::WireConversion;
using simcam::WireEnumRecord;
using simcam::WireFormat;
using simcam::WireRequest;

#define VC_ENUM_RECORD WireEnumRecord
#define VC_FRAME_FORMAT WireFormat
#define VC_CAPTURE_REQUEST WireRequest
#define VC_CONVERSION WireConversion
#define SIMCAM_DECLARE_ORDINAL(ordinal, member, name, Return, parameters) \
  VC_API Return VC_CALL vendorcam_##ordinal parameters;
VENDORCAM_ORDINALS(SIMCAM_DECLARE_ORDINAL)
#undef SIMCAM_DECLARE_ORDINAL
