// record_fields.cpp: reading the rate and the arrangement from the plain
// form of a settings blob.
#include "record_fields.h"

#include <cmath>
#include <cstring>

namespace orlo::host {

namespace {

constexpr size_t kRateOffset = 136;     // formatRate, a float
constexpr size_t kPatternOffset = 200;  // colourPattern, a float: 0 monochrome, 8..11 the arrangements

bool Tagged(const Orlo_Settings &blob) {
  return blob.words[1] == ORLO_SETTINGS_TAG_WORD0 && blob.words[2] == ORLO_SETTINGS_TAG_WORD1 &&
         blob.words[3] == ORLO_SETTINGS_TAG_WORD2 && blob.words[4] == ORLO_SETTINGS_TAG_WORD3;
}

float FloatAt(const Orlo_Settings &blob, size_t offset) {
  float value = 0.0f;
  std::memcpy(&value, reinterpret_cast<const uint8_t *>(blob.words) + offset, sizeof value);
  return value;
}

}  // namespace

double SettingsFrameRate(const Orlo_Settings &blob) {
  if (Tagged(blob)) return 0.0;
  const float rate = FloatAt(blob, kRateOffset);
  return std::isfinite(rate) && rate > 0.0f ? double(rate) : 0.0;
}

uint32_t SettingsBayerPattern(const Orlo_Settings &blob) {
  if (Tagged(blob)) return 4;
  const float pattern = FloatAt(blob, kPatternOffset);
  // Truncated toward zero, as a capture fills Orlo_Frame::bayerPattern.
  if (!std::isfinite(pattern) || pattern < 8.0f || pattern >= 12.0f) return 4;
  return static_cast<uint32_t>(pattern) - 8;
}

}  // namespace orlo::host
