// open_close.cpp: Orlo_OpenCamera and Orlo_CloseCamera.
#include "acquisition/stream_state.h"
#include "core/camera_table.h"
#include "core/discover.h"
#include "core/vendor.h"
#include "orlo.h"
#include "settings/send.h"

namespace orlo {
namespace {

// The result of a failed vendor open, by the vendor's error number.
struct OpenFailure {
  uint32_t vendorError;
  Orlo_Result result;
};
constexpr OpenFailure kOpenFailures[] = {
    {16, Orlo_ErrBadSettings},
    {17, Orlo_ErrOpenVendor17},
    {18, Orlo_ErrOpenVendor18},
};

Orlo_Result MapOpenFailure(uint32_t vendorError) {
  for (const OpenFailure &f : kOpenFailures) {
    if (f.vendorError == vendorError) return f.result;
  }
  return Orlo_ErrOpenFailed;
}

void SetRecordsCamera(CameraEntry &entry, Orlo_Handle camera) {
  entry.current.camera = camera;
  entry.defaults.camera = camera;
  entry.minimum.camera = camera;
  entry.maximum.camera = camera;
}

}  // namespace
}  // namespace orlo

extern "C" {

// A camera number outside 1 to the table's count, or an open before any
// enumeration found a camera, is answered with Orlo_ErrOpenFailed and 0 through
// the handle pointer, without reading any entry. A null handle pointer is
// refused with Orlo_ErrInvalidValue.
ORLO_API Orlo_Result ORLO_CALL Orlo_OpenCamera(uint32_t cameraNumber, Orlo_Handle *handle) {
  using namespace orlo;
  if (handle == nullptr) return Orlo_ErrInvalidValue;
  const CameraTable *table = g_cameraTable;
  if (table == nullptr || cameraNumber == 0 || cameraNumber > static_cast<uint32_t>(table->count)) {
    *handle = 0;
    return Orlo_ErrOpenFailed;
  }
  const int index = static_cast<int>(cameraNumber - 1);
  if (EntryAt(index)->isOpen != 0) return Orlo_Success;
  VendorApi &vendor = Vendor();
  const VendorHandle opened = vendor.open(cameraNumber);
  *handle = opened;
  if (opened == 0) return MapOpenFailure(vendor.lastError());
  CameraEntry *entry = EntryAt(index);
  entry->isOpen = 1;
  entry->handle = opened;
  DiscoverCapabilities(opened, entry->current, entry->defaults, entry->minimum, entry->maximum);
  SendDefaultsAtOpen(opened);
  return Orlo_Success;
}

ORLO_API Orlo_Result ORLO_CALL Orlo_CloseCamera(Orlo_Handle camera) {
  using namespace orlo;
  const int index = FindCamera(camera);
  if (index < 0) return Orlo_ErrInvalidHandle;
  if (ReadStreamState(*EntryAt(index)) > 0) SetStreamState(camera, 0);
  VendorApi &vendor = Vendor();
  if (vendor.close(camera) == 0) {
    vendor.lastError();
    return Orlo_ErrInvalidHandle;
  }
  CameraEntry *entry = EntryAt(index);
  entry->handle = 0;
  entry->isOpen = 0;
  SetRecordsCamera(*entry, 0);
  return Orlo_Success;
}

}  // extern "C"
