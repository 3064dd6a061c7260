// send.cpp: the apply of a send and of a settings job against the camera's
// current record.
#include "settings/send.h"

#include "core/camera_table.h"
#include "core/stream_state.h"
#include "core/vendor.h"
#include "settings/apply.h"

namespace orlo {
namespace {

bool SameFormat(const FrameFormat &a, const FrameFormat &b) {
  return a.offsetX == b.offsetX && a.offsetY == b.offsetY && a.width == b.width && a.height == b.height &&
         a.pixelDepth == b.pixelDepth && a.binX == b.binX && a.binModeX == b.binModeX && a.binY == b.binY &&
         a.binModeY == b.binModeY;
}

// The frame format must be sent when either format block differs from the
// camera's current one.
uint32_t DecideFormatDirty(const SettingsRecord &record, const SettingsRecord &current) {
  const bool same =
      SameFormat(record.format, current.format) && SameFormat(record.request.reqFormat, current.request.reqFormat);
  return same ? 0u : 1u;
}

// The new trigger words go into the current record before the apply, and the
// frame format is sent again, which restarts a running stream in the new mode.
void AdoptTriggerMode(SettingsRecord &record, CameraEntry &entry) {
  if (!SwitchesTriggerMode(record, entry)) return;
  record.formatDirty = 1;
  UpdateCurrent(entry, [&](SettingsRecord &current) {
    current.softTrigger = record.softTrigger;
    current.freeRun = record.freeRun;
    current.request.reqOption2 = record.request.reqOption2;
  });
}

// A frame-format change made while the camera is idle leaves property 20 at
// the minimum exposure. It is set to the record's exposure once here, right
// after the apply, instead of running the whole apply a second time: a second
// run would also touch a camera whose worker may be using it. A failure counts
// like any strict property write of the apply.
Orlo_Result RestoreExposure(const SettingsRecord &record, Orlo_Handle camera) {
  VendorApi &vendor = Vendor();
  if (vendor.writeProperty(camera, kPropExposure, record.exposure, 0) != 0) return Orlo_Success;
  vendor.lastError();
  return Orlo_ErrBadSettings;
}

}  // namespace

bool SwitchesTriggerMode(const SettingsRecord &record, const CameraEntry &entry) {
  return record.softTrigger != entry.current.softTrigger;
}

bool BelongsToCamera(const SettingsRecord &record, Orlo_Handle camera) {
  return record.camera == camera && record.format.binX != 0 && record.format.binY != 0;
}

// What the record changes is decided against the current record as it is
// now: a blob read long before (or queued behind other settings) must still
// send the frame format when its format differs from the camera's, or the
// module would size frames from a format the camera does not have.
Orlo_Result ApplyAgainstCurrent(SettingsRecord &record, CameraEntry &entry) {
  if (!BelongsToCamera(record, entry.handle)) return Orlo_ErrBadSettings;
  record.formatDirty = DecideFormatDirty(record, entry.current);
  AdoptTriggerMode(record, entry);
  const bool idleFormatChange = record.formatDirty == 1 && ReadStreamState(entry) == kStreamIdle;
  Orlo_Result result = ApplySettingsTo(entry, record);
  // ApplySettingsTo clears formatDirty only when it took the frame-format
  // path; a record it refused before sending anything keeps it.
  if (idleFormatChange && record.formatDirty == 0 && RestoreExposure(record, entry.handle) != Orlo_Success) {
    result = Orlo_ErrBadSettings;
  }
  if (result != Orlo_Success) return result;
  // The record becomes the current record, with the format the camera
  // reported for it (the camera may have adjusted what it was sent).
  SettingsRecord stored = record;
  stored.format = entry.current.format;
  StoreCurrent(entry, stored);
  return Orlo_Success;
}

}  // namespace orlo
