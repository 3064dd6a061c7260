// sim_ordinals.h: the ordinals of the simulated library as one table of typed
// function pointers, bound through vendorcam_sim_ordinal, for tests and tools
// that call the ordinals directly (on win32 they are exported by number only).
#pragma once

#include <cstdint>

#include "sim_abi.h"
#include "vendorcam_sim.h"

namespace simcam {

#define VC_ENUM_RECORD WireEnumRecord
#define VC_FRAME_FORMAT WireFormat
#define VC_CAPTURE_REQUEST WireRequest
#define VC_CONVERSION WireConversion

// One typed field per ordinal, named as in the module's own table.
struct Ordinals {
#define SIMCAM_ORDINAL_FIELD(ordinal, member, name, Return, parameters) Return(VC_CALL *member) parameters;
  VENDORCAM_ORDINALS(SIMCAM_ORDINAL_FIELD)
#undef SIMCAM_ORDINAL_FIELD
  using ConvertFn = decltype(convertTo8);
};

#undef VC_ENUM_RECORD
#undef VC_FRAME_FORMAT
#undef VC_CAPTURE_REQUEST
#undef VC_CONVERSION

template <typename Fn>
inline void BindOne(Fn &slot, uint32_t ordinal) {
  slot = reinterpret_cast<Fn>(vendorcam_sim_ordinal(ordinal));
}

inline Ordinals BindOrdinals() {
  Ordinals o{};
#define SIMCAM_BIND_ORDINAL(ordinal, member, name, Return, parameters) BindOne(o.member, ordinal);
  VENDORCAM_ORDINALS(SIMCAM_BIND_ORDINAL)
#undef SIMCAM_BIND_ORDINAL
  return o;
}

}  // namespace simcam
