// partial_vendor.cpp: a vendor library that provides only the camera count,
// the model read and the last-error query, for the binding tests of a library
// that lacks ordinals.
#include <cstdint>

#if defined(_WIN32)
#define PARTIAL_CALL __stdcall
#define PARTIAL_API extern "C"
#else
#define PARTIAL_CALL
#define PARTIAL_API extern "C" __attribute__((visibility("default")))
#endif

// Answers that the tests recognise.
PARTIAL_API uint32_t PARTIAL_CALL vendorcam_206() { return 3; }
PARTIAL_API uint32_t PARTIAL_CALL vendorcam_186(uint32_t, uint32_t *model) {
  *model = 485;
  return 1;
}
// An error number that is never 0, so a test sees when the module asked it.
PARTIAL_API uint32_t PARTIAL_CALL vendorcam_192() { return 77; }
