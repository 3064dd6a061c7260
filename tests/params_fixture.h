// params_fixture.h: a fixture that installs a small camera table directly
// (no simulator), with records shaped like those an open leaves behind, for
// the parameter tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "core/camera_table.h"
#include "core/model_table.h"
#include "core/settings_record.h"
#include "orlo.h"
#include "settings/param_model_rules.h"
#include "settings/settings_blob.h"
#include "support/tagged_blob.h"

namespace orlo::test {

constexpr uint32_t kModelOther = 100;  // in no group

// What tells one test camera from another; the limits and current values below are derived from
// these four fields and the model tables.
struct CameraKind {
  uint32_t model;
  bool colour;
  uint32_t sensorWidth;
  uint32_t sensorHeight;
};

inline uint16_t LargestBinning(uint32_t model) { return ModelRowOf(model).binning.largest; }

// The table and its entries live inside the fixture, and the code under test reaches them through
// the current camera table. The previous table must therefore be put back before the fixture is
// destroyed.
class ParamTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = CurrentCameraTable();
    table_.count = 0;
    for (int i = 0; i < 4; ++i) slots_[i] = &entries_[i];
    table_.entries = slots_;
    ExchangeCameraTable(&table_);
  }
  void TearDown() override { ExchangeCameraTable(saved_); }

  // Adds an open camera of this kind with the records that an open fills.
  CameraEntry &AddCamera(Orlo_Handle handle, const CameraKind &kind) {
    // A test can add at most four cameras, the size of entries_. The count is raised first, so
    // camera numbers start at 1 while the index starts at 0.
    CameraEntry &e = entries_[table_.count++];
    e.cameraNumber = table_.count;
    e.handle = handle;
    e.isOpen = 1;
    FillLimits(e, handle, kind);
    FillCurrent(e.current, handle, kind);
    // Copied after the current record is filled, so a test that changes a current value can still
    // tell it from the default.
    e.defaults = e.current;
    return e;
  }
  CameraEntry &AddCamera(Orlo_Handle handle, uint32_t model, bool colour = true) {
    return AddCamera(handle, {model, colour, 1280, 1024});
  }

  // A plain blob holding the camera's current record.
  static Orlo_Settings BlobOf(const CameraEntry &e) {
    Orlo_Settings blob{};
    // Only the record's bytes are copied; the rest of the blob stays zero. The blob is a snapshot
    // and does not follow later changes to the entry.
    std::memcpy(&blob, &e.current, sizeof(SettingsRecord));
    return blob;
  }

  // A view and not a copy: writing through it changes the blob, which must outlive the reference.
  static SettingsRecord &RecordOf(Orlo_Settings &blob) { return *reinterpret_cast<SettingsRecord *>(&blob); }

  // Turns blob into the tagged form around body, which receives record bytes 4..251.
  static void MakeTagged(Orlo_Settings &blob, unsigned char (&body)[kSettingsBodySize], const SettingsRecord &r) {
    MakeTaggedBlob(blob, body, r);
  }

  // The record held by a tagged body.
  static SettingsRecord RecordOfBody(const unsigned char (&body)[kSettingsBodySize]) {
    return test::RecordOfBody(body);
  }

 private:
  static void FillCommon(SettingsRecord &r, Orlo_Handle handle, const CameraKind &kind) {
    r = SettingsRecord{};
    r.size = kSettingsRecordSize;
    r.model = kind.model;
    r.camera = handle;
  }

  static void FillLimits(CameraEntry &e, Orlo_Handle handle, const CameraKind &kind) {
    SettingsRecord &lo = e.minimum;
    SettingsRecord &hi = e.maximum;
    FillCommon(lo, handle, kind);
    FillCommon(hi, handle, kind);
    // The minimum size is set before the maximum offsets, which are computed from it. With 1024
    // rows and a minimum height of 16, the largest vertical offset is 1008, where the smallest
    // region still fits on the sensor.
    lo.format.width = RulesForModel(kind.model).region.minWidth;
    lo.format.height = 16;
    lo.format.binX = lo.format.binY = 1;
    hi.format.width = kind.sensorWidth;
    hi.format.height = kind.sensorHeight;
    hi.format.offsetX = kind.sensorWidth - lo.format.width;
    hi.format.offsetY = kind.sensorHeight - lo.format.height;
    hi.format.pixelDepth = 1;
    hi.format.binX = hi.format.binY = LargestBinning(kind.model);
    lo.factor41 = 1;
    hi.factor41 = 4;
    hi.mode24 = ModelRowOf(kind.model).scaleMode ? 2 : 1;
    lo.exposure = 0.0105f;
    hi.exposure = 10.0f;
    lo.prop40 = 1.25f;
    hi.prop40 = 3.5f;
    lo.wbGain41 = lo.wbGain42 = lo.wbGain43 = lo.wbGain44 = 0.25f;
    hi.wbGain41 = hi.wbGain42 = hi.wbGain43 = hi.wbGain44 = 4.0f;
    // A colour camera ranges over formats 4 to 5 and a mono one over 2 to 3, so the two share no
    // value.
    lo.cameraFormat = lo.outputFormat = kind.colour ? 4 : 2;
    hi.cameraFormat = hi.outputFormat = kind.colour ? 5 : 3;
    lo.prop64 = 1;
    hi.prop64 = 8;
    hi.prop66 = 3;
    // Built last, when the fields of both records have their final values.
    BuildCaptureRequest(lo);
    BuildCaptureRequest(hi);
  }

  // Starts as the whole sensor without binning at offset 0, with values inside the limits set in
  // FillLimits.
  static void FillCurrent(SettingsRecord &r, Orlo_Handle handle, const CameraKind &kind) {
    FillCommon(r, handle, kind);
    r.format.width = kind.sensorWidth;
    r.format.height = kind.sensorHeight;
    r.format.binX = r.format.binY = 1;
    r.factor41 = 1;
    r.exposure = 0.05f;
    r.prop40 = 1.5f;
    r.wbGain41 = r.wbGain42 = r.wbGain43 = r.wbGain44 = 1.0f;
    r.colourPattern = kind.colour ? 8.0f : 0.0f;
    r.cameraFormat = r.outputFormat = kind.colour ? 4 : 2;
    r.prop64 = 8;
    r.freeRun = 1;
    BuildCaptureRequest(r);
  }

  CameraEntry entries_[4];
  CameraEntry *slots_[4] = {};
  CameraTable table_{};
  CameraTable *saved_ = nullptr;
};

}  // namespace orlo::test
