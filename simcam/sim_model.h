// sim_model.h: what describes an attached camera (identity, sensor, property
// values, ranges and flags, frame-rate list), the per-model defaults and the
// parser of the camera description text.
#pragma once

#include <cstdint>

#include "core/vendorcam_interface.h"

namespace simcam {

constexpr uint32_t kPropertyCount = 83;  // property numbers 0..82
constexpr uint32_t kMaxRates = 16;
constexpr uint32_t kMaxCameras = 16;

// The properties by the vendor interface's names. This camera's meaning of
// them: exposure in milliseconds, 40 the analog gain, 41 red, 43 and 44 the
// two greens and 42 blue white-balance gains, 64 the conversion code (8
// bilinear), 80 the colour filter, 81 and 82 the sensor size.
#define SIMCAM_PROPERTY(number, name, field) constexpr uint32_t kProp##name = number;
VENDORCAM_PROPERTIES(SIMCAM_PROPERTY)
#undef SIMCAM_PROPERTY
// Flag of property 80: 16-bit samples are delivered little-endian.
constexpr uint32_t kLittleEndianSamples = 0x80000000u;

struct Property {
  bool present;
  bool readOnly;
  float value;
  float min;
  float max;
  float def;
  uint32_t flags;
};

// How a camera keeps time: kTimingDefault follows the library's default
// (vendorcam_sim_set_timing), the other two are a description's timing key.
enum Timing : uint32_t { kTimingDefault = 0, kTimingReal = 1, kTimingFast = 2 };

struct CameraDesc {
  uint32_t model;
  uint32_t serial;
  uint32_t word0;
  uint32_t bits;  // significant bits per sample (ordinal 198)
  uint32_t rateCount;
  float rates[kMaxRates];
  uint32_t timing;                // Timing
  Property prop[kPropertyCount];  // sensor size in 81/82, colour filter in 80
};

// Sensor size, bits per sample and rate list of a model; property ranges and
// defaults; colour-only properties present when pattern is not 0.
CameraDesc ModelDefaults(uint32_t model, uint32_t width, uint32_t height, float pattern);

inline bool IsColour(const CameraDesc &camera) { return camera.prop[kPropColourPattern].value != 0.0f; }
inline uint32_t SensorWidth(const CameraDesc &camera) {
  return static_cast<uint32_t>(camera.prop[kPropSensorWidth].value);
}
inline uint32_t SensorHeight(const CameraDesc &camera) {
  return static_cast<uint32_t>(camera.prop[kPropSensorHeight].value);
}

// The cameras attached when VENDORCAM_SIM is unset.
uint32_t DefaultCameras(CameraDesc *out);

// Where and why a description text does not parse: offset is the 0-based
// position of the item at fault in the text, reason one line of English.
struct ParseError {
  uint32_t offset;
  char reason[120];
};

// Parses the description text (see vendorcam_sim.h and README.md) into at most
// kMaxCameras cameras. Returns the count, or -1 for text that does not parse
// (unknown key, bad number, repeated serial, too many cameras), with the
// fault in error when it is not null. A camera without a serial key gets
// model x 100 + k, with k the smallest from 1 on that no other camera of the
// text has, so listing other cameras before it does not change its serial.
int32_t ParseCameras(const char *text, CameraDesc *out, ParseError *error = nullptr);

}  // namespace simcam
