// settings_blob.h: the caller's blob in its plain and tagged forms, and the
// record copy. Every blob-taking operation starts with ResolveSettings.
#pragma once

#include <cstdint>

#include "core/settings_record.h"
#include "orlo.h"

namespace orlo {

// The record a blob-taking operation works on: the blob itself (plain form)
// or a local 256-byte image of the caller's body (tagged form).
struct ResolvedSettings {
  Orlo_Settings *blob = nullptr;
  SettingsRecord *record = nullptr;
  bool tagged = false;
  void *body = nullptr;  // tagged form: the caller's 252-byte body
  alignas(8) unsigned char local[256] = {};
};

// True when bytes 4..19 of the blob equal the settings tag.
bool IsTaggedBlob(const Orlo_Settings *blob);

// The body address of a tagged blob.
void *TaggedBody(const Orlo_Settings *blob);

// False for a null blob and for a tagged blob whose body address is null:
// every blob-taking operation refuses both with Orlo_ErrBadSettings before it
// reads a record.
bool HasReadableRecord(const Orlo_Settings *blob);

// Fills out for the blob: the local record (size 252, bytes 4..255 from the
// body) for the tagged form, the blob's own first 252 bytes otherwise.
void ResolveSettings(Orlo_Settings *blob, ResolvedSettings &out);

// Tagged form only: copies local bytes 4..255 back into the caller's body.
void WriteBackSettings(const ResolvedSettings &resolved);

// The size word of the blob itself (never of the local record).
uint32_t BlobSizeWord(const Orlo_Settings *blob);

// Copies all 252 bytes; 0 (nothing copied) when either pointer is null.
int CopySettingsRecord(const SettingsRecord *source, SettingsRecord *destination);

// Rebuilds the CaptureRequest of a record from its own fields.
void BuildCaptureRequest(SettingsRecord &record);

}  // namespace orlo
