// settings_record.h: the 252-byte settings record, its FrameFormat and
// CaptureRequest blocks, the blob's tagged form and the record helpers.
// The record is the wire format towards the vendor library: every offset is
// fixed and pinned below.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/vendorcam_interface.h"
#include "orlo.h"

namespace orlo {

// The 28-byte frame-format block, exchanged with vendor ordinals 189, 255, 147
// (declared with the vendor interface).
using FrameFormat = vc_frame_format;

// The 92-byte capture request, handed to vendor ordinal 178.
struct CaptureRequest {
  float reqExposure;
  float reqProp40;
  float reqGain41;
  float reqGain42;
  float reqGain43;
  float reqGain44;
  uint32_t reqOption0;
  uint32_t reqOption1;
  uint32_t reqOption2;  // 0: frames wait for the trigger event
  float reqTimeout;     // reqExposure + kRequestTimeoutMarginMs
  FrameFormat reqFormat;
  uint32_t reqReserved[6];
};

// What a capture request's time limit adds to its exposure, in milliseconds.
inline constexpr float kRequestTimeoutMarginMs = 3000.0f;

struct SettingsRecord {
  uint32_t size;  // 252 in every record the module builds
  uint32_t model;
  uint32_t camera;  // Orlo_Handle of the record's camera
  FrameFormat format;
  CaptureRequest request;
  uint32_t factor41;
  float formatRate;
  float exposure;
  float prop40;
  float wbGain41;
  float wbGain43;
  float wbGain44;
  float wbGain42;
  float prop71;
  float prop72;
  float prop73;
  float prop74;
  float prop5;
  float prop1;
  float prop0;
  float prop2;
  float prop3;
  float colourPattern;  // 0.0 monochrome; 8..11 the Bayer arrangements
  uint32_t colourPatternFlags;
  uint32_t prop66;
  uint32_t prop65;
  uint32_t prop64;
  uint32_t freeRun;
  uint32_t softTrigger;
  uint32_t streamingCopy;  // stream state: 0 idle, 1 video, 2 snapshot
  uint32_t convert;
  uint32_t cameraFormat;
  uint32_t outputFormat;
  uint32_t mode24;
  uint32_t formatDirty;
};

static_assert(sizeof(FrameFormat) == 28);
static_assert(offsetof(FrameFormat, pixelDepth) == 16);
static_assert(offsetof(FrameFormat, binX) == 20);
static_assert(offsetof(FrameFormat, binModeX) == 22);
static_assert(offsetof(FrameFormat, binY) == 24);
static_assert(offsetof(FrameFormat, binModeY) == 26);
static_assert(sizeof(CaptureRequest) == 92);
static_assert(offsetof(CaptureRequest, reqOption0) == 24);
static_assert(offsetof(CaptureRequest, reqTimeout) == 36);
static_assert(offsetof(CaptureRequest, reqFormat) == 40);
static_assert(offsetof(CaptureRequest, reqReserved) == 68);
static_assert(sizeof(SettingsRecord) == 252);
static_assert(offsetof(SettingsRecord, model) == 4);
static_assert(offsetof(SettingsRecord, camera) == 8);
static_assert(offsetof(SettingsRecord, format) == 12);
static_assert(offsetof(SettingsRecord, request) == 40);
static_assert(offsetof(SettingsRecord, factor41) == 132);
static_assert(offsetof(SettingsRecord, formatRate) == 136);
static_assert(offsetof(SettingsRecord, exposure) == 140);
static_assert(offsetof(SettingsRecord, prop40) == 144);
static_assert(offsetof(SettingsRecord, wbGain41) == 148);
static_assert(offsetof(SettingsRecord, wbGain43) == 152);
static_assert(offsetof(SettingsRecord, wbGain44) == 156);
static_assert(offsetof(SettingsRecord, wbGain42) == 160);
static_assert(offsetof(SettingsRecord, prop71) == 164);
static_assert(offsetof(SettingsRecord, prop74) == 176);
static_assert(offsetof(SettingsRecord, prop5) == 180);
static_assert(offsetof(SettingsRecord, prop1) == 184);
static_assert(offsetof(SettingsRecord, prop0) == 188);
static_assert(offsetof(SettingsRecord, prop2) == 192);
static_assert(offsetof(SettingsRecord, prop3) == 196);
static_assert(offsetof(SettingsRecord, colourPattern) == 200);
static_assert(offsetof(SettingsRecord, colourPatternFlags) == 204);
static_assert(offsetof(SettingsRecord, prop66) == 208);
static_assert(offsetof(SettingsRecord, prop65) == 212);
static_assert(offsetof(SettingsRecord, prop64) == 216);
static_assert(offsetof(SettingsRecord, freeRun) == 220);
static_assert(offsetof(SettingsRecord, softTrigger) == 224);
static_assert(offsetof(SettingsRecord, streamingCopy) == 228);
static_assert(offsetof(SettingsRecord, convert) == 232);
static_assert(offsetof(SettingsRecord, cameraFormat) == 236);
static_assert(offsetof(SettingsRecord, outputFormat) == 240);
static_assert(offsetof(SettingsRecord, mode24) == 244);
static_assert(offsetof(SettingsRecord, formatDirty) == 248);

constexpr uint32_t kSettingsRecordSize = 252;
constexpr uint32_t kSettingsBodySize = 252;
// Offset of the body pointer in a tagged blob.
constexpr size_t kTagPointerOffset = 20;

}  // namespace orlo
