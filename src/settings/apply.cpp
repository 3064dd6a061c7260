// apply.cpp: ApplySettings, the translation of a settings record into vendor
// calls (frame format, the fixed property sequence, a two-frame flush).
#include "settings/apply.h"

#include <algorithm>
#include <type_traits>

#include "core/camera_table.h"
#include "core/module_clock.h"
#include "core/scratch.h"
#include "core/stream_state.h"
#include "core/vendor.h"

namespace orlo {
namespace {

enum class Rule : uint8_t { Strict, Lenient };

// One property write of the sequence: a float field sent as it is, or an
// unsigned field converted to float.
struct PropertyRow {
  uint32_t property;
  float SettingsRecord::*floatField;
  uint32_t SettingsRecord::*uintField;
  bool colourOnly;
  Rule rule;
};

// The row of property P, with the field the vendor interface says it feeds.
template <uint32_t P>
constexpr PropertyRow Write(bool colourOnly, Rule rule) {
  constexpr auto field = PropertyField<P>::member;
  if constexpr (std::is_same_v<std::remove_const_t<decltype(field)>, float SettingsRecord::*>) {
    return {P, field, nullptr, colourOnly, rule};
  } else {
    return {P, nullptr, field, colourOnly, rule};
  }
}

// The order of the writes after the exposure; callers rely on it.
constexpr PropertyRow kPropertySequence[] = {
    Write<kPropProperty40>(false, Rule::Strict), Write<kPropWbGain41>(true, Rule::Strict),
    Write<kPropWbGain43>(true, Rule::Strict),    Write<kPropWbGain44>(true, Rule::Strict),
    Write<kPropWbGain42>(true, Rule::Strict),    Write<kPropProperty71>(false, Rule::Lenient),
    Write<kPropProperty72>(true, Rule::Lenient), Write<kPropProperty73>(true, Rule::Lenient),
    Write<kPropProperty74>(true, Rule::Lenient), Write<kPropProperty5>(false, Rule::Strict),
    Write<kPropProperty1>(false, Rule::Strict),  Write<kPropProperty0>(false, Rule::Strict),
    Write<kPropProperty2>(false, Rule::Lenient), Write<kPropProperty3>(false, Rule::Lenient),
    Write<kPropCode66>(false, Rule::Lenient),    Write<kPropCode65>(false, Rule::Lenient),
    Write<kPropCode64>(false, Rule::Lenient),
};

// Applies the failure rule to one vendor call's outcome: 3 when it failed and
// the rule does not excuse it. The last error is queried after every failure.
Orlo_Result Judge(uint32_t ok, Rule rule) {
  if (ok != 0) return Orlo_Success;
  const uint32_t error = Vendor().lastError();
  if (rule == Rule::Lenient && error == VENDORCAM_ERROR_NO_PROPERTY) return Orlo_Success;
  return Orlo_ErrBadSettings;
}

float ValueOf(const SettingsRecord &record, const PropertyRow &row) {
  // The unsigned fields convert by magnitude: 2^31 and above stay positive.
  return row.floatField != nullptr ? record.*row.floatField : static_cast<float>(record.*row.uintField);
}

Orlo_Result WriteExposure(Orlo_Handle camera, float exposure) {
  return Judge(Vendor().writeProperty(camera, kPropExposure, exposure, 0), Rule::Strict);
}

// The camera's format after the format call, into the current record: the
// read-back when it works; when it fails, the format the camera accepted (or,
// when the write failed too, the one it had), so that no buffer sized from
// the current record is smaller than what the camera delivers.
Orlo_Result StoreFormatOfCamera(CameraEntry &entry, const FrameFormat &written, bool accepted) {
  FrameFormat format{};
  float rate = 0.0f;
  const Orlo_Handle camera = entry.handle;
  const Orlo_Result read = Judge(Vendor().readFrameFormat(camera, &format, &rate), Rule::Strict);
  UpdateCurrent(entry, [&](SettingsRecord &current) {
    if (read == Orlo_Success) {
      current.format = format;
      current.formatRate = rate;
    } else if (accepted) {
      current.format = written;
    }
  });
  return read;
}

// The frame-format path: stream stopped around the format call when it
// runs, property 20 at the minimum exposure while the format changes. A
// stream that does not start again fails the apply; the stream state then
// says idle, as the camera is.
Orlo_Result ApplyFrameFormat(SettingsRecord &record, CameraEntry &entry) {
  const Orlo_Handle camera = entry.handle;
  const bool restart = ReadStreamState(entry) >= kStreamVideo;
  if (restart) SetStreamStateOf(entry, 0);  // result ignored
  Orlo_Result result = WriteExposure(camera, entry.minimum.exposure);
  VendorApi &vendor = Vendor();
  const bool accepted =
      Judge(vendor.writeFrameFormat(camera, &record.format, kFormatWriteRate), Rule::Strict) == Orlo_Success;
  if (!accepted) result = Orlo_ErrBadSettings;
  if (StoreFormatOfCamera(entry, record.format, accepted) != Orlo_Success) result = Orlo_ErrBadSettings;
  if (restart) {
    if (SetStreamStateOf(entry, 1) != Orlo_Success) result = Orlo_ErrBadSettings;
    SettlePause();
    if (WriteExposure(camera, record.exposure) != Orlo_Success) result = Orlo_ErrBadSettings;
  }
  record.formatDirty = 0;
  return result;
}

Orlo_Result WritePropertySequence(const SettingsRecord &record, Orlo_Handle camera) {
  const bool colour = record.colourPattern != 0.0f;
  Orlo_Result result = Orlo_Success;
  for (const PropertyRow &row : kPropertySequence) {
    if (row.colourOnly && !colour) continue;
    const uint32_t ok = Vendor().writeProperty(camera, row.property, ValueOf(record, row), 0);
    if (Judge(ok, row.rule) != Orlo_Success) result = Orlo_ErrBadSettings;
  }
  return result;
}

// A factor of 0 would divide by zero in every size computation; such a record
// can only come from a caller's raw bytes.
bool HasZeroBinning(const FrameFormat &format) { return format.binX == 0 || format.binY == 0; }

uint64_t RawFrameBytes(const FrameFormat &format) {
  if (HasZeroBinning(format)) return 0;
  return uint64_t{format.width / format.binX} * (format.height / format.binY) * vc_sample_bytes(format.pixelDepth);
}

}  // namespace

void FlushTwoFrames(Orlo_Handle camera, const SettingsRecord &record) { FlushTwoFrames(camera, record, record.format); }

void FlushTwoFrames(Orlo_Handle camera, const SettingsRecord &record, const FrameFormat &previous) {
  if (HasZeroBinning(record.format)) return;
  const uint64_t frameBytes = std::max(RawFrameBytes(record.format), RawFrameBytes(previous));
  ScratchBuffer scratch = AllocateScratch(2 * frameBytes);
  if (!scratch) return;                           // skipped silently
  Vendor().readFrames(camera, 2, scratch.get());  // result ignored, no error query
}

Orlo_Result ApplySettings(SettingsRecord &record, Orlo_Handle camera) {
  if (record.camera != camera) return Orlo_ErrBadSettings;
  // The caller has found the camera; a handle that is not in the table is
  // still refused, without a vendor call.
  CameraEntry *entry = FindEntry(camera);
  return entry != nullptr ? ApplySettingsTo(*entry, record) : Orlo_Result{Orlo_ErrInvalidHandle};
}

Orlo_Result ApplySettingsTo(CameraEntry &camera, SettingsRecord &record) {
  if (record.camera != camera.handle) return Orlo_ErrBadSettings;
  CameraEntry *entry = &camera;
  // A zero binning factor is refused before anything is sent: the record
  // would otherwise become the current record and break every frame size.
  if (HasZeroBinning(record.format)) return Orlo_ErrBadSettings;
  // The flush may meet frames of the format before the apply as well as the
  // new one: its buffer takes the larger.
  const FrameFormat previous = entry->current.format;
  Orlo_Result result = Orlo_Success;
  if (record.formatDirty == 1) {
    result = ApplyFrameFormat(record, *entry);
  } else {
    result = WriteExposure(entry->handle, record.exposure);
  }
  if (WritePropertySequence(record, entry->handle) != Orlo_Success) result = Orlo_ErrBadSettings;
  UpdateCurrent(*entry, [&](SettingsRecord &current) {
    current.softTrigger = record.softTrigger;
    current.freeRun = record.freeRun;
    current.mode24 = record.mode24;
  });
  record.colourPattern = entry->current.colourPattern;
  record.colourPatternFlags = entry->current.colourPatternFlags;
  record.streamingCopy = ReadStreamState(*entry);
  FlushTwoFrames(entry->handle, entry->current, previous);
  return result;
}

}  // namespace orlo
