// sim_ordinals.h: the ordinals of the simulated library as one table of typed
// function pointers, bound through vendorcam_sim_ordinal, for tests and tools
// that call the ordinals directly (on win32 they are exported by number only).
#pragma once

#include <cstdint>

#include "sim_abi.h"
#include "vendorcam_sim.h"

namespace simcam {

struct Ordinals {
  using ConvertFn = uint32_t(VC_CALL *)(uint32_t, void *, const void *, uint32_t, uint32_t, uint32_t,
                                        const WireConversion *);
  uint32_t(VC_CALL *countCameras)();                                                    // 206
  uint32_t(VC_CALL *enumerate)(WireEnumRecord *, uint32_t);                             // 181
  uint32_t(VC_CALL *open)(uint32_t);                                                    // 150
  uint32_t(VC_CALL *close)(uint32_t);                                                   // 149
  uint32_t(VC_CALL *readModel)(uint32_t, uint32_t *);                                   // 186
  uint32_t(VC_CALL *readFormat)(uint32_t, WireFormat *, float *);                       // 189
  uint32_t(VC_CALL *writeFormat)(uint32_t, const WireFormat *, float);                  // 255
  uint32_t(VC_CALL *listRates)(uint32_t, uint32_t, float *);                            // 180
  uint32_t(VC_CALL *readProperty)(uint32_t, uint32_t, float *, uint32_t *);             // 194
  uint32_t(VC_CALL *readRange)(uint32_t, uint32_t, float *, float *, float *, uint32_t *);  // 229
  uint32_t(VC_CALL *writeProperty)(uint32_t, uint32_t, float, uint32_t);                // 256
  uint32_t(VC_CALL *readBits)(uint32_t, uint32_t *);                                    // 198
  uint32_t(VC_CALL *videoStream)(uint32_t, uint32_t, uint32_t);                         // 271
  uint32_t(VC_CALL *startTriggered)(uint32_t, WireRequest *);                           // 178
  uint32_t(VC_CALL *stopTriggered)(uint32_t);                                           // 173
  uint32_t(VC_CALL *readFrames)(uint32_t, uint32_t, void *);                            // 277
  uint32_t(VC_CALL *takeTriggered)(uint32_t, void *);                                   // 273
  uint32_t(VC_CALL *captureScaled)(uint32_t, const WireFormat *, void *, uint32_t);     // 147
  ConvertFn convertTo3;                                                                 // 158
  ConvertFn convertTo2;                                                                 // 160
  ConvertFn convertTo8;                                                                 // 162
  ConvertFn convertTo11;                                                                // 164
  ConvertFn convertTo10;                                                                // 166
  uint32_t(VC_CALL *finishFormat12)(void *, uint32_t, uint32_t);                        // 157
  uint32_t(VC_CALL *oneShotExposure)(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);  // 207
  uint32_t(VC_CALL *oneShotWhiteBalance)(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);        // 210
  uint32_t(VC_CALL *lastError)();                                                       // 192
};

template <typename Fn>
inline void BindOne(Fn &slot, uint32_t ordinal) {
  slot = reinterpret_cast<Fn>(vendorcam_sim_ordinal(ordinal));
}

inline Ordinals BindOrdinals() {
  Ordinals o{};
  BindOne(o.countCameras, 206), BindOne(o.enumerate, 181), BindOne(o.open, 150), BindOne(o.close, 149);
  BindOne(o.readModel, 186), BindOne(o.readFormat, 189), BindOne(o.writeFormat, 255);
  BindOne(o.listRates, 180), BindOne(o.readProperty, 194), BindOne(o.readRange, 229);
  BindOne(o.writeProperty, 256), BindOne(o.readBits, 198), BindOne(o.videoStream, 271);
  BindOne(o.startTriggered, 178), BindOne(o.stopTriggered, 173), BindOne(o.readFrames, 277);
  BindOne(o.takeTriggered, 273), BindOne(o.captureScaled, 147), BindOne(o.convertTo3, 158);
  BindOne(o.convertTo2, 160), BindOne(o.convertTo8, 162), BindOne(o.convertTo11, 164);
  BindOne(o.convertTo10, 166), BindOne(o.finishFormat12, 157), BindOne(o.oneShotExposure, 207);
  BindOne(o.oneShotWhiteBalance, 210), BindOne(o.lastError, 192);
  return o;
}

}  // namespace simcam
