// open_close.cpp: Orlo_OpenCamera and Orlo_CloseCamera.
#include "acquisition/open_close.h"

#include "acquisition/camera_call.h"
#include "acquisition/job_queue.h"
#include "core/camera_table.h"
#include "core/stream_state.h"
#include "core/vendor.h"
#include "orlo.h"
#include "settings/discover.h"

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
  UpdateCurrent(entry, [camera](SettingsRecord &current) { current.camera = camera; });
  entry.defaults.camera = camera;
  entry.minimum.camera = camera;
  entry.maximum.camera = camera;
}

bool HasKnownFormat(const SettingsRecord &record) {
  return record.format.binX != 0 && record.format.binY != 0 && record.format.width != 0 && record.format.height != 0;
}

void CloseOpened(CameraEntry &entry, Orlo_Handle camera) {
  VendorApi &vendor = Vendor();
  if (vendor.close(camera) == 0) vendor.lastError();
  entry.handle = 0;
  entry.isOpen = 0;
  SetRecordsCamera(entry, 0);
}

}  // namespace

// A close with work queued or a frame waiting must not leave a worker behind
// that no later call can find: the reopened camera would count it as busy
// for good. The stop comes first, bounded as Orlo_Abort's.
Orlo_Result CloseCameraEntry(CameraEntry &entry, Orlo_Handle camera) {
  entry.abortRequested.store(1);
  const Orlo_Result stopped = StopWorkerOf(entry, camera);
  if (ReadStreamState(entry) > 0) SetStreamStateOf(entry, 0);
  VendorApi &vendor = Vendor();
  if (vendor.close(camera) == 0 && vendor.lastError() != VENDORCAM_ERROR_CAMERA_REMOVED) return Orlo_ErrInvalidHandle;
  // Closed, or its camera was unplugged under the handle (and may be back
  // under a new one): the handle is dead either way, so the module's side is
  // released too, its stream with the handle, and the camera opens again.
  WriteStreamState(entry, kStreamIdle);
  entry.handle = 0;
  entry.isOpen = 0;
  SetRecordsCamera(entry, 0);
  // Closed, but the job in flight outlived the stop's bound: its frame stays
  // in use until its callback, which the host must be told to wait for.
  return stopped == Orlo_ErrTimeout ? Orlo_Result{Orlo_ErrTimeout} : Orlo_Result{Orlo_Success};
}

void RetireDroppedCamera(CameraEntry &entry, Orlo_Handle camera, bool closeHandle) {
  if (closeHandle) {
    CloseCameraEntry(entry, camera);  // result ignored
  } else {
    StopWorkerOf(entry, camera);
  }
}

}  // namespace orlo

extern "C" {

// A camera number outside 1 to the table's count, or an open before any
// enumeration found a camera, is answered with Orlo_ErrOpenFailed and 0 through
// the handle pointer, without reading any entry. A null handle pointer is
// refused with Orlo_ErrInvalidValue.
ORLO_API Orlo_Result ORLO_CALL Orlo_OpenCamera(uint32_t cameraNumber, Orlo_Handle *handle) {
  using namespace orlo;
  if (handle == nullptr) return Orlo_ErrInvalidValue;
  const HeldEntry held =
      HeldEntry::AtIndex(cameraNumber == 0 || cameraNumber > INT32_MAX ? -1 : static_cast<int>(cameraNumber - 1));
  CameraEntry *entry = held.get();
  if (entry == nullptr) {
    *handle = 0;
    return Orlo_ErrOpenFailed;
  }
  if (entry->isOpen != 0) {
    *handle = entry->handle;  // a host that opens twice gets the camera's handle, not what its variable held
    return Orlo_Success;
  }
  VendorApi &vendor = Vendor();
  const VendorHandle opened = vendor.open(cameraNumber);
  *handle = opened;
  if (opened == 0) return MapOpenFailure(vendor.lastError());
  entry->isOpen = 1;
  entry->handle = opened;
  DiscoverCapabilities(opened, entry->current, entry->defaults, entry->minimum, entry->maximum);
  SendDefaultsAtOpen(opened);
  // Every frame is sized from the current format: a camera whose format the
  // module could neither read nor set is not left open with none.
  if (!HasKnownFormat(entry->current)) {
    CloseOpened(*entry, opened);
    *handle = 0;
    return Orlo_ErrOpenFailed;
  }
  return Orlo_Success;
}

// The close holds the camera's queueSemaphore across its stop, as Orlo_Abort
// does, so no job is queued while it drains; a callback closing its own
// camera while another thread stops that worker leaves the stop to that thread.
ORLO_API Orlo_Result ORLO_CALL Orlo_CloseCamera(Orlo_Handle camera) {
  using namespace orlo;
  const CameraCall call(camera, {.stopped = Orlo_Success});
  if (call.refusal() != Orlo_Success) return call.refusal();
  return CloseCameraEntry(call.entry(), camera);
}

}  // extern "C"
