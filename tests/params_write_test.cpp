// params_write_test.cpp: Orlo_SetParam and its signed and 64-bit twins: every
// rule for each model group, model 239 and an unlisted model, the dependent
// fields, the order of the camera and size checks, and the tagged form.
#include <cmath>
#include <cstring>

#include "params_fixture.h"

namespace orlo::test {
namespace {

// Drives the settings setters through two case tables and a set of short scenarios. Each table row
// empties the camera table, registers one camera of the row's model under the shared handle, takes
// a settings blob from it, calls a setter, and checks the result code apart from the stored
// fields. The two are kept apart because a setter may clamp a value and still succeed, or refuse a
// request and still store something. The scenarios cover what a single call can't show: read-back
// rounding, sequences of calls, and which error comes first. The last fixture repeats the main
// points with a tagged blob, whose record lives in a separate body buffer.
constexpr Orlo_Handle kHandle = 0x77;

// The float nearest to n thousandths or millionths, as a setter stores it.
float Thousandths(double n) { return static_cast<float>(n / 1000.0); }
// Both helpers divide in double and narrow to float once, so the tables can compare with ==
// instead of a tolerance. Dividing in float would round n first: 6986923000 has no exact float,
// and the second rounding could land on a neighbouring value.
float Millionths(double n) { return static_cast<float>(n / 1000000.0); }

// One call of Orlo_SetParam on a fresh blob. The rows don't depend on each other, so they can be
// added or reordered freely.
struct SetCase {
  const char *label;
  // Chooses the limits and the special cases. Rules don't always follow the A, B and C groups: 158
  // and 224 share the B limits, yet trigger 5 is accepted on 158 and refused on 224. That is why
  // some parameters have rows for several models of one group.
  uint32_t model;
  bool colour;
  // Edits the blob's record before the call, mostly to give a field a value other than the
  // expected one, so that the check proves a write.
  void (*prepare)(SettingsRecord &);  // may be null
  uint32_t param;
  // The scale depends on the parameter: 5000 is exposure 5.0, while 2000000 is property40 2.0.
  // Region values count binned pixels and are multiplied by the factor first. With binX 3, roi-x
  // 20 becomes 60, drops to 56 as a multiple of 8, then to 54 as a multiple of 3. With binY 2,
  // roi-y 52 becomes 104 and drops to 96, a multiple of 8 x 2.
  uint32_t value;
  Orlo_Result result;
  // A lambda without captures converts to this plain function pointer, so a row's check can use
  // only the record it is given and constants.
  bool (*holds)(const SettingsRecord &);  // the fields expected afterwards
};

using R = const SettingsRecord &;
using P = SettingsRecord &;
// Short names keep a row on one line. Labels that say "with 1" belong to rows that expect kNo, and
// "with 0" to one that expects kOk.
constexpr Orlo_Result kOk = Orlo_Success;
constexpr Orlo_Result kNo = Orlo_ErrNotSupported;

// clang-format off
const SetCase kSetCases[] = {
  // Parameter 2: per-model exposure limits, copies in the capture request.
  {"exposure A capped", 139, true, nullptr, 2, 7000000, kOk, [](R r) { return r.exposure == Thousandths(6986923); }},
  {"exposure A in range", 163, true, nullptr, 2, 5000, kOk, [](R r) { return r.exposure == 5.0f; }},
  {"exposure B capped", 224, true, nullptr, 2, 9000000, kOk, [](R r) { return r.exposure == Thousandths(8842477); }},
  {"exposure C capped", 485, true, nullptr, 2, 0xFFFFFFFFu, kOk, [](R r) { return r.exposure == Thousandths(9551981); }},
  {"exposure C in range", 428, true, nullptr, 2, 9551981, kOk, [](R r) { return r.exposure == Thousandths(9551981); }},
  {"exposure 239 raised to the ceiling of the minimum", 239, true, nullptr, 2, 1, kOk, [](R r) { return r.exposure == Thousandths(11); }},
  {"exposure 239 lowered to the maximum", 239, true, nullptr, 2, 20000, kOk, [](R r) { return r.exposure == 10.0f; }},
  {"exposure 239 in range", 239, true, nullptr, 2, 1234, kOk, [](R r) { return r.exposure == Thousandths(1234); }},
  {"exposure other always 15", kModelOther, true, nullptr, 2, 1, kOk, [](R r) { return r.exposure == 15.0f; }},
  {"exposure other always 15 (large)", kModelOther, true, nullptr, 2, 99999999, kOk, [](R r) { return r.exposure == 15.0f; }},
  {"exposure copies", 139, true, nullptr, 2, 2500, kOk, [](R r) {
     // Parameter 2 also sets the request's timeout, here 2.5 + 3000 = 3002.5. Both numbers are
     // exact in a float, so == holds. The 64-bit exposure setter leaves the timeout alone, as a
     // later test shows.
     return r.request.reqExposure == 2.5f && r.request.reqTimeout == 3002.5f; }},
  // Parameters 3 to 5: accepted factors per model, both axes, modes 0.
  {"binning 3 on A", 139, true, nullptr, 3, 3, kOk, [](R r) { return r.format.binX == 3 && r.format.binY == 3; }},
  {"binning 8 on A", 419, true, nullptr, 3, 8, kOk, [](R r) { return r.format.binX == 8 && r.format.binY == 8; }},
  {"binning 5 on A becomes 1", 139, true, [](P r) { r.format.binX = r.format.binY = 2; }, 3, 5, kOk,
     [](R r) { return r.format.binX == 1 && r.format.binY == 1; }},
  {"binning 2 on B", 158, true, nullptr, 3, 2, kOk, [](R r) { return r.format.binX == 2 && r.format.binY == 2; }},
  {"binning 3 on B becomes 1", 224, true, [](P r) { r.format.binX = r.format.binY = 2; }, 3, 3, kOk,
     [](R r) { return r.format.binX == 1 && r.format.binY == 1; }},
  {"binning 4 on C", 453, true, nullptr, 3, 4, kOk, [](R r) { return r.format.binX == 4 && r.format.binY == 4; }},
  {"binning 2 on 239 becomes 1", 239, true, [](P r) { r.format.binX = r.format.binY = 2; }, 3, 2, kOk,
     [](R r) { return r.format.binX == 1 && r.format.binY == 1; }},
  {"binning 2 on other becomes 1", kModelOther, true, [](P r) { r.format.binX = r.format.binY = 2; }, 3, 2, kOk,
     [](R r) { return r.format.binX == 1 && r.format.binY == 1; }},
  {"binning-x sets both axes", 139, true, nullptr, 4, 2, kOk, [](R r) { return r.format.binX == 2 && r.format.binY == 2; }},
  {"binning-y sets both axes", 139, true, nullptr, 5, 4, kOk, [](R r) { return r.format.binX == 4 && r.format.binY == 4; }},
  {"binning clears modes and copies", 139, true, [](P r) { r.format.binModeX = r.format.binModeY = 9; r.request.reqFormat.binModeX = 9; }, 3, 2, kOk,
     [](R r) { const FrameFormat &q = r.request.reqFormat;
       // Both modes of the format and reqFormat's binModeX start at 9, so their zeros must come
       // from the setter. In the next row the region is only realigned, not scaled: 1000 at factor
       // 8 drops to 960, the next lower multiple of 8 x 8 = 64. The request's copy of the width
       // stays at 1000 and the offset at 13, so format and reqFormat may differ after a binning
       // change.
       return r.format.binModeX == 0 && r.format.binModeY == 0 && q.binX == 2 && q.binY == 2 && q.binModeX == 0 && q.binModeY == 0; }},
  {"binning realigns the region, not its copy", 139, true, [](P r) { r.format.width = 1000; r.format.height = 1000; r.request.reqFormat.width = 1000; r.format.offsetX = 13; }, 3, 8, kOk,
     [](R r) { return r.format.width == 960 && r.format.height == 960 && r.request.reqFormat.width == 1000 && r.format.offsetX == 13; }},
  // Parameter 6: accepted, nothing changes.
  {"model class", 139, true, nullptr, 6, 9, kOk, [](R r) { return r.model == 139; }},
  // Parameter 7.
  {"trigger 0", 139, true, [](P r) { r.freeRun = 0; r.softTrigger = 1; }, 7, 0, kOk, [](R r) { return r.freeRun == 1 && r.softTrigger == 0; }},
  {"trigger 5 on A", 139, true, [](P r) { r.request.reqOption2 = 4; }, 7, 5, kOk,
     [](R r) { return r.freeRun == 0 && r.softTrigger == 1 && r.request.reqOption2 == 0; }},
  {"trigger 5 on C", 485, true, nullptr, 7, 5, kOk, [](R r) { return r.softTrigger == 1; }},
  {"trigger 5 on 224 refused", 224, true, nullptr, 7, 5, kNo, [](R r) { return r.freeRun == 1 && r.softTrigger == 0; }},
  {"trigger 5 on 160 refused", 160, true, nullptr, 7, 5, kNo, [](R r) { return r.softTrigger == 0; }},
  {"trigger 5 on 161 refused", 161, true, nullptr, 7, 5, kNo, [](R r) { return r.softTrigger == 0; }},
  {"trigger 5 on 225 refused", 225, true, nullptr, 7, 5, kNo, [](R r) { return r.softTrigger == 0; }},
  {"trigger 5 on 416 refused", 416, true, nullptr, 7, 5, kNo, [](R r) { return r.softTrigger == 0; }},
  {"trigger 5 on 417 refused", 417, true, nullptr, 7, 5, kNo, [](R r) { return r.softTrigger == 0; }},
  {"trigger 5 on 158 (B) accepted", 158, true, nullptr, 7, 5, kOk, [](R r) { return r.softTrigger == 1; }},
  {"trigger 5 on 239", 239, true, nullptr, 7, 5, kOk, [](R r) { return r.softTrigger == 1; }},
  {"trigger 5 on other", kModelOther, true, nullptr, 7, 5, kOk, [](R r) { return r.softTrigger == 1; }},
  {"trigger 3 refused", 139, true, nullptr, 7, 3, kNo, [](R r) { return r.freeRun == 1 && r.softTrigger == 0; }},
  // Parameter 12.
  {"camera format 5", 139, false, nullptr, 12, 5, kOk,
     [](R r) { return r.cameraFormat == 5 && r.format.pixelDepth == 1 && r.request.reqFormat.pixelDepth == 1; }},
  {"camera format 3", 139, true, nullptr, 12, 3, kOk, [](R r) { return r.cameraFormat == 3 && r.format.pixelDepth == 1; }},
  {"camera format 0", 139, true, [](P r) { r.format.pixelDepth = 1; r.request.reqFormat.pixelDepth = 1; }, 12, 0, kOk,
     [](R r) { return r.cameraFormat == 0 && r.format.pixelDepth == 0 && r.request.reqFormat.pixelDepth == 0; }},
  {"camera format 6 refused", 139, true, nullptr, 12, 6, kNo, [](R r) { return r.cameraFormat == 4 && r.format.pixelDepth == 0; }},
  // Parameter 13.
  {"roi-x A aligned to 8, width shrinks", 139, true, [](P r) { r.format.width = 2048; r.request.reqFormat.width = 2048; }, 13, 100, kOk,
     [](R r) { return r.format.offsetX == 96 && r.request.reqFormat.offsetX == 96 && r.format.width == 1952 && r.request.reqFormat.width == 2048; }},
  {"roi-x A clamped to max - min", 139, true, [](P r) { r.format.width = 100; }, 13, 5000, kOk,
     [](R r) { return r.format.offsetX == 2032 && r.format.width == 16; }},
  {"roi-x binned: to a multiple of 8, then of the factor", 139, true, [](P r) { r.format.binX = 3; r.format.width = 96; }, 13, 20, kOk,
     [](R r) { return r.format.offsetX == 54 && r.format.width == 96; }},
  {"roi-x width not realigned", 139, true, [](P r) { r.format.width = 2045; }, 13, 100, kOk,
     [](R r) { return r.format.offsetX == 96 && r.format.width == 1952; }},
  {"roi-x B", 224, true, [](P r) { r.format.width = 64; }, 13, 5000, kOk, [](R r) { return r.format.offsetX == 1264; }},
  {"roi-x C (smallest width 24)", 485, true, [](P r) { r.format.width = 64; }, 13, 5000, kOk,
     [](R r) { return r.format.offsetX == 2568 && r.format.width == 24; }},
  {"roi-x 239 from records", 239, true, [](P r) { r.format.width = 64; }, 13, 5000, kOk,
     [](R r) { return r.format.offsetX == 1264 && r.format.width == 16; }},
  {"roi-x other", kModelOther, true, [](P r) { r.format.width = 64; }, 13, 5000, kOk,
     [](R r) { return r.format.offsetX == 624 && r.format.width == 16; }},
  // Parameter 14.
  {"roi-y aligned to 8 x factor", 139, true, [](P r) { r.format.binY = 2; r.format.height = 64; }, 14, 52, kOk,
     [](R r) { return r.format.offsetY == 96 && r.request.reqFormat.offsetY == 96 && r.format.height == 64; }},
  {"roi-y A height shrinks", 139, true, [](P r) { r.format.height = 1536; r.request.reqFormat.height = 1536; }, 14, 100, kOk,
     [](R r) { return r.format.offsetY == 96 && r.format.height == 1440 && r.request.reqFormat.height == 1536; }},
  {"roi-y B clamped", 158, true, [](P r) { r.format.height = 64; }, 14, 5000, kOk, [](R r) { return r.format.offsetY == 1008; }},
  {"roi-y C clamped", 428, true, [](P r) { r.format.height = 64; }, 14, 5000, kOk,
     [](R r) { return r.format.offsetY == 1928 && r.format.height == 16; }},
  {"roi-y 239 from records", 239, true, [](P r) { r.format.height = 64; }, 14, 5000, kOk, [](R r) { return r.format.offsetY == 1008; }},
  {"roi-y other", kModelOther, true, [](P r) { r.format.height = 64; }, 14, 5000, kOk, [](R r) { return r.format.offsetY == 464; }},
  // Parameter 15.
  {"roi-width A binning 8: smallest aligned to 0", 139, true, [](P r) { r.format.binX = 8; }, 15, 1, kOk,
     [](R r) { return r.format.width == 0 && r.request.reqFormat.width == 0; }},
  {"roi-width A raised to 16", 139, true, nullptr, 15, 1, kOk, [](R r) { return r.format.width == 16; }},
  {"roi-width A capped", 139, true, nullptr, 15, 10000, kOk, [](R r) { return r.format.width == 2048; }},
  {"roi-width binned value", 139, true, [](P r) { r.format.binX = 2; }, 15, 100, kOk, [](R r) { return r.format.width == 192; }},
  {"roi-width limited by the offset", kModelOther, true, [](P r) { r.format.offsetX = 100; }, 15, 10000, kOk,
     [](R r) { return r.format.width == 536 && r.request.reqFormat.width == 536; }},
  {"roi-width B capped", 160, true, nullptr, 15, 10000, kOk, [](R r) { return r.format.width == 1280; }},
  {"roi-width C raised to 24", 453, true, nullptr, 15, 1, kOk, [](R r) { return r.format.width == 24; }},
  {"roi-width C capped", 453, true, nullptr, 15, 10000, kOk, [](R r) { return r.format.width == 2592; }},
  {"roi-width 239 capped by the maximum record", 239, true, nullptr, 15, 10000, kOk, [](R r) { return r.format.width == 1280; }},
  {"roi-width other capped", kModelOther, true, nullptr, 15, 10000, kOk, [](R r) { return r.format.width == 640; }},
  // Parameter 16.
  {"roi-height other capped", kModelOther, true, nullptr, 16, 10000, kOk,
     [](R r) { return r.format.height == 480 && r.request.reqFormat.height == 480; }},
  {"roi-height other limited by the offset", kModelOther, true, [](P r) { r.format.offsetY = 100; }, 16, 10000, kOk,
     [](R r) { return r.format.height == 376; }},
  {"roi-height A capped", 227, true, nullptr, 16, 10000, kOk, [](R r) { return r.format.height == 1536; }},
  {"roi-height B", 418, true, [](P r) { r.format.binY = 2; }, 16, 100, kOk, [](R r) { return r.format.height == 192; }},
  {"roi-height C capped", 485, true, nullptr, 16, 10000, kOk, [](R r) { return r.format.height == 1944; }},
  {"roi-height 239 raised to the minimum record", 239, true, nullptr, 16, 1, kOk, [](R r) { return r.format.height == 16; }},
  // Parameter 24.
  {"capture mode 2 on 224 forces convert and 8", 224, true, nullptr, 24, 2, kOk,
     [](R r) { return r.mode24 == 2 && r.convert == 1 && r.outputFormat == 8; }},
  {"capture mode 1 on 160", 160, true, nullptr, 24, 1, kOk, [](R r) { return r.mode24 == 1 && r.convert == 0 && r.outputFormat == 4; }},
  {"capture mode 7 on 160 stored", 160, true, nullptr, 24, 7, kOk, [](R r) { return r.mode24 == 7; }},
  {"capture mode on 416 refused, 0 stored", 416, true, [](P r) { r.mode24 = 2; }, 24, 2, kNo,
     [](R r) { return r.mode24 == 0 && r.convert == 0; }},
  {"capture mode on A refused, 0 stored", 139, true, [](P r) { r.mode24 = 1; }, 24, 1, kNo, [](R r) { return r.mode24 == 0; }},
  // Parameter 25.
  {"property40 B raised", 224, true, nullptr, 25, 5, kOk, [](R r) { return r.prop40 == 1.0f && r.request.reqProp40 == 1.0f; }},
  {"property40 B lowered", 224, true, nullptr, 25, 4000000, kOk, [](R r) { return r.prop40 == 3.875f && r.request.reqProp40 == 3.875f; }},
  {"property40 A in range", 139, true, nullptr, 25, 2000000, kOk, [](R r) { return r.prop40 == 2.0f; }},
  {"property40 C lowered", 485, true, nullptr, 25, 0xFFFFFFFFu, kOk, [](R r) { return r.prop40 == 3.875f; }},
  {"property40 239 raised to the minimum record", 239, true, nullptr, 25, 1000000, kOk, [](R r) { return r.prop40 == 1.25f; }},
  {"property40 239 lowered to the maximum record", 239, true, nullptr, 25, 3875000, kOk, [](R r) { return r.prop40 == 3.5f; }},
  {"property40 other always 1", kModelOther, true, nullptr, 25, 3000000, kOk, [](R r) { return r.prop40 == 1.0f; }},
  // Parameter 27.
  {"convert on", 139, true, nullptr, 27, 5, kOk, [](R r) { return r.convert == 1; }},
  {"convert off leaves mode 1", 160, true, [](P r) { r.convert = 1; r.mode24 = 1; }, 27, 0, kOk, [](R r) { return r.convert == 0 && r.mode24 == 1; }},
  {"convert off ends mode 2", 224, true, [](P r) { r.convert = 1; r.mode24 = 2; r.outputFormat = 8; }, 27, 0, kOk,
     [](R r) { return r.convert == 0 && r.mode24 == 0 && r.outputFormat == 8; }},
  // Parameters 28 to 30.
  {"wb41 A in range", 139, true, nullptr, 28, 1500, kOk, [](R r) { return r.wbGain41 == 1.5f && r.request.reqGain41 == 1.5f; }},
  {"wb41 B raised to the minimum record", 224, true, nullptr, 28, 100, kOk, [](R r) { return r.wbGain41 == 0.25f && r.request.reqGain41 == 0.25f; }},
  {"wb41 C lowered to the maximum record", 485, true, nullptr, 28, 9000, kOk, [](R r) { return r.wbGain41 == 4.0f; }},
  {"wb41 monochrome stored with 1", 139, false, nullptr, 28, 2000, kNo, [](R r) { return r.wbGain41 == 2.0f; }},
  {"wb41 239 unity with 1", 239, true, nullptr, 28, 2000, kNo, [](R r) { return r.wbGain41 == 1.0f && r.request.reqGain41 == 1.0f; }},
  {"wb41 other unity", kModelOther, true, [](P r) { r.wbGain41 = 3.0f; }, 28, 2000, kOk, [](R r) { return r.wbGain41 == 1.0f; }},
  {"wb4344 writes both and their copies", 139, true, nullptr, 29, 2500, kOk, [](R r) {
     // One parameter drives gains 43 and 44 together, with 2500 stored as 2.5 in both and in both
     // copies. The second half guards against a write to the neighbouring gains, which must still
     // be 1.0.
     return r.wbGain43 == 2.5f && r.wbGain44 == 2.5f && r.request.reqGain43 == 2.5f && r.request.reqGain44 == 2.5f &&
            r.wbGain41 == 1.0f && r.wbGain42 == 1.0f; }},
  {"wb4344 monochrome", 453, false, nullptr, 29, 2500, kNo, [](R r) { return r.wbGain43 == 2.5f && r.wbGain44 == 2.5f; }},
  {"wb4344 239", 239, true, nullptr, 29, 2500, kNo, [](R r) { return r.wbGain43 == 1.0f && r.wbGain44 == 1.0f; }},
  {"wb42 writes 42 only", 158, true, nullptr, 30, 3000, kOk, [](R r) {
     // Gain 42 has a parameter of its own. The checks on 41 and 43 would catch a setter that wrote
     // to the wrong gain.
     return r.wbGain42 == 3.0f && r.request.reqGain42 == 3.0f && r.wbGain41 == 1.0f && r.wbGain43 == 1.0f; }},
  {"wb42 other", kModelOther, true, nullptr, 30, 3000, kOk, [](R r) { return r.wbGain42 == 1.0f; }},
  // Parameter 31.
  {"property64 1 -> 8", 139, true, nullptr, 31, 1, kOk, [](R r) { return r.prop64 == 8; }},
  {"property64 2 -> 1", 139, true, nullptr, 31, 2, kOk, [](R r) { return r.prop64 == 1; }},
  {"property64 3 -> 3", 139, true, nullptr, 31, 3, kOk, [](R r) { return r.prop64 == 3; }},
  {"property64 4 -> 3", 139, true, nullptr, 31, 4, kOk, [](R r) { return r.prop64 == 3; }},
  {"property64 0 -> 0", 139, true, nullptr, 31, 0, kOk, [](R r) { return r.prop64 == 0; }},
  {"property64 8 -> 0", 139, true, nullptr, 31, 8, kOk, [](R r) { return r.prop64 == 0; }},
  // Parameter 32.
  {"output 4 monochrome -> 2", 139, false, nullptr, 32, 4, kOk, [](R r) { return r.outputFormat == 2; }},
  {"output 4 colour -> 4", 139, true, [](P r) { r.outputFormat = 0; }, 32, 4, kOk, [](R r) { return r.outputFormat == 4; }},
  {"output 5 monochrome -> 3", 139, false, nullptr, 32, 5, kOk, [](R r) { return r.outputFormat == 3; }},
  {"output 5 colour -> 5", 139, true, nullptr, 32, 5, kOk, [](R r) { return r.outputFormat == 5; }},
  {"output 9 -> 0 with 0", 139, true, nullptr, 32, 9, kOk, [](R r) { return r.outputFormat == 0; }},
  {"output 12 as asked", 139, true, nullptr, 32, 12, kOk, [](R r) { return r.outputFormat == 12; }},
  {"output 1 as asked", 139, true, nullptr, 32, 1, kOk, [](R r) { return r.outputFormat == 1; }},
  {"output in mode 2 on 224 stays 8", 224, true, [](P r) { r.mode24 = 2; }, 32, 3, kOk, [](R r) { return r.outputFormat == 8; }},
  {"output in mode 2 on 416 as asked", 416, true, [](P r) { r.mode24 = 2; }, 32, 3, kOk, [](R r) { return r.outputFormat == 3; }},
  // Parameter 41.
  {"scale 9 on 416 -> 4", 416, true, nullptr, 41, 9, kOk, [](R r) { return r.factor41 == 4; }},
  {"scale 3 on 160", 160, true, nullptr, 41, 3, kOk, [](R r) { return r.factor41 == 3; }},
  {"scale on A -> 0 with 1", 139, true, nullptr, 41, 9, kNo, [](R r) { return r.factor41 == 0; }},
  {"scale on other -> 0 with 1", kModelOther, true, nullptr, 41, 2, kNo, [](R r) { return r.factor41 == 0; }},
};
// clang-format on

class SetParamTest : public ParamTableTest {
 protected:
  // Registers the camera and returns a blob made from its entry. The record must carry a
  // registered handle, because the setters look the camera up before anything else. Each call adds
  // an entry under the same kHandle, so a test that calls this in a loop has to empty the table
  // first.
  Orlo_Settings Blob(uint32_t model, bool colour = true) {
    return BlobOf(AddCamera(kHandle, {model, colour, 1280, 1024}));
  }
};

// Runs the whole table. The checks are EXPECT, not ASSERT, so one failing row doesn't hide the
// rows after it, and the trace names the row that failed.
TEST_F(SetParamTest, EveryRuleForEveryModelGroup) {
  for (const SetCase &c : kSetCases) {
    SCOPED_TRACE(c.label);
    // Every row reuses kHandle. Without this reset, the camera of an earlier row, with another
    // model or colour, would still be in the table and could be found under that handle.
    CurrentCameraTable()->count = 0;
    Orlo_Settings blob = Blob(c.model, c.colour);
    // Changes the blob's record in place and leaves the camera's own entry as registered. It must
    // run after Blob, which builds the record, and before the setter.
    if (c.prepare != nullptr) c.prepare(RecordOf(blob));
    EXPECT_EQ(Orlo_SetParam(&blob, c.param, c.value), c.result);
    // Checked after a refusal too, since a refusal may still write: capture mode 1 on model 139
    // returns kNo but resets mode24 from 1 to 0.
    EXPECT_TRUE(c.holds(RecordOf(blob)));
  }
}

// Covers the refusals that must leave the blob exactly as it was, in contrast to those that store
// a value, such as the scale factor on model 139.
TEST_F(SetParamTest, RefusalsKeepTheOtherFields) {
  // The first four rows use parameter numbers that are refused on model 139 as such. The last
  // three use a supported parameter with a value it doesn't accept, for instance 5 for parameter 7
  // on model 224.
  const struct {
    uint32_t model;
    uint32_t param;
    uint32_t value;
  } refusals[] = {{139, 8, 1}, {139, 26, 1}, {139, 42, 1}, {139, 0, 1}, {224, 7, 5}, {139, 7, 1}, {139, 12, 9}};
  for (const auto &r : refusals) {
    CurrentCameraTable()->count = 0;
    Orlo_Settings blob = Blob(r.model);
    // A full copy lets the comparison cover every byte, including the request's copies, and not
    // just the field that the parameter would set.
    const Orlo_Settings before = blob;
    EXPECT_EQ(Orlo_SetParam(&blob, r.param, r.value), Orlo_ErrNotSupported) << r.param;
    EXPECT_EQ(std::memcmp(&blob, &before, sizeof blob), 0) << r.param;
  }
}

// Reading back truncates and doesn't round, so a value whose float lies just below it comes back
// one smaller. Callers can't expect to read exactly what they set.
TEST_F(SetParamTest, FloatRoundTrips) {
  Orlo_Settings blob = Blob(139);
  uint32_t value = 0;
  // The float nearest to 6986.923 lies just below it.
  ASSERT_EQ(Orlo_SetParam(&blob, ParamExposure, 6986923), Orlo_Success);
  ASSERT_EQ(Orlo_GetParam(&blob, ParamExposure, &value), Orlo_Success);
  EXPECT_EQ(value, 6986922u);
  // 7500000 is above the limit for model 139 and is stored as 6986.923, so it reads back like the
  // call before it. The setter still reports success, so only a read shows the cap.
  ASSERT_EQ(Orlo_SetParam(&blob, ParamExposure, 7500000), Orlo_Success);
  ASSERT_EQ(Orlo_GetParam(&blob, ParamExposure, &value), Orlo_Success);
  EXPECT_EQ(value, 6986922u);
  // The same loss occurs far from the limit: the float nearest to 0.029 is slightly smaller, which
  // gives 28.99... thousandths and truncates to 28.
  ASSERT_EQ(Orlo_SetParam(&blob, ParamExposure, 29), Orlo_Success);
  ASSERT_EQ(Orlo_GetParam(&blob, ParamExposure, &value), Orlo_Success);
  EXPECT_EQ(value, 28u);
  // An exact quotient comes back unchanged.
  ASSERT_EQ(Orlo_SetParam(&blob, ParamProperty40, 1000000), Orlo_Success);
  ASSERT_EQ(Orlo_GetParam(&blob, ParamProperty40, &value), Orlo_Success);
  EXPECT_EQ(value, 1000000u);
  // Property 64 value 3 becomes code 3, which reads back as 4.
  ASSERT_EQ(Orlo_SetParam(&blob, ParamProperty64, 3), Orlo_Success);
  ASSERT_EQ(Orlo_GetParam(&blob, ParamProperty64, &value), Orlo_Success);
  // Inputs 3 and 4 are both stored as code 3, so the getter can't tell them apart and reports 4.
  EXPECT_EQ(value, 4u);
}

// Follows the fields that depend on each other through a sequence of calls. Mode 2 on model 224
// forces convert to 1 and the output format to 8, and holds the format there until the mode ends.
TEST_F(SetParamTest, CaptureModeThenConvertOff) {
  Orlo_Settings blob = Blob(224);
  ASSERT_EQ(Orlo_SetParam(&blob, ParamCaptureMode, 2), Orlo_Success);
  // Succeeds although the 4 isn't used: while mode 2 is active, the format stays 8. The result
  // code doesn't tell the caller this.
  ASSERT_EQ(Orlo_SetParam(&blob, ParamOutputFormat, 4), Orlo_Success);
  EXPECT_EQ(RecordOf(blob).outputFormat, 8u);
  // Turning convert off also ends mode 2, since that mode needs convert. A mode of 1 would be left
  // as it is.
  ASSERT_EQ(Orlo_SetParam(&blob, ParamConvert, 0), Orlo_Success);
  EXPECT_EQ(RecordOf(blob).mode24, 0u);
  EXPECT_EQ(RecordOf(blob).convert, 0u);
  // The format isn't put back to its earlier value when the mode ends. It remains 8 until it is
  // set again.
  EXPECT_EQ(RecordOf(blob).outputFormat, 8u);
  // The same request as before now takes effect because mode24 is 0. The camera must be a colour
  // one here: a monochrome camera would store 2 for a requested 4.
  ASSERT_EQ(Orlo_SetParam(&blob, ParamOutputFormat, 4), Orlo_Success);
  EXPECT_EQ(RecordOf(blob).outputFormat, 4u);
}

// Binning has to come first. The region setters multiply by the current factor, while the binning
// setter only realigns a stored width, so a width set earlier would not be scaled.
TEST_F(SetParamTest, BinningThenRegionGivesBinnedUnits) {
  Orlo_Settings blob = Blob(139);
  ASSERT_EQ(Orlo_SetParam(&blob, ParamBinning, 2), Orlo_Success);
  // Stored as 320 x 2 = 640, already a multiple of 8 x 2, so nothing is lost to alignment and the
  // read divides back to 320.
  ASSERT_EQ(Orlo_SetParam(&blob, ParamRoiWidth, 320), Orlo_Success);
  // 100 x 2 = 200 is a multiple of both 8 and 2, so it is kept. At factor 1 the same request would
  // be aligned down to 96.
  ASSERT_EQ(Orlo_SetParam(&blob, ParamRoiX, 100), Orlo_Success);
  uint32_t value = 0;
  ASSERT_EQ(Orlo_GetParam(&blob, ParamRoiWidth, &value), Orlo_Success);
  EXPECT_EQ(value, 320u);
  ASSERT_EQ(Orlo_GetParam(&blob, ParamRoiX, &value), Orlo_Success);
  EXPECT_EQ(value, 100u);
  // The record holds unbinned pixels; only the parameter calls use binned units.
  EXPECT_EQ(RecordOf(blob).format.offsetX, 200u);
}

TEST_F(SetParamTest, WhiteBalanceUsesTheCurrentRecordsColour) {
  // The blob says colour, the camera's current record says monochrome.
  CameraEntry &cam = AddCamera(kHandle, {139, false, 1280, 1024});
  Orlo_Settings blob = BlobOf(cam);
  RecordOf(blob).colourPattern = 9.0f;
  EXPECT_EQ(Orlo_SetParam(&blob, ParamWbGain41, 2000), Orlo_ErrNotSupported);
  // The call is refused for monochrome, yet the gain is stored. The error tells the caller about
  // the camera, not that the blob is unchanged.
  EXPECT_EQ(RecordOf(blob).wbGain41, 2.0f);
  // Swaps the two sides, so that the blob now says monochrome and the camera colour. Success then
  // shows that the camera's entry decides, and not that either side would do.
  cam.current.colourPattern = 9.0f;
  RecordOf(blob).colourPattern = 0.0f;
  EXPECT_EQ(Orlo_SetParam(&blob, ParamWbGain41, 2000), Orlo_Success);
}

// One call of the signed or the 64-bit setter, both with parameter number 0.
struct WideCase {
  const char *label;
  uint32_t model;
  bool s32;  // else 64-bit
  // Holds the input of both families. A negative s32 value is kept as its 32-bit pattern and cast
  // back at the call: -5 is held as 4294967291 and becomes -5 again. It must be raised to the
  // minimum; a setter that read it as unsigned would lower it to the maximum.
  uint64_t value;
  float stored;  // prop40 for s32, exposure for 64
};

// The 64-bit exposure counts millionths, so the A limit of 6986923000 is the same 6986.923 as in
// the 32-bit table. Two rules differ from the 32-bit setter: the minimum of model 239 is truncated
// to 10499 millionths instead of raised to 11 thousandths, and an unlisted model stores the
// requested exposure instead of a fixed 15.
const WideCase kWideCases[] = {
    {"s32 -5 on C raised", 485, true, static_cast<uint32_t>(-5), 1.0f},
    {"s32 large on A lowered", 139, true, 5000000, 3.875f},
    {"s32 in range on B", 224, true, 2000000, 2.0f},
    {"s32 239 raised to the minimum record", 239, true, static_cast<uint32_t>(-7), 1.25f},
    {"s32 239 lowered to the maximum record", 239, true, 0x7FFFFFFF, 3.5f},
    {"s32 other always 1", kModelOther, true, 2000000, 1.0f},
    {"64 A capped", 139, false, 7000000000u, Millionths(6986923000.0)},
    {"64 B capped", 158, false, ~0ull, Millionths(8842477000.0)},
    {"64 C in range", 428, false, 123456789, Millionths(123456789.0)},
    {"64 239 raised to the truncated minimum record", 239, false, 1, Millionths(10499.0)},
    {"64 239 lowered to the maximum record", 239, false, 20000000000u, 10.0f},
    {"64 other not limited", kModelOther, false, 123456789000000u, Millionths(123456789000000.0)},
};

// Every row expects success, since an out-of-range value is clamped and not refused. The field and
// its copy in the capture request must agree.
TEST_F(SetParamTest, WideFamiliesFollowTheirModelRules) {
  for (const WideCase &c : kWideCases) {
    SCOPED_TRACE(c.label);
    CurrentCameraTable()->count = 0;
    Orlo_Settings blob = Blob(c.model);
    // Taken before the call because the 64-bit setter must leave the request's timeout alone,
    // unlike parameter 2, which sets it to the exposure plus 3000.
    const float timeoutBefore = RecordOf(blob).request.reqTimeout;
    if (c.s32) {
      // The narrowing cast restores the sign of the values that the table holds as 32-bit
      // patterns.
      EXPECT_EQ(Orlo_SetParamS32(&blob, ParamS32Property40, static_cast<int32_t>(c.value)), Orlo_Success);
      EXPECT_EQ(RecordOf(blob).prop40, c.stored);
      EXPECT_EQ(RecordOf(blob).request.reqProp40, c.stored);
    } else {
      EXPECT_EQ(Orlo_SetParam64(&blob, Param64Exposure, c.value), Orlo_Success);
      EXPECT_EQ(RecordOf(blob).exposure, c.stored);
      EXPECT_EQ(RecordOf(blob).request.reqExposure, c.stored);
      EXPECT_EQ(RecordOf(blob).request.reqTimeout, timeoutBefore);
    }
  }
}

// The value 2000000 would be accepted under number 0, so the number alone causes the refusal. The
// final comparison shows that neither call wrote to the blob.
TEST_F(SetParamTest, WideFamiliesSupportNumberZeroOnly) {
  Orlo_Settings blob = Blob(139);
  const Orlo_Settings before = blob;
  EXPECT_EQ(Orlo_SetParamS32(&blob, 1, 2000000), Orlo_ErrNotSupported);
  EXPECT_EQ(Orlo_SetParam64(&blob, 1, 2000000), Orlo_ErrNotSupported);
  EXPECT_EQ(std::memcmp(&blob, &before, sizeof blob), 0);
}

// The blob starts with two faults at once, an unregistered camera and a wrong size word. The error
// returned therefore shows which check runs first in each of the three setters.
TEST_F(SetParamTest, CameraIsCheckedBeforeSize) {
  Orlo_Settings blob = Blob(139);
  RecordOf(blob).camera = 0x999;
  blob.words[0] = 100;
  const Orlo_Settings before = blob;
  EXPECT_EQ(Orlo_SetParam(&blob, ParamExposure, 5000), Orlo_ErrInvalidHandle);
  EXPECT_EQ(Orlo_SetParamS32(&blob, ParamS32Property40, 2000000), Orlo_ErrInvalidHandle);
  EXPECT_EQ(Orlo_SetParam64(&blob, Param64Exposure, 2000000), Orlo_ErrInvalidHandle);
  // With the camera valid again, the size is the only fault left, and the error changes to
  // Orlo_ErrBadSettings.
  RecordOf(blob).camera = kHandle;
  EXPECT_EQ(Orlo_SetParam(&blob, ParamExposure, 5000), Orlo_ErrBadSettings);
  EXPECT_EQ(Orlo_SetParamS32(&blob, ParamS32Property40, 2000000), Orlo_ErrBadSettings);
  EXPECT_EQ(Orlo_SetParam64(&blob, Param64Exposure, 2000000), Orlo_ErrBadSettings);
  // Puts the test's own edit back, so that the comparison with the earlier copy would show only
  // what the setters wrote.
  RecordOf(blob).camera = 0x999;
  EXPECT_EQ(std::memcmp(&blob, &before, sizeof blob), 0);
  // A null blob has no camera to look up, so it is reported as bad settings and not as an invalid
  // handle.
  EXPECT_EQ(Orlo_SetParam(nullptr, ParamExposure, 5000), Orlo_ErrBadSettings);
}

// Only binY is zero, yet the x and width setters refuse as well, so a zero in either axis blocks
// all four region parameters. They refuse before writing, which the comparison after each call
// confirms.
TEST_F(SetParamTest, ZeroBinningRefusesTheRegionSetters) {
  Orlo_Settings blob = Blob(139);
  RecordOf(blob).format.binY = 0;
  const Orlo_Settings before = blob;
  for (uint32_t param : {13u, 14u, 15u, 16u}) {
    EXPECT_EQ(Orlo_SetParam(&blob, param, 64), Orlo_ErrBadSettings) << param;
    EXPECT_EQ(std::memcmp(&blob, &before, sizeof blob), 0) << param;
  }
  // Binning divides only by the new factor, so it repairs such a blob.
  EXPECT_EQ(Orlo_SetParam(&blob, ParamBinning, 2), Orlo_Success);
  EXPECT_EQ(RecordOf(blob).format.binY, 2u);
}

// Holds a tagged blob, the body it leads to, and a snapshot of each. The tests can then tell a
// write to the body from a write to the blob.
class TaggedSetTest : public SetParamTest {
 protected:
  void SetUp() override {
    // The base setup runs first, so that the camera table is ready before a camera is added to it.
    SetParamTest::SetUp();
    // Copies the camera's record. Tests derive their variants from record_ without touching the
    // registered entry.
    record_ = AddCamera(kHandle, {139, true, 1280, 1024}).current;
    MakeTagged(blob_, body_, record_);
    // The snapshots have to follow MakeTagged, which fills both buffers.
    blobBefore_ = blob_;
    std::memcpy(bodyBefore_, body_, sizeof body_);
  }
  bool BlobUnchanged() const { return std::memcmp(&blob_, &blobBefore_, sizeof blob_) == 0; }
  // Compares with the last snapshot, so a test that rebuilds the body has to refresh bodyBefore_
  // before it relies on this.
  bool BodyUnchanged() const { return std::memcmp(body_, bodyBefore_, sizeof body_) == 0; }
  // Returns a copy of the record as it is now. Call it again after each setter; a result kept from
  // before the call would be stale.
  SettingsRecord Body() const { return RecordOfBody(body_); }

  SettingsRecord record_{};
  Orlo_Settings blob_{};
  Orlo_Settings blobBefore_{};
  unsigned char body_[kSettingsBodySize] = {};
  unsigned char bodyBefore_[kSettingsBodySize] = {};
};

// All three setters must follow the tag and write the changed record to the body. The calls build
// on each other, and the last blob check covers them all.
TEST_F(TaggedSetTest, SetterWritesTheBodyNotTheBlob) {
  EXPECT_EQ(Orlo_SetParam(&blob_, ParamExposure, 2500), Orlo_Success);
  EXPECT_TRUE(BlobUnchanged());
  EXPECT_EQ(Body().exposure, 2.5f);
  EXPECT_EQ(Body().request.reqExposure, 2.5f);
  // The model and the handle show that the rest of the record survives the write-back and not just
  // the field that was set.
  EXPECT_EQ(Body().model, 139u);
  EXPECT_EQ(Body().camera, kHandle);
  // The body's last four bytes lie past the record and keep their contents.
  EXPECT_EQ(std::memcmp(body_ + 248, bodyBefore_ + 248, 4), 0);
  EXPECT_EQ(Orlo_SetParamS32(&blob_, ParamS32Property40, 2000000), Orlo_Success);
  EXPECT_EQ(Body().prop40, 2.0f);
  EXPECT_EQ(Orlo_SetParam64(&blob_, Param64Exposure, 3000000), Orlo_Success);
  EXPECT_EQ(Body().exposure, 3.0f);
  EXPECT_TRUE(BlobUnchanged());
}

// A refusal that changes a field must reach the body too. Returning the error before the
// write-back would lose the stored zero.
TEST_F(TaggedSetTest, RefusalsThatStoreAValueAreWrittenBack) {
  SettingsRecord r = record_;
  // Both fields start nonzero, so the zeros read from the body can only come from the setters.
  r.factor41 = 3;
  r.mode24 = 1;
  MakeTagged(blob_, body_, r);
  EXPECT_EQ(Orlo_SetParam(&blob_, ParamScaleFactor, 2), Orlo_ErrNotSupported);
  EXPECT_EQ(Body().factor41, 0u);
  EXPECT_EQ(Orlo_SetParam(&blob_, ParamCaptureMode, 2), Orlo_ErrNotSupported);
  EXPECT_EQ(Body().mode24, 0u);
}

// Tries the three checks that end a call early: an unknown camera, a wrong size word and a zero
// binning factor. Each part rebuilds the blob and body and takes a new body snapshot, so that no
// fault carries over to the next.
TEST_F(TaggedSetTest, EarlyRefusalsWriteNothingBack) {
  SettingsRecord r = record_;
  r.camera = 0x999;
  MakeTagged(blob_, body_, r);
  std::memcpy(bodyBefore_, body_, sizeof body_);
  EXPECT_EQ(Orlo_SetParam(&blob_, ParamExposure, 2500), Orlo_ErrInvalidHandle);
  EXPECT_TRUE(BodyUnchanged());

  // Restores a record with a valid camera, which leaves the size word as the only fault in this
  // part.
  MakeTagged(blob_, body_, record_);
  std::memcpy(bodyBefore_, body_, sizeof body_);
  blob_.words[0] = 4;  // the blob's own size word counts, not the body's
  EXPECT_EQ(Orlo_SetParam(&blob_, ParamExposure, 2500), Orlo_ErrBadSettings);
  EXPECT_TRUE(BodyUnchanged());

  // Starts again from the good record; otherwise the camera 0x999 set above would be reported
  // before the binning factor is looked at.
  r = record_;
  r.format.binX = 0;
  MakeTagged(blob_, body_, r);
  std::memcpy(bodyBefore_, body_, sizeof body_);
  // A region parameter is needed here, because these setters refuse a zero factor. Setting the
  // binning would replace the factor and succeed.
  EXPECT_EQ(Orlo_SetParam(&blob_, ParamRoiWidth, 64), Orlo_ErrBadSettings);
  EXPECT_TRUE(BodyUnchanged());
}

}  // namespace
}  // namespace orlo::test
