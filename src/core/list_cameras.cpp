// list_cameras.cpp: Orlo_ListCameras and Orlo_ReleaseDriver, the exports that
// build and free the camera table.
#include <cstring>

#include "acquisition/capture.h"
#include "core/camera_table.h"
#include "core/vendor.h"
#include "orlo.h"

namespace orlo {
namespace {

void WriteListEntry(const CameraEntry &entry, Orlo_CameraListEntry &out) {
  std::memset(&out, 0, sizeof out);
  out.cameraNumber = static_cast<uint32_t>(entry.cameraNumber);
  out.cameraType = static_cast<uint32_t>(entry.cameraType);
  out.serialNumber = entry.serialNumber;
  out.isOpen = static_cast<uint32_t>(entry.isOpen);
}

}  // namespace
}  // namespace orlo

extern "C" {

// A null count pointer is refused with Orlo_ErrInvalidValue before anything
// runs; a null list with room for entries is taken as room for none.
ORLO_API Orlo_Result ORLO_CALL Orlo_ListCameras(Orlo_CameraListEntry *list, uint32_t *count) {
  using namespace orlo;
  if (count == nullptr) return Orlo_ErrInvalidValue;
  const Orlo_Result built = BuildCameraTable();
  if (built != Orlo_Success) {
    // No library: there is no table, so the host's count says so too.
    if (!Vendor().libraryLoaded) *count = 0;
    return built;
  }
  const CameraTable *table = g_cameraTable;
  if (table == nullptr) {
    *count = 0;
    return Orlo_Success;
  }
  const uint32_t total = static_cast<uint32_t>(table->count);
  const uint32_t room = list == nullptr ? 0 : *count;
  const uint32_t n = room < total ? room : total;
  for (uint32_t i = 0; i < n; ++i) WriteListEntry(*table->entries[i], list[i]);
  *count = total;
  return Orlo_Success;
}

// Always 0; callers must not rely on the result.
ORLO_API Orlo_Result ORLO_CALL Orlo_ReleaseDriver(void) {
  orlo::ReleaseCameraTable();
  orlo::ReleaseKeptScratch();
  return Orlo_Success;
}

}  // extern "C"
