// list_cameras.cpp: Orlo_ListCameras and Orlo_ReleaseDriver, the exports that
// build and free the camera table.
#include <cstring>

#include "acquisition/open_close.h"
#include "core/camera_table.h"
#include "core/scratch.h"
#include "core/vendor.h"
#include "orlo.h"

extern "C" {

// A null count pointer is refused with Orlo_ErrInvalidValue before anything
// runs; a null list with room for entries is taken as room for none.
ORLO_API Orlo_Result ORLO_CALL Orlo_ListCameras(Orlo_CameraListEntry *list, uint32_t *count) {
  using namespace orlo;
  if (count == nullptr) return Orlo_ErrInvalidValue;
  const Orlo_Result built = BuildCameraTable(RetireDroppedCamera);
  if (built != Orlo_Success) {
    // No library: there is no table, so the host's count says so too.
    if (!Vendor().libraryLoaded) *count = 0;
    return built;
  }
  const uint32_t room = list == nullptr ? 0 : *count;
  uint32_t written = 0;
  *count = VisitCameras([&](const CameraEntry &entry) ORLO_REQUIRES(g_tableLock) {
    if (written >= room) return;
    Orlo_CameraListEntry &out = list[written++];
    std::memset(&out, 0, sizeof out);
    out.cameraNumber = static_cast<uint32_t>(entry.cameraNumber);
    out.cameraType = static_cast<uint32_t>(entry.cameraType);
    out.serialNumber = entry.serialNumber;
    out.isOpen = static_cast<uint32_t>(entry.isOpen);
  });
  return Orlo_Success;
}

// Always 0; callers must not rely on the result.
ORLO_API Orlo_Result ORLO_CALL Orlo_ReleaseDriver(void) {
  orlo::ReleaseCameraTable();
  orlo::ReleaseKeptScratch();
  return Orlo_Success;
}

}  // extern "C"
