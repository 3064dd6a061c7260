// param_access.cpp: blob resolution and the blob and camera checks shared by
// the parameter operations.
#include "settings/param_access.h"

#include "core/camera_table.h"

namespace orlo {

// Also runs while camera is still null, after a SizeOnly check or a failed lookup, so ReleaseEntry
// has to accept null.
ParamAccess::~ParamAccess() { ReleaseEntry(camera); }

Orlo_Result OpenParamAccess(Orlo_Settings *blob, BlobCheck check, ParamAccess &out) {
  if (!HasReadableRecord(blob)) return Orlo_ErrBadSettings;
  ResolveSettings(blob, out.resolved);
  const bool smallBlob = BlobSizeWord(blob) < kSettingsRecordSize;
  if (check == BlobCheck::SizeOnly) return smallBlob ? Orlo_ErrBadSettings : Orlo_Success;
  out.camera = RetainFound(out.record().camera);
  // The order decides the answer when both faults are present: a short blob naming an unknown
  // camera gets Orlo_ErrBadSettings here, but Orlo_ErrInvalidHandle under CameraThenSize. A
  // reference already taken stays in out, whose destructor gives it back.
  if (check == BlobCheck::SizeThenCamera && smallBlob) return Orlo_ErrBadSettings;
  if (out.camera == nullptr) return Orlo_ErrInvalidHandle;
  return smallBlob ? Orlo_ErrBadSettings : Orlo_Success;
}

bool HasZeroBinning(const SettingsRecord &record) { return record.format.binX == 0 || record.format.binY == 0; }

// Keeps the low 32 bits: a wide value of 0xFFFFFFFF arrives as -1.
void StoreWideValue(Orlo_Result result, uint64_t wide, int32_t *out) {
  if (result == Orlo_Success || result == Orlo_ErrNotSupported)
    *out = static_cast<int32_t>(static_cast<uint32_t>(wide));
}

void StoreWideValue(Orlo_Result result, uint64_t wide, uint64_t *out) {
  if (result == Orlo_Success || result == Orlo_ErrNotSupported) *out = wide;
}

}  // namespace orlo
