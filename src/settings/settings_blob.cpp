// settings_blob.cpp: tag test, blob resolution, write-back and record copy.
#include "settings/settings_blob.h"

#include <cstring>

namespace orlo {
namespace {
constexpr uint32_t kTag[4] = {ORLO_SETTINGS_TAG_WORD0, ORLO_SETTINGS_TAG_WORD1, ORLO_SETTINGS_TAG_WORD2,
                              ORLO_SETTINGS_TAG_WORD3};
}  // namespace

bool IsTaggedBlob(const Orlo_Settings *blob) {
  for (int i = 0; i < 4; ++i) {
    if (blob->words[1 + i] != kTag[i]) return false;
  }
  return true;
}

void *TaggedBody(const Orlo_Settings *blob) {
  void *body = nullptr;
  // Copied bytewise instead of read through a cast pointer, so the address at kTagPointerOffset
  // need not be aligned.
  std::memcpy(&body, reinterpret_cast<const unsigned char *>(blob) + kTagPointerOffset, sizeof body);
  return body;
}

bool HasReadableRecord(const Orlo_Settings *blob) {
  return blob != nullptr && !(IsTaggedBlob(blob) && TaggedBody(blob) == nullptr);
}

void ResolveSettings(Orlo_Settings *blob, ResolvedSettings &out) {
  out.blob = blob;
  out.tagged = IsTaggedBlob(blob);
  if (!out.tagged) {
    out.body = nullptr;
    out.record = reinterpret_cast<SettingsRecord *>(blob);
    return;
  }
  out.body = TaggedBody(blob);
  // The body has no size word, so its byte 0 lands at local[4] and its byte 251 at local[255]. A
  // null body would be read here, so HasReadableRecord has to come first.
  std::memcpy(out.local + 4, out.body, kSettingsBodySize);
  // record points into out itself: a copied ResolvedSettings would still refer to the local array
  // of the one it came from.
  out.record = reinterpret_cast<SettingsRecord *>(out.local);
  out.record->size = kSettingsRecordSize;
}

void WriteBackSettings(const ResolvedSettings &resolved) {
  // The plain form needs no copy, since its record is the blob and edits land there directly.
  if (resolved.tagged) std::memcpy(resolved.body, resolved.local + 4, kSettingsBodySize);
}

uint32_t BlobSizeWord(const Orlo_Settings *blob) { return blob->words[0]; }

int CopySettingsRecord(const SettingsRecord *source, SettingsRecord *destination) {
  if (source == nullptr || destination == nullptr) return 0;
  // memmove allows overlapping records; a record copied onto itself is left alone but still
  // returns 1.
  if (source != destination) std::memmove(destination, source, sizeof(SettingsRecord));
  return 1;
}

void BuildCaptureRequest(SettingsRecord &record) {
  CaptureRequest &req = record.request;
  // Starting from the defaults drops the earlier value of any request field not set below,
  // reqOption2 among them.
  req = CaptureRequest{};
  req.reqExposure = record.exposure;
  req.reqProp40 = record.prop40;
  req.reqGain41 = record.wbGain41;
  req.reqGain42 = record.wbGain42;
  req.reqGain43 = record.wbGain43;
  req.reqGain44 = record.wbGain44;
  req.reqTimeout = record.exposure + kRequestTimeoutMarginMs;
  req.reqFormat = record.format;
}

}  // namespace orlo
