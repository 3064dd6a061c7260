// fixed_answers.cpp: exports that only return a fixed result, and the
// driver-level exports without behaviour of their own.
#include "orlo.h"
#include "orlo_version.h"

extern "C" {

// Not supported here; several exported names share each body (orlo.def).
ORLO_API Orlo_Result ORLO_CALL Orlo_SetFrameBuffers(uint32_t, uint32_t, uint32_t) { return Orlo_ErrNotSupported; }
// Forwards to Orlo_SetFrameBuffers, which never reads its arguments, so nothing is registered
// whatever a, b and c hold.
ORLO_API Orlo_Result ORLO_CALL Orlo_RegisterUnpluggedCallback(uint32_t a, uint32_t b, uint32_t c) {
  return Orlo_SetFrameBuffers(a, b, c);
}
// Both arguments are ignored. The four exports below call this one for their answer, so changing
// its result changes theirs too.
ORLO_API Orlo_Result ORLO_CALL Orlo_Version(uint32_t, uint32_t) { return Orlo_ErrNotSupported; }
ORLO_API Orlo_Result ORLO_CALL Orlo_TranslateSettings(uint32_t a, uint32_t b) { return Orlo_Version(a, b); }
ORLO_API Orlo_Result ORLO_CALL Orlo_GrabFrameNow(uint32_t a, uint32_t b) { return Orlo_Version(a, b); }
ORLO_API Orlo_Result ORLO_CALL Orlo_GrabRawNow(uint32_t a, uint32_t b) { return Orlo_Version(a, b); }
ORLO_API Orlo_Result ORLO_CALL Orlo_ProcessRaw(uint32_t a, uint32_t b) { return Orlo_Version(a, b); }

// Neither output pointer is written, so a host's count keeps the value it had before the call.
ORLO_API Orlo_Result ORLO_CALL Orlo_GetParamSparseTableS32(Orlo_Settings *, OrloParamS32, uint32_t *, int32_t *) {
  return Orlo_ErrNotSupported;
}
ORLO_API Orlo_Result ORLO_CALL Orlo_GetParamSparseTable64(Orlo_Settings *s, OrloParam64 p, uint32_t *v, int32_t *c) {
  return Orlo_GetParamSparseTableS32(s, p, v, c);
}

// Loads nothing, so success here does not tell a host that the vendor library is present; Vendor()
// binds that on its first call.
ORLO_API Orlo_Result ORLO_CALL Orlo_LoadDriver(void) { return Orlo_Success; }

// Writes through all three pointers unconditionally, so the caller must pass valid ones.
ORLO_API Orlo_Result ORLO_CALL Orlo_LibVersion(uint16_t *major, uint16_t *minor, uint16_t *build) {
  *major = ORLO_VERSION_MAJOR;
  *minor = ORLO_VERSION_MINOR;
  *build = ORLO_VERSION_PATCH;
  return Orlo_Success;
}

}  // extern "C"
