// read_settings.cpp: Orlo_ReadDefaultSettings and Orlo_ReadSettingsFromCam,
// which copy one of the camera's records into the caller's blob.
#include <cstring>

#include "core/camera_table.h"
#include "orlo.h"
#include "settings/settings_blob.h"

namespace orlo {
namespace {

// A copy of the record: the current one may be rewritten by the worker meanwhile.
using RecordOf = SettingsRecord (*)(const CameraEntry &);

// The handle alone selects the camera; the blob's size word and camera field
// are not examined. A tagged blob keeps its own bytes and receives the record
// (from its byte 4 on) in its body; a plain blob receives all 252 bytes.
Orlo_Result ReadRecord(Orlo_Handle camera, Orlo_Settings *blob, RecordOf choose) {
  const HeldEntry held(camera);
  const CameraEntry *entry = held.get();
  if (entry == nullptr) return Orlo_ErrInvalidHandle;
  // A tagged blob without a body is as null as no blob: nothing to write into.
  if (blob == nullptr || (IsTaggedBlob(blob) && TaggedBody(blob) == nullptr)) return Orlo_ErrInvalidValue;
  const SettingsRecord chosen = choose(*entry);
  if (IsTaggedBlob(blob)) {
    alignas(8) unsigned char local[256] = {};
    auto *record = reinterpret_cast<SettingsRecord *>(local);
    CopySettingsRecord(&chosen, record);
    std::memcpy(TaggedBody(blob), local + 4, record->size <= 252 ? record->size : 252);
  } else {
    CopySettingsRecord(&chosen, reinterpret_cast<SettingsRecord *>(blob));
  }
  return Orlo_Success;
}

}  // namespace
}  // namespace orlo

extern "C" {

// A null blob, or a tagged one without a body, is refused with
// Orlo_ErrInvalidValue after the handle check.
ORLO_API Orlo_Result ORLO_CALL Orlo_ReadDefaultSettings(Orlo_Handle camera, Orlo_Settings *settings) {
  return orlo::ReadRecord(camera, settings,
                          [](const orlo::CameraEntry &e) -> orlo::SettingsRecord { return e.defaults; });
}

ORLO_API Orlo_Result ORLO_CALL Orlo_ReadSettingsFromCam(Orlo_Handle camera, Orlo_Settings *settings) {
  return orlo::ReadRecord(camera, settings,
                          [](const orlo::CameraEntry &e) -> orlo::SettingsRecord { return orlo::ReadCurrent(e); });
}

}  // extern "C"
