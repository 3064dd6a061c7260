// streaming.cpp: Orlo_SetStreaming, the stream start with its settling
// sequence (exposure down while the format is resent, the stream started,
// exposure back, two frames discarded).
#include "core/camera_table.h"
#include "core/module_clock.h"
#include "core/stream_state.h"
#include "core/vendor.h"
#include "settings/apply.h"

namespace orlo {
namespace {

// Before the start: property 20 at the minimum exposure, the current format sent
// again and read back into the current record. Only the read-back's failure is
// followed by an error query; nothing here changes the result. A failed
// read-back leaves the current format as it is: it is the one just sent.
void PrepareStart(CameraEntry &entry, Orlo_Handle camera, VendorApi &vendor) {
  vendor.writeProperty(camera, kPropExposure, entry.minimum.exposure, 0);
  vendor.writeFrameFormat(camera, &entry.current.format, kFormatWriteRate);
  FrameFormat format{};
  float rate = 0.0f;
  if (vendor.readFrameFormat(camera, &format, &rate) == 0) {
    vendor.lastError();
    return;
  }
  UpdateCurrent(entry, [&](SettingsRecord &current) {
    current.format = format;
    current.formatRate = rate;
  });
}

Orlo_Result StartWithSettling(CameraEntry &entry, Orlo_Handle camera) {
  VendorApi &vendor = Vendor();
  PrepareStart(entry, camera, vendor);
  Orlo_Result result = SetStreamState(camera, 1);
  SettlePause();
  if (vendor.writeProperty(camera, kPropExposure, entry.current.exposure, 0) == 0) {
    result = Orlo_ErrBadSettings;
  }
  FlushTwoFrames(camera, entry.current);
  return result;
}

}  // namespace
}  // namespace orlo

extern "C" {

// Never stops a stream: enable 0, or a camera that streams already, answers
// Orlo_Success without a vendor call.
ORLO_API Orlo_Result ORLO_CALL Orlo_SetStreaming(Orlo_Handle camera, uint32_t enable) {
  using namespace orlo;
  const HeldEntry held(camera);
  CameraEntry *entry = held.get();
  if (entry == nullptr) return Orlo_ErrInvalidHandle;
  if (enable == 0 || ReadStreamState(*entry) != kStreamIdle) return Orlo_Success;
  return StartWithSettling(*entry, camera);
}

}  // extern "C"
