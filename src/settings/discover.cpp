// discover.cpp: DiscoverCapabilities, the ordered vendor queries at open that
// build the current, default, minimum and maximum records.
#include "settings/discover.h"

#include <new>

#include "core/camera_table.h"
#include "core/model_table.h"
#include "core/vendor.h"
#include "settings/param_model_rules.h"
#include "settings/param_units.h"
#include "settings/settings_blob.h"

namespace orlo {
namespace {

enum RecordIndex { kCurrent = 0, kDefaults = 1, kMinimum = 2, kMaximum = 3, kRecordCount = 4 };

// Vendor properties read into the fifteen floats of the record, in the order
// the camera is asked for them.
struct FloatProperty {
  uint32_t property;
  float SettingsRecord::*field;
};
template <uint32_t P>
constexpr FloatProperty Read() {
  return {P, PropertyField<P>::member};
}
constexpr FloatProperty kFloatProperties[] = {
    Read<kPropExposure>(),   Read<kPropProperty40>(), Read<kPropWbGain41>(),   Read<kPropWbGain43>(),
    Read<kPropWbGain44>(),   Read<kPropWbGain42>(),   Read<kPropProperty71>(), Read<kPropProperty72>(),
    Read<kPropProperty73>(), Read<kPropProperty74>(), Read<kPropProperty5>(),  Read<kPropProperty1>(),
    Read<kPropProperty0>(),  Read<kPropProperty2>(),  Read<kPropProperty3>(),
};

constexpr float kProp64Unset = 8.0f;  // a 0.0 read for property 64 counts as this

struct Discovery {
  VendorApi &vendor;
  VendorHandle handle;
  SettingsRecord *rec[kRecordCount];
  uint32_t lastError = 0;

  // True for a vendor success; a failure is followed by the last-error query.
  bool Ok(uint32_t result) {
    if (result == 0) lastError = vendor.lastError();
    return result != 0;
  }
  SettingsRecord &operator[](int i) { return *rec[i]; }
};

uint32_t Truncated(float value) { return ScaledLow32(value, 1.0); }

void ReadModel(Discovery &d) {
  if (!d.Ok(d.vendor.readModel(d.handle, &d[kCurrent].model))) return;
  for (int i = kDefaults; i < kRecordCount; ++i) d[i].model = d[kCurrent].model;
}

// Property 81 or 82 into the width or height of the default and maximum records.
void ReadSensorSide(Discovery &d, uint32_t property, uint32_t FrameFormat::*side) {
  float value = 0.0f;
  uint32_t flags = 0;
  if (d.Ok(d.vendor.readProperty(d.handle, property, &value, &flags))) {
    d[kDefaults].format.*side = Truncated(value);
    d[kMaximum].format.*side = Truncated(value);
  } else {
    d[kDefaults].format.*side = 0;
  }
}

void SetRegionLimits(Discovery &d) {
  for (int i : {kDefaults, kMinimum}) {
    FrameFormat &f = d[i].format;
    f.offsetX = f.offsetY = 0;
    f.pixelDepth = 0;
    f.binX = f.binY = 1;
    f.binModeX = f.binModeY = 0;
  }
  const uint32_t model = d[kCurrent].model;
  const RegionLimits &region = RulesForModel(model).region;
  FrameFormat &lo = d[kMinimum].format;
  FrameFormat &hi = d[kMaximum].format;
  lo.width = region.minWidth;
  lo.height = region.minHeight;
  hi.binX = hi.binY = ModelRowOf(model).binning.largest;
  hi.binModeX = hi.binModeY = 0;
  hi.offsetX = hi.width - lo.width;
  hi.offsetY = hi.height - lo.height;
  hi.pixelDepth = 1;
}

// A count of 0 is an answer, not a failure: the camera lists no rates.
void ReadRates(Discovery &d) {
  const uint32_t count = d.vendor.listRates(d.handle, 0, nullptr);
  if (count == 0) {
    d[kDefaults].formatRate = 0.0f;
    return;
  }
  float *rates = new (std::nothrow) float[count];
  if (rates == nullptr) {
    d[kDefaults].formatRate = 0.0f;
    return;
  }
  const uint32_t again = d.vendor.listRates(d.handle, count, rates);
  if (again == count) {
    d[kMinimum].formatRate = rates[0];
    d[kDefaults].formatRate = d[kMaximum].formatRate = rates[count - 1];
  } else {
    d.lastError = d.vendor.lastError();
    d[kDefaults].formatRate = 0.0f;
  }
  delete[] rates;
}

void SetScaleFields(Discovery &d) {
  for (int i = kCurrent; i < kMaximum; ++i) {
    d[i].factor41 = 1;
    d[i].mode24 = 0;
  }
  d[kMaximum].factor41 = 4;
  d[kMaximum].mode24 = ModelRowOf(d[kCurrent].model).scaleMode ? 2 : 1;
}

void ReadFloatProperties(Discovery &d) {
  uint32_t flags = 0;
  for (const FloatProperty &p : kFloatProperties) {
    d.Ok(d.vendor.readProperty(d.handle, p.property, &(d[kCurrent].*p.field), &flags));
    d.Ok(d.vendor.readPropertyRange(d.handle, p.property, &(d[kMinimum].*p.field), &(d[kMaximum].*p.field),
                                    &(d[kDefaults].*p.field), &flags));
  }
}

void ReadColourPattern(Discovery &d) {
  SettingsRecord &def = d[kDefaults];
  d.Ok(d.vendor.readProperty(d.handle, kPropColourPattern, &def.colourPattern, &def.colourPatternFlags));
  d[kCurrent].colourPattern = def.colourPattern;
  d[kCurrent].colourPatternFlags = def.colourPatternFlags;
  const bool mono = def.colourPattern == 0.0f;
  for (int i = kCurrent; i < kRecordCount; ++i) {
    const uint32_t format = (mono ? 2 : 4) + (i == kMaximum ? 1 : 0);
    d[i].cameraFormat = d[i].outputFormat = format;
  }
}

// Properties 65 and 64, kept as unsigned codes; for property 64 a value or
// default of 0.0 counts as 8.0.
void ReadCodeProperty(Discovery &d, uint32_t property, uint32_t SettingsRecord::*field, bool zeroIsUnset) {
  auto code = [zeroIsUnset](float v) { return Truncated(zeroIsUnset && v == 0.0f ? kProp64Unset : v); };
  float value = 0.0f, lo = 0.0f, hi = 0.0f, def = 0.0f;
  uint32_t flags = 0;
  d[kCurrent].*field = d.Ok(d.vendor.readProperty(d.handle, property, &value, &flags)) ? code(value) : 0;
  if (d.Ok(d.vendor.readPropertyRange(d.handle, property, &lo, &hi, &def, &flags))) {
    d[kMinimum].*field = Truncated(lo);
    d[kMaximum].*field = Truncated(hi);
    d[kDefaults].*field = code(def);
  } else {
    d[kDefaults].*field = 0;
  }
}

void ReadBitDepth(Discovery &d, CameraEntry &entry) {
  uint32_t bits = 0;
  if (d.Ok(d.vendor.readBitsPerSample(d.handle, &bits))) entry.bitDepth = static_cast<int32_t>(bits);
}

void SetModelConstants(Discovery &d, CameraEntry &entry) {
  const ModelConstants &constants = ModelRowOf(d[kCurrent].model).constants;
  entry.modelValueA = constants.modelValueA;
  entry.modelValueB = constants.modelValueB;
  entry.modelValueC = constants.modelValueC;
}

void SetModeWords(Discovery &d) {
  for (int i = kCurrent; i < kRecordCount; ++i) {
    SettingsRecord &r = d[i];
    r.freeRun = i == kCurrent ? 1 : 0;
    r.softTrigger = r.streamingCopy = r.convert = r.formatDirty = 0;
    BuildCaptureRequest(r);
  }
}

}  // namespace

uint32_t DiscoverCapabilities(Orlo_Handle camera, SettingsRecord &current, SettingsRecord &defaults,
                              SettingsRecord &minimum, SettingsRecord &maximum) {
  CameraEntry *entry = FindEntry(camera);
  if (entry == nullptr) return 0;
  Discovery d{Vendor(), camera, {&current, &defaults, &minimum, &maximum}};
  for (SettingsRecord *r : d.rec) {
    r->size = kSettingsRecordSize;
    r->camera = camera;
  }
  ReadModel(d);
  // A format not read leaves none known (binning 0), never the format of an
  // earlier open: the defaults sent next then send the format again.
  if (!d.Ok(d.vendor.readFrameFormat(camera, &current.format, &current.formatRate))) current.format = FrameFormat{};
  ReadSensorSide(d, kPropSensorWidth, &FrameFormat::width);
  ReadSensorSide(d, kPropSensorHeight, &FrameFormat::height);
  SetRegionLimits(d);
  ReadRates(d);
  SetScaleFields(d);
  ReadFloatProperties(d);
  ReadColourPattern(d);
  for (int i = kCurrent; i < kRecordCount; ++i) d[i].prop66 = i == kMaximum ? 3 : 0;
  ReadCodeProperty(d, kPropCode65, PropertyField<kPropCode65>::member, false);
  ReadCodeProperty(d, kPropCode64, PropertyField<kPropCode64>::member, true);
  ReadBitDepth(d, *entry);
  SetModelConstants(d, *entry);
  SetModeWords(d);
  return d.lastError;
}

}  // namespace orlo
