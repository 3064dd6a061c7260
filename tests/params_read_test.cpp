// params_read_test.cpp: Orlo_GetParam and its signed and 64-bit twins: the
// value of every catalogue row, the unit conversions, unsupported numbers,
// the order of the blob and camera checks, and the tagged form.
#include <cmath>
#include <cstring>
#include <limits>

#include "params_fixture.h"
#include "settings/param_catalogue.h"

namespace orlo::test {
namespace {

constexpr Orlo_Handle kHandle = 0x51;
constexpr uint32_t kUntouched = 0xDEADBEEFu;

class GetParamTest : public ParamTableTest {
 protected:
  // Registers a camera under kHandle and returns a blob made from its entry. A loop that calls it
  // again empties the table first, as the handle does not change.
  Orlo_Settings Blob(uint32_t model, bool colour = true) { return BlobOf(AddCamera(kHandle, model, colour)); }

  // Fills value with the marker before the call, so whatever a test gave it beforehand plays no
  // part, and a value still equal to the marker means the call wrote nothing.
  static Orlo_Result Get(Orlo_Settings &blob, uint32_t param, uint32_t &value) {
    value = kUntouched;
    return Orlo_GetParam(&blob, param, &value);
  }
};

struct ReadCase {
  const char *label;
  uint32_t model;
  bool colour;
  // Edits the record inside the blob before the read. A plain function pointer is enough since the
  // lambdas capture nothing; null keeps the record as the camera was added.
  void (*prepare)(SettingsRecord &);
  uint32_t param;
  uint32_t value;
  // Not tied to value: scale factor on 139 expects the stored 3 together with
  // Orlo_ErrNotSupported, so a caller may find a value in spite of the refusal.
  Orlo_Result result;
};

// clang-format off
const ReadCase kReadCases[] = {
  {"exposure 0.029 truncates to 28", 139, true, [](SettingsRecord &r) { r.exposure = 0.029f; }, 2, 28, Orlo_Success},
  {"exposure 0.05", 139, true, [](SettingsRecord &r) { r.exposure = 0.05f; }, 2, 50, Orlo_Success},
  {"binning reads binX", 139, true, [](SettingsRecord &r) { r.format.binX = 3; r.format.binY = 2; }, 3, 3, Orlo_Success},
  {"binning-x reads binX", 139, true, [](SettingsRecord &r) { r.format.binX = 3; r.format.binY = 2; }, 4, 3, Orlo_Success},
  {"binning-y reads binY", 139, true, [](SettingsRecord &r) { r.format.binX = 3; r.format.binY = 2; }, 5, 2, Orlo_Success},
  {"model class 485", 485, true, nullptr, 6, 6, Orlo_Success},
  {"model class 453", 453, true, nullptr, 6, 5, Orlo_Success},
  {"model class other", kModelOther, true, nullptr, 6, 5, Orlo_Success},
  {"trigger free run", 139, true, nullptr, 7, 0, Orlo_Success},
  {"trigger soft", 139, true, [](SettingsRecord &r) { r.softTrigger = 7; }, 7, 5, Orlo_Success},
  {"camera format", 139, true, [](SettingsRecord &r) { r.cameraFormat = 5; }, 12, 5, Orlo_Success},
  {"roi-x binned", 139, true, [](SettingsRecord &r) { r.format.offsetX = 101; r.format.binX = 2; }, 13, 50, Orlo_Success},
  {"roi-y binned", 139, true, [](SettingsRecord &r) { r.format.offsetY = 100; r.format.binY = 2; }, 14, 50, Orlo_Success},
  {"roi-width binned", 139, true, [](SettingsRecord &r) { r.format.width = 1280; r.format.binX = 2; }, 15, 640, Orlo_Success},
  {"roi-height binned", 139, true, [](SettingsRecord &r) { r.format.height = 1024; r.format.binY = 4; }, 16, 256, Orlo_Success},
  {"capture mode on 224", 224, true, [](SettingsRecord &r) { r.mode24 = 2; }, 24, 2, Orlo_Success},
  {"capture mode on 160: value and 1", 160, true, [](SettingsRecord &r) { r.mode24 = 2; }, 24, 2, Orlo_ErrNotSupported},
  {"property40 in millionths", 139, true, [](SettingsRecord &r) { r.prop40 = 1.0f; }, 25, 1000000, Orlo_Success},
  {"convert", 139, true, [](SettingsRecord &r) { r.convert = 1; }, 27, 1, Orlo_Success},
  {"wb-gain41 colour", 139, true, [](SettingsRecord &r) { r.wbGain41 = 1.5f; }, 28, 1500, Orlo_Success},
  {"wb-gain41 monochrome: value and 1", 139, false, [](SettingsRecord &r) { r.wbGain41 = 1.5f; }, 28, 1500, Orlo_ErrNotSupported},
  {"wb-gain4344 reads 43", 139, true, [](SettingsRecord &r) { r.wbGain43 = 2.0f; r.wbGain44 = 3.0f; }, 29, 2000, Orlo_Success},
  {"wb-gain4344 monochrome", 139, false, nullptr, 29, 1000, Orlo_ErrNotSupported},
  {"wb-gain42", 139, true, [](SettingsRecord &r) { r.wbGain42 = 0.75f; }, 30, 750, Orlo_Success},
  {"wb-gain42 monochrome", 139, false, nullptr, 30, 1000, Orlo_ErrNotSupported},
  {"property64 code 1", 139, true, [](SettingsRecord &r) { r.prop64 = 1; }, 31, 2, Orlo_Success},
  {"property64 code 2", 139, true, [](SettingsRecord &r) { r.prop64 = 2; }, 31, 4, Orlo_Success},
  {"property64 code 3", 139, true, [](SettingsRecord &r) { r.prop64 = 3; }, 31, 4, Orlo_Success},
  {"property64 code 8", 139, true, [](SettingsRecord &r) { r.prop64 = 8; }, 31, 1, Orlo_Success},
  {"property64 code 5", 139, true, [](SettingsRecord &r) { r.prop64 = 5; }, 31, 0, Orlo_Success},
  {"property64 code 0", 139, true, [](SettingsRecord &r) { r.prop64 = 0; }, 31, 0, Orlo_Success},
  {"output format", 139, true, [](SettingsRecord &r) { r.outputFormat = 11; }, 32, 11, Orlo_Success},
  {"scale factor on 416", 416, true, [](SettingsRecord &r) { r.factor41 = 3; }, 41, 3, Orlo_Success},
  {"scale factor on 139: value and 1", 139, true, [](SettingsRecord &r) { r.factor41 = 3; }, 41, 3, Orlo_ErrNotSupported},
  {"negative exposure keeps the low 32 bits", 139, true, [](SettingsRecord &r) { r.exposure = -1.5f; }, 2, 0xFFFFFA24u, Orlo_Success},
  {"huge exposure keeps the low 32 bits", 139, true, [](SettingsRecord &r) { r.exposure = 1e30f; }, 2, 0, Orlo_Success},
  {"NaN exposure reads 0", 139, true, [](SettingsRecord &r) { r.exposure = std::numeric_limits<float>::quiet_NaN(); }, 2, 0, Orlo_Success},
  {"exposure above 2^32 thousandths wraps", 139, true, [](SettingsRecord &r) { r.exposure = 4294968.0f; }, 2, 704, Orlo_Success},
};
// clang-format on

TEST_F(GetParamTest, EveryRowReadsItsFieldInItsUnit) {
  // Values are scaled first and then cut, not rounded: 0.029 as a float times 1000 is just below
  // 29 and gives 28. Region reads divide sensor pixels by the binning as integers, so an offset of
  // 101 at binX 2 gives 50, and a width of 1280 gives 640.
  for (const ReadCase &c : kReadCases) {
    SCOPED_TRACE(c.label);
    CurrentCameraTable()->count = 0;
    Orlo_Settings blob = Blob(c.model, c.colour);
    if (c.prepare != nullptr) c.prepare(RecordOf(blob));
    uint32_t value = 0;
    EXPECT_EQ(Get(blob, c.param, value), c.result);
    // Exposures outside the 32-bit range keep their low bits: -1.5 becomes -1500, which is
    // 0xFFFFFA24, and 4294968 becomes 4294968000, which less 4294967296 leaves 704.
    EXPECT_EQ(value, c.value);
  }
}

TEST_F(GetParamTest, UnsupportedNumbersReadZeroWithResultOne) {
  // A colour 224 supports the parameters that depend on model or colour, so the numbers below are
  // refused because they have no row and not because of this camera.
  Orlo_Settings blob = Blob(224);
  const uint32_t unsupported[] = {0,  1,  8,  9,  10, 11, 17, 18, 19, 20, 21, 22,   23,
                                  26, 33, 34, 35, 36, 37, 38, 39, 40, 42, 43, 1000, 0xFFFFFFFFu};
  for (uint32_t param : unsupported) {
    uint32_t value = 0;
    EXPECT_EQ(Get(blob, param, value), Orlo_ErrNotSupported) << param;
    EXPECT_EQ(value, 0u) << param;
  }
}

TEST_F(GetParamTest, SmallBlobGivesThreeFromAllThreeBeforeTheCamera) {
  Orlo_Settings blob = Blob(139);
  // One below the accepted 252. The camera is still in the table here, so the size alone causes
  // the refusal.
  blob.words[0] = 251;
  uint32_t value = kUntouched;
  int32_t s32 = 7;
  uint64_t u64 = 7;
  EXPECT_EQ(Orlo_GetParam(&blob, ParamExposure, &value), Orlo_ErrBadSettings);
  EXPECT_EQ(Orlo_GetParamS32(&blob, ParamS32Property40, &s32), Orlo_ErrBadSettings);
  EXPECT_EQ(Orlo_GetParam64(&blob, Param64Exposure, &u64), Orlo_ErrBadSettings);
  RecordOf(blob).camera = 0x999;  // not in the table either: still 3
  EXPECT_EQ(Orlo_GetParam(&blob, ParamExposure, &value), Orlo_ErrBadSettings);
  EXPECT_EQ(value, kUntouched);
  EXPECT_EQ(s32, 7);
  EXPECT_EQ(u64, 7u);
}

TEST_F(GetParamTest, UnknownCameraFailsOnlyThePlainFamily) {
  Orlo_Settings blob = Blob(139);
  // Breaks the link to the table but leaves the record itself readable. The plain family looks the
  // camera up before it reads; the other two families take the value straight from the blob.
  RecordOf(blob).camera = 0x999;
  RecordOf(blob).exposure = 0.029f;
  RecordOf(blob).prop40 = 2.5f;
  uint32_t value = kUntouched;
  EXPECT_EQ(Orlo_GetParam(&blob, ParamExposure, &value), Orlo_ErrInvalidHandle);
  EXPECT_EQ(value, kUntouched);
  int32_t s32 = 0;
  uint64_t u64 = 0;
  EXPECT_EQ(Orlo_GetParamS32(&blob, ParamS32Property40, &s32), Orlo_Success);
  EXPECT_EQ(s32, 2500000);
  EXPECT_EQ(Orlo_GetParam64(&blob, Param64Exposure, &u64), Orlo_Success);
  EXPECT_EQ(u64, 28999u);  // just below 29 thousand millionths
}

TEST_F(GetParamTest, NoTableAtAllGivesNine) {
  Orlo_Settings blob = Blob(139);
  // Comes after Blob, which needs the table to register the camera. A lookup with no table must
  // end like a handle that is not found.
  ExchangeCameraTable(nullptr);
  uint32_t value = kUntouched;
  EXPECT_EQ(Orlo_GetParam(&blob, ParamExposure, &value), Orlo_ErrInvalidHandle);
  EXPECT_EQ(value, kUntouched);
}

TEST_F(GetParamTest, WideFamiliesReadNumberZeroOnly) {
  Orlo_Settings blob = Blob(139);
  RecordOf(blob).prop40 = -1.5f;
  // Times 1000000 this needs 33 bits; cut to 32 it would read 705032704.
  RecordOf(blob).exposure = 5000.0f;
  int32_t s32 = 7;
  uint64_t u64 = 7;
  EXPECT_EQ(Orlo_GetParamS32(&blob, ParamS32Property40, &s32), Orlo_Success);
  EXPECT_EQ(s32, -1500000);
  EXPECT_EQ(Orlo_GetParam64(&blob, Param64Exposure, &u64), Orlo_Success);
  EXPECT_EQ(u64, 5000000000u);  // all 64 bits
  EXPECT_EQ(Orlo_GetParamS32(&blob, 1, &s32), Orlo_ErrNotSupported);
  EXPECT_EQ(s32, 0);
  // Number 2 is exposure in the plain family but does not exist here: the wide families have a
  // numbering of their own, in which exposure is 0.
  EXPECT_EQ(Orlo_GetParam64(&blob, 2, &u64), Orlo_ErrNotSupported);
  EXPECT_EQ(u64, 0u);
}

TEST_F(GetParamTest, NegativeExposureIsASigned64BitValue) {
  Orlo_Settings blob = Blob(139);
  RecordOf(blob).exposure = -0.5f;
  uint64_t u64 = 0;
  EXPECT_EQ(Orlo_GetParam64(&blob, Param64Exposure, &u64), Orlo_Success);
  // The output type is unsigned, so -500000 arrives as 2 to the power 64 less 500000, and the
  // caller has to cast it back.
  EXPECT_EQ(static_cast<int64_t>(u64), -500000);
}

TEST_F(GetParamTest, ZeroBinningRefusesTheRegionReadsOnly) {
  Orlo_Settings blob = Blob(139);
  // Region reads divide by the binning, so a zero must be caught before the division.
  RecordOf(blob).format.binX = 0;
  // One zero refuses all four, also roi-y and roi-height, which divide by binY and could have been
  // worked out from it.
  for (uint32_t param : {13u, 14u, 15u, 16u}) {
    uint32_t value = 0;
    EXPECT_EQ(Get(blob, param, value), Orlo_ErrBadSettings) << param;
    EXPECT_EQ(value, kUntouched) << param;
  }
  // The reverse case: binX is put back so that binY alone causes the refusal.
  RecordOf(blob).format.binX = 1;
  RecordOf(blob).format.binY = 0;
  uint32_t value = 0;
  EXPECT_EQ(Get(blob, ParamRoiY, value), Orlo_ErrBadSettings);
  // Reading the binning itself needs no division, so the zero is reported as it stands.
  EXPECT_EQ(Get(blob, ParamBinningY, value), Orlo_Success);
  EXPECT_EQ(value, 0u);
}

TEST_F(GetParamTest, TaggedFormReadsTheBodyAndWritesNothing) {
  CameraEntry &cam = AddCamera(kHandle, 139, true);
  SettingsRecord record = cam.current;
  // Changed in the copy and not in cam.current, so the values below must come from the body: 0.25
  // times 1000 is 250, and a width of 1000 at binX 2 is 500.
  record.exposure = 0.25f;
  record.format.width = 1000;
  record.format.binX = 2;
  Orlo_Settings blob;
  unsigned char body[kSettingsBodySize];
  MakeTagged(blob, body, record);
  const Orlo_Settings blobBefore = blob;
  unsigned char bodyBefore[kSettingsBodySize];
  std::memcpy(bodyBefore, body, sizeof body);

  uint32_t value = 0;
  EXPECT_EQ(Get(blob, ParamExposure, value), Orlo_Success);
  EXPECT_EQ(value, 250u);
  EXPECT_EQ(Get(blob, ParamRoiWidth, value), Orlo_Success);
  EXPECT_EQ(value, 500u);
  uint64_t u64 = 0;
  EXPECT_EQ(Orlo_GetParam64(&blob, Param64Exposure, &u64), Orlo_Success);
  EXPECT_EQ(u64, 250000u);
  EXPECT_EQ(std::memcmp(&blob, &blobBefore, sizeof blob), 0);
  EXPECT_EQ(std::memcmp(body, bodyBefore, sizeof body), 0);
}

TEST_F(GetParamTest, BadPointersAreRefused) {
  Orlo_Settings blob = Blob(139);
  EXPECT_EQ(Orlo_GetParam(&blob, ParamExposure, nullptr), Orlo_ErrInvalidValue);
  EXPECT_EQ(Orlo_GetParamS32(&blob, ParamS32Property40, nullptr), Orlo_ErrInvalidValue);
  EXPECT_EQ(Orlo_GetParam64(&blob, Param64Exposure, nullptr), Orlo_ErrInvalidValue);
  uint32_t value = kUntouched;
  // A null blob counts as bad settings, a null output as an invalid value.
  EXPECT_EQ(Orlo_GetParam(nullptr, ParamExposure, &value), Orlo_ErrBadSettings);
  // A tagged blob whose body address is null.
  unsigned char body[kSettingsBodySize];
  MakeTagged(blob, body, RecordOf(blob));
  // Clears the pointer by bytes, as it lies at an offset inside the blob. The call has to notice
  // the null before it looks for a record there, and must leave value alone.
  std::memset(reinterpret_cast<unsigned char *>(&blob) + kTagPointerOffset, 0, sizeof(void *));
  EXPECT_EQ(Orlo_GetParam(&blob, ParamExposure, &value), Orlo_ErrBadSettings);
  EXPECT_EQ(value, kUntouched);
}

// The public lists name every parameter the catalogue describes, and only those.
TEST(ParamCatalogueTest, EveryListedParameterHasItsRow) {
  // Counts the list entries. Finding a row for each entry and then matching this count to the
  // catalogue's size shows that the catalogue has no row beyond the list, as long as the listed
  // parameters differ.
  size_t listed = 0;
// The list macro expands this once for each parameter. The null test has to be the ASSERT form,
// which leaves the test at once, because the next statement reads through the pointer.
#define EXPECT_PLAIN_ROW(param, value, text)       \
  ++listed;                                        \
  ASSERT_NE(FindParamRow(param), nullptr) << text; \
  EXPECT_EQ(FindParamRow(param)->number, uint32_t{value}) << text;
  ORLO_PARAM_LIST(EXPECT_PLAIN_ROW)
#undef EXPECT_PLAIN_ROW
  EXPECT_EQ(ParamCatalogue().size(), listed);
  EXPECT_EQ(FindParamRow(1), nullptr);
// Checks that the row exists and no more: the two adapters below accept the number from their list
// but do not compare it.
#define EXPECT_WIDE_ROW(family, name, text) EXPECT_NE(FindWideParamRow(family, name), nullptr) << text;
#define EXPECT_S32_ROW(name, number, text) EXPECT_WIDE_ROW(ParamFamily::Signed, name, text)
#define EXPECT_64_ROW(name, number, text) EXPECT_WIDE_ROW(ParamFamily::Wide64, name, text)
  ORLO_PARAM_S32_LIST(EXPECT_S32_ROW)
  ORLO_PARAM_64_LIST(EXPECT_64_ROW)
#undef EXPECT_S32_ROW
#undef EXPECT_64_ROW
#undef EXPECT_WIDE_ROW
}

}  // namespace
}  // namespace orlo::test
