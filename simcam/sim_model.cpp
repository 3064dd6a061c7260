// sim_model.cpp: per-model defaults, the property table and the default cameras.
#include "sim_model.h"

#include <cstring>

namespace simcam {
namespace {

// Builds camera descriptions from constant tables. ModelDefaults looks up the sensor row of a
// model, copies the shared rate list, fills the properties from kProperties and then adds the
// fixed ones for colour filter and sensor size. DefaultCameras uses it to make a ready pair, one
// colour and one monochrome.
struct SensorRow {
  uint32_t width;
  uint32_t height;
  uint32_t bits;
  // The 1280 x 1024 row uses all ten places, so another model there needs a larger array.
  uint32_t models[10];
};

// Models not listed get 640 x 480 with 8 bits per sample.
constexpr SensorRow kSensors[] = {
    {2048, 1536, 10, {139, 163, 227, 395, 419}},
    {1280, 1024, 10, {158, 160, 161, 162, 224, 225, 414, 416, 417, 418}},
    {2592, 1944, 12, {428, 453, 485}},
};
constexpr SensorRow kOtherSensor = {640, 480, 8, {}};

struct PropertyRow {
  uint32_t number;
  float min;
  float max;
  float def;
  // On a monochrome camera such a row still fills in its range, but present stays false and the
  // property ordinals reject it.
  bool colourOnly;
};

constexpr PropertyRow kProperties[] = {
    {kPropProperty0, 0.0f, 255.0f, 0.0f, false},  {kPropProperty1, 0.0f, 255.0f, 0.0f, false},
    {kPropProperty2, 0.0f, 1.0f, 0.0f, false},    {kPropProperty3, 0.0f, 1.0f, 0.0f, false},
    {kPropProperty5, 0.0f, 100.0f, 0.0f, false},  {kPropExposure, 0.05f, 6986.0f, 15.0f, false},
    {kPropProperty40, 1.0f, 3.875f, 1.0f, false}, {kPropWbGain41, 0.25f, 4.0f, 1.0f, true},
    {kPropWbGain42, 0.25f, 4.0f, 1.0f, true},     {kPropWbGain43, 0.25f, 4.0f, 1.0f, true},
    {kPropWbGain44, 0.25f, 4.0f, 1.0f, true},     {kPropCode64, 0.0f, 8.0f, 8.0f, false},
    {kPropCode65, 0.0f, 3.0f, 0.0f, false},       {kPropCode66, 0.0f, 3.0f, 0.0f, false},
    {kPropProperty71, 0.0f, 100.0f, 0.0f, false}, {kPropProperty72, 0.0f, 2.0f, 1.0f, true},
    {kPropProperty73, 0.0f, 2.0f, 1.0f, true},    {kPropProperty74, 0.0f, 2.0f, 1.0f, true},
};

// Ascending order matters: NearestRate returns the last entry for NaN and favours later entries on
// ties, 30 for a request of 22.5. The list must not outgrow kMaxRates.
constexpr float kRates[] = {3.75f, 7.5f, 15.0f, 30.0f};

const SensorRow &SensorOf(uint32_t model) {
  for (const SensorRow &row : kSensors)
    for (uint32_t m : row.models)
      if (m == model) return row;
  return kOtherSensor;
}

// Range and default all equal the value, and readOnly makes ordinal 256 refuse a write.
Property Fixed(float value, uint32_t flags) { return Property{true, true, value, value, value, value, flags}; }

}  // namespace

CameraDesc ModelDefaults(uint32_t model, uint32_t width, uint32_t height, float pattern) {
  CameraDesc camera;
  // Clearing first leaves properties without a table row absent, and timing at kTimingDefault.
  std::memset(&camera, 0, sizeof camera);
  const SensorRow &sensor = SensorOf(model);
  camera.model = model;
  camera.serial = model * 100 + 1;
  camera.bits = sensor.bits;
  camera.rateCount = sizeof kRates / sizeof kRates[0];
  for (uint32_t i = 0; i < camera.rateCount; ++i) camera.rates[i] = kRates[i];
  bool colour = pattern != 0.0f;
  for (const PropertyRow &row : kProperties)
    camera.prop[row.number] = Property{!row.colourOnly || colour, false, row.def, row.min, row.max, row.def, 0};
  camera.prop[kPropColourPattern] = Fixed(pattern, 0);
  // A width or height of 0 selects the model's own size.
  camera.prop[kPropSensorWidth] = Fixed(static_cast<float>(width ? width : sensor.width), 0);
  camera.prop[kPropSensorHeight] = Fixed(static_cast<float>(height ? height : sensor.height), 0);
  return camera;
}

// The array must have room for two cameras.
uint32_t DefaultCameras(CameraDesc *out) {
  out[0] = ModelDefaults(485, 0, 0, 8.0f);
  out[0].serial = 48501;
  out[0].bits = 12;
  out[1] = ModelDefaults(139, 0, 0, 0.0f);
  out[1].serial = 13901;
  out[1].bits = 10;
  return 2;
}

}  // namespace simcam
