// stream_state.cpp: SetStreamState, which starts the video or snapshot stream
// and stops whichever runs.
#include "core/stream_state.h"

#include "core/vendor.h"

namespace orlo {
namespace {

// Chooses the stream from the record's softTrigger and records the state only after the vendor
// call succeeds, so a failed start leaves the old state in place.
Orlo_Result StartStream(CameraEntry &entry, VendorApi &vendor) {
  const Orlo_Handle camera = entry.handle;
  SettingsRecord &current = entry.current;
  uint32_t ok = 0;
  uint32_t state = kStreamVideo;
  if (current.softTrigger != 0) {
    // The limit is derived again at each triggered start, before the request is handed over, so it
    // follows the current exposure: 50 ms gives 3050 ms.
    UpdateCurrent(entry,
                  [](SettingsRecord &r) { r.request.reqTimeout = r.request.reqExposure + kRequestTimeoutMarginMs; });
    ok = vendor.startTriggeredStream(camera, &current.request);
    state = kStreamSnapshot;
  } else {
    ok = vendor.setVideoStream(camera, 1, 0);
  }
  if (ok == 0) {
    vendor.lastError();
    return Orlo_ErrStreamFailed;
  }
  WriteStreamState(entry, state);
  return Orlo_Success;
}

// Chooses the vendor call from the recorded state, not from softTrigger, so a trigger mode changed
// in between still stops the stream that was started.
Orlo_Result StopStream(CameraEntry &entry, VendorApi &vendor) {
  const Orlo_Handle camera = entry.handle;
  uint32_t ok = 0;
  switch (ReadStreamState(entry)) {
    case kStreamVideo:
      ok = vendor.setVideoStream(camera, 0, 0);
      break;
    case kStreamSnapshot:
      ok = vendor.stopTriggeredStream(camera);
      break;
    default:
      WriteStreamState(entry, kStreamIdle);
      return Orlo_ErrNotStreaming;
  }
  // A refused stop keeps the recorded state, so another attempt reaches the same vendor call.
  if (ok == 0) {
    vendor.lastError();
    return Orlo_ErrStreamFailed;
  }
  WriteStreamState(entry, kStreamIdle);
  return Orlo_Success;
}

}  // namespace

Orlo_Result SetStreamStateOf(CameraEntry &entry, uint32_t on) {
  VendorApi &vendor = Vendor();
  return on != 0 ? StartStream(entry, vendor) : StopStream(entry, vendor);
}

Orlo_Result SetStreamState(Orlo_Handle camera, uint32_t on) {
  CameraEntry *entry = FindEntry(camera);
  return entry != nullptr ? SetStreamStateOf(*entry, on) : Orlo_Result{Orlo_ErrInvalidHandle};
}

}  // namespace orlo
