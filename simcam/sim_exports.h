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

VC_API uint32_t VC_CALL vendorcam_206();
VC_API uint32_t VC_CALL vendorcam_181(WireEnumRecord *out, uint32_t count);
VC_API uint32_t VC_CALL vendorcam_150(uint32_t cameraNumber);
VC_API uint32_t VC_CALL vendorcam_149(uint32_t handle);
VC_API uint32_t VC_CALL vendorcam_186(uint32_t handle, uint32_t *model);
VC_API uint32_t VC_CALL vendorcam_189(uint32_t handle, WireFormat *out, float *rate);
VC_API uint32_t VC_CALL vendorcam_255(uint32_t handle, const WireFormat *format, float rate);
VC_API uint32_t VC_CALL vendorcam_180(uint32_t handle, uint32_t capacity, float *rates);
VC_API uint32_t VC_CALL vendorcam_194(uint32_t handle, uint32_t prop, float *value, uint32_t *flags);
VC_API uint32_t VC_CALL vendorcam_229(uint32_t handle, uint32_t prop, float *min, float *max, float *def,
                                      uint32_t *flags);
VC_API uint32_t VC_CALL vendorcam_256(uint32_t handle, uint32_t prop, float value, uint32_t flags);
VC_API uint32_t VC_CALL vendorcam_198(uint32_t handle, uint32_t *bits);
VC_API uint32_t VC_CALL vendorcam_271(uint32_t handle, uint32_t on, uint32_t reserved);
VC_API uint32_t VC_CALL vendorcam_178(uint32_t handle, WireRequest *request);
VC_API uint32_t VC_CALL vendorcam_173(uint32_t handle);
VC_API uint32_t VC_CALL vendorcam_277(uint32_t handle, uint32_t count, void *buffer);
VC_API uint32_t VC_CALL vendorcam_273(uint32_t handle, void *buffer);
VC_API uint32_t VC_CALL vendorcam_147(uint32_t handle, const WireFormat *format, void *buffer, uint32_t code);
VC_API uint32_t VC_CALL vendorcam_158(uint32_t, void *, const void *, uint32_t, uint32_t, uint32_t,
                                      const WireConversion *);
VC_API uint32_t VC_CALL vendorcam_160(uint32_t, void *, const void *, uint32_t, uint32_t, uint32_t,
                                      const WireConversion *);
VC_API uint32_t VC_CALL vendorcam_162(uint32_t, void *, const void *, uint32_t, uint32_t, uint32_t,
                                      const WireConversion *);
VC_API uint32_t VC_CALL vendorcam_164(uint32_t, void *, const void *, uint32_t, uint32_t, uint32_t,
                                      const WireConversion *);
VC_API uint32_t VC_CALL vendorcam_166(uint32_t, void *, const void *, uint32_t, uint32_t, uint32_t,
                                      const WireConversion *);
VC_API uint32_t VC_CALL vendorcam_157(void *buffer, uint32_t width, uint32_t height);
VC_API uint32_t VC_CALL vendorcam_207(uint32_t handle, uint32_t target, uint32_t x, uint32_t y, uint32_t width,
                                      uint32_t height);
VC_API uint32_t VC_CALL vendorcam_210(uint32_t handle, uint32_t x, uint32_t y, uint32_t width, uint32_t height);
VC_API uint32_t VC_CALL vendorcam_192();
