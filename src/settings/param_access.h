// param_access.h: the common first steps of the parameter operations: resolve
// the caller's blob, find its camera and check the blob's size, in the order
// each operation answers them.
#pragma once

#include "orlo.h"
#include "settings/param_catalogue.h"
#include "settings/settings_blob.h"

namespace orlo {

struct CameraEntry;

enum class BlobCheck : uint8_t {
  SizeThenCamera,  // getters, limits, value tables: 3 before 9
  CameraThenSize,  // setters: 9 before 3
  SizeOnly,        // signed and 64-bit getters: the camera is not looked up
};

// The camera is held (one reference) for the access's life.
struct ParamAccess {
  ParamAccess() = default;
  ~ParamAccess();
  ParamAccess(const ParamAccess &) = delete;
  ParamAccess &operator=(const ParamAccess &) = delete;
  ResolvedSettings resolved;
  CameraEntry *camera = nullptr;  // null for SizeOnly
  SettingsRecord &record() const { return *resolved.record; }
};

// Resolves blob into out and runs the checks. Results: Orlo_Success;
// Orlo_ErrBadSettings for a size word below 252, and also for a null blob or a tagged blob
// whose body address is null (which would otherwise be read through);
// Orlo_ErrInvalidHandle when the record's camera is not in the table.
Orlo_Result OpenParamAccess(Orlo_Settings *blob, BlobCheck check, ParamAccess &out);

// True when the record's horizontal or vertical binning factor is 0. The
// module never builds such a record, but a caller can write one; the region
// reads and the region setters refuse it with Orlo_ErrBadSettings rather than
// divide by it, and change nothing.
bool HasZeroBinning(const SettingsRecord &record);

// Signed and 64-bit values travel as 64 bits; the caller's output receives
// them (the low 32 bits, as signed, for the signed family) when the operation
// answered with a value, that is with Orlo_Success or Orlo_ErrNotSupported.
void StoreWideValue(Orlo_Result result, uint64_t wide, int32_t *out);
void StoreWideValue(Orlo_Result result, uint64_t wide, uint64_t *out);

// The subject of a condition on the caller's record: its model and colour.
inline ParamSubject SubjectOf(const SettingsRecord &record) { return {record.model, IsColourRecord(record)}; }

}  // namespace orlo
