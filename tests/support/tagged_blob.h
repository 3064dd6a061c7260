// tagged_blob.h: building the tagged form of a settings blob in tests.
#pragma once

#include <cstring>

#include "core/settings_record.h"
#include "orlo.h"

namespace orlo::test {

// Turns blob into the tagged form around body, which receives record bytes
// 4..251 (the rest of body is 0xA5); the blob's other bytes are 0x5A and its
// size word 1024.
inline void MakeTaggedBlob(Orlo_Settings &blob, unsigned char (&body)[kSettingsBodySize], const SettingsRecord &r) {
  std::memset(body, 0xA5, sizeof body);
  std::memcpy(body, reinterpret_cast<const unsigned char *>(&r) + 4, sizeof(SettingsRecord) - 4);
  std::memset(&blob, 0x5A, sizeof blob);
  blob.words[0] = 1024;
  blob.words[1] = ORLO_SETTINGS_TAG_WORD0;
  blob.words[2] = ORLO_SETTINGS_TAG_WORD1;
  blob.words[3] = ORLO_SETTINGS_TAG_WORD2;
  blob.words[4] = ORLO_SETTINGS_TAG_WORD3;
  void *address = body;
  std::memcpy(reinterpret_cast<unsigned char *>(&blob) + kTagPointerOffset, &address, sizeof address);
}

// The record held by a tagged body.
inline SettingsRecord RecordOfBody(const unsigned char (&body)[kSettingsBodySize]) {
  SettingsRecord r{};
  r.size = kSettingsRecordSize;
  std::memcpy(reinterpret_cast<unsigned char *>(&r) + 4, body, sizeof(SettingsRecord) - 4);
  return r;
}

}  // namespace orlo::test
