// params_tables_test.cpp: Orlo_GetParamSparseTable with its capacity rule and
// list orders, and the support queries with their S32 and 64-bit twins.
#include <algorithm>
#include <cstring>
#include <vector>

#include "params_fixture.h"

namespace orlo::test {
namespace {

constexpr Orlo_Handle kHandle = 0x2A;
// Appears in no expected list, so a slot that still holds it was not written.
constexpr uint32_t kSentinel = 0xEEEEEEEEu;

struct ListCase {
  const char *label;
  uint32_t model;
  bool colour;
  uint32_t param;
  std::vector<uint32_t> values;
  // May be a refusal beside a full list: capture modes on 139 fill in {0, 2} and still return
  // Orlo_ErrNotSupported.
  Orlo_Result result;
};

constexpr Orlo_Result kOk = Orlo_Success;
constexpr Orlo_Result kNo = Orlo_ErrNotSupported;

const ListCase kListCases[] = {
    {"binning, pair models", 139, true, 3, {1, 2}, kOk},
    {"binning-x, pair models (B)", 418, true, 4, {1, 2}, kOk},
    {"binning-y, pair models", 227, true, 5, {1, 2}, kOk},
    {"binning, group C", 428, true, 3, {1, 2, 4}, kOk},
    {"binning, 239", 239, true, 5, {1}, kOk},
    {"model class 485", 485, true, 6, {6}, kOk},
    {"model class other", kModelOther, true, 6, {5}, kOk},
    {"trigger, soft-trigger models", 453, true, 7, {0, 5}, kOk},
    {"trigger, free-run models", 239, true, 7, {0}, kOk},
    {"trigger, free-run models (224)", 224, true, 7, {0}, kOk},
    {"camera formats monochrome", 139, false, 12, {0, 2, 1, 3}, kOk},
    {"camera formats colour", 139, true, 12, {0, 1, 4, 5, 2, 3}, kOk},
    {"capture modes 416", 416, true, 24, {0, 2}, kOk},
    {"capture modes 139: list and 1", 139, true, 24, {0, 2}, kNo},
    {"property64", kModelOther, false, 31, {0, 1, 2, 3, 8}, kOk},
    {"output formats monochrome", 139, false, 32, {2, 3, 8, 10, 11, 12, 0, 1}, kOk},
    {"output formats colour", 485, true, 32, {4, 5, 8, 10, 11, 12, 0, 1, 2, 3}, kOk},
    {"scale factors 160", 160, true, 41, {1, 2, 3, 4}, kOk},
};

class SparseTableTest : public ParamTableTest {
 protected:
  // Runs the query with the given capacity over a sentinel-filled array.
  Orlo_Result Query(Orlo_Settings &blob, uint32_t param, int32_t capacity) {
    // 16 slots hold the longest list, 10 entries, and the largest capacity tried on it, 13, so a
    // write beyond the list lands on a sentinel and Written counts it.
    array_.assign(16, kSentinel);
    count_ = capacity;
    return Orlo_GetParamSparseTable(&blob, param, array_.data(), &count_);
  }
  // Counts changed slots anywhere in the array, so a stray write past the reported count shows up
  // too.
  size_t Written() const {
    return static_cast<size_t>(std::count_if(array_.begin(), array_.end(), [](uint32_t v) { return v != kSentinel; }));
  }

  std::vector<uint32_t> array_;
  int32_t count_ = 0;
};

TEST_F(SparseTableTest, EveryListWithCapacitiesBelowAtAndAbove) {
  for (const ListCase &c : kListCases) {
    SCOPED_TRACE(c.label);
    CurrentCameraTable()->count = 0;
    Orlo_Settings blob = BlobOf(AddCamera(kHandle, {c.model, c.colour, 1280, 1024}));
    const auto n = static_cast<int32_t>(c.values.size());
    for (int32_t capacity : {0, -3, 1, n - 1, n, n + 3}) {
      SCOPED_TRACE(capacity);
      EXPECT_EQ(Query(blob, c.param, capacity), c.result);
      // The count goes in as capacity and comes out as the smaller of capacity and list length.
      // For {1, 2, 4} a capacity of 2 gives 2, a capacity of 6 gives 3, and -3 stays -3. A cut
      // list returns the same result as a whole one, so a count equal to the capacity may mean
      // that there is more.
      const int32_t expected = std::min(capacity, n);
      EXPECT_EQ(count_, expected);
      // A negative count must not reach the cast to size_t, where it would become a huge length.
      const size_t written = expected > 0 ? static_cast<size_t>(expected) : 0;
      EXPECT_EQ(Written(), written);
      EXPECT_TRUE(std::equal(c.values.begin(), c.values.begin() + static_cast<long>(written), array_.begin()));
    }
  }
}

TEST_F(SparseTableTest, RowsWithoutAList) {
  const struct {
    const char *label;
    uint32_t model;
    uint32_t param;
    int32_t countAfter;  // -1: unchanged
  } cases[] = {
      {"binning, model outside the groups", kModelOther, 3, -1},
      {"binning-y, model outside the groups", 1, 5, -1},
      {"trigger, other model", kModelOther, 7, 0},
      {"scale factor, 139", 139, 41, 0},
      {"scale factor, model 0", 0, 41, 0},
      {"exposure", 139, 2, 0},
      {"roi-width", 139, 15, 0},
      {"convert", 139, 27, 0},
      {"unsupported 8", 139, 8, 0},
      {"unsupported 99", 139, 99, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    CurrentCameraTable()->count = 0;
    Orlo_Settings blob = BlobOf(AddCamera(kHandle, c.model));
    EXPECT_EQ(Query(blob, c.param, 4), Orlo_ErrNotSupported);
    // Two kinds of refusal: binning on a model outside the groups leaves the capacity in count,
    // while the other rows set it to 0. A count of 4 after the first kind does not mean four
    // entries, so a caller has to look at the result as well.
    EXPECT_EQ(count_, c.countAfter < 0 ? 4 : c.countAfter);
    EXPECT_EQ(Written(), 0u);
  }
}

TEST_F(SparseTableTest, ChecksComeInOrderAndWriteNothing) {
  Orlo_Settings blob = BlobOf(AddCamera(kHandle, 139));
  RecordOf(blob).camera = 0x999;
  blob.words[0] = 251;
  // Size and camera are both wrong here, and the size is reported; once it is repaired the camera
  // error comes through. The count keeps the capacity in both cases.
  EXPECT_EQ(Query(blob, ParamOutputFormat, 8), Orlo_ErrBadSettings);
  EXPECT_EQ(count_, 8);
  blob.words[0] = 252;
  EXPECT_EQ(Query(blob, ParamOutputFormat, 8), Orlo_ErrInvalidHandle);
  EXPECT_EQ(count_, 8);
  EXPECT_EQ(Written(), 0u);
  RecordOf(blob).camera = kHandle;
  uint32_t values[4] = {};
  EXPECT_EQ(Orlo_GetParamSparseTable(&blob, ParamOutputFormat, values, nullptr), Orlo_ErrInvalidValue);
  // A null array with room asked for is refused rather than written through.
  int32_t count = 3;
  EXPECT_EQ(Orlo_GetParamSparseTable(&blob, ParamOutputFormat, nullptr, &count), Orlo_ErrInvalidValue);
  EXPECT_EQ(count, 3);
  // With no room nothing would be stored, so a null array is accepted.
  count = 0;
  EXPECT_EQ(Orlo_GetParamSparseTable(&blob, ParamOutputFormat, nullptr, &count), Orlo_Success);
}

TEST_F(SparseTableTest, ListFollowsTheBlobsModelAndColour) {
  Orlo_Settings blob = BlobOf(AddCamera(kHandle, 139, true));
  // The table still says colour 139. Following the blob gives the monochrome list of 4 formats,
  // not 6, and the binning list {1, 2, 4} of 428, not the {1, 2} of 139. The Min and Max
  // operations do the opposite and follow the camera's limit records.
  RecordOf(blob).colourPattern = 0.0f;
  RecordOf(blob).model = 428;
  EXPECT_EQ(Query(blob, ParamCameraFormat, 16), Orlo_Success);
  EXPECT_EQ(count_, 4);
  EXPECT_EQ(Query(blob, ParamBinning, 16), Orlo_Success);
  EXPECT_EQ(count_, 3);
}

TEST_F(SparseTableTest, TaggedBodyIsReadNeverWritten) {
  CameraEntry &cam = AddCamera(kHandle, 160, true);
  Orlo_Settings blob;
  unsigned char body[kSettingsBodySize];
  MakeTagged(blob, body, cam.current);
  unsigned char before[kSettingsBodySize];
  std::memcpy(before, body, sizeof body);
  EXPECT_EQ(Query(blob, ParamScaleFactor, 16), Orlo_Success);
  EXPECT_EQ(count_, 4);
  EXPECT_EQ(Orlo_IsSparseTable(&blob, ParamCaptureMode), Orlo_Success);
  EXPECT_EQ(std::memcmp(body, before, sizeof body), 0);
}

TEST_F(SparseTableTest, WideFamiliesHaveNoLists) {
  Orlo_Settings blob = BlobOf(AddCamera(kHandle, 139));
  uint32_t values[2] = {kSentinel, kSentinel};
  int32_t count = 2;
  EXPECT_EQ(Orlo_GetParamSparseTableS32(&blob, 0, values, &count), Orlo_ErrNotSupported);
  EXPECT_EQ(Orlo_GetParamSparseTable64(&blob, 0, values, &count), Orlo_ErrNotSupported);
  // These refusals leave count and array as they were, whereas the plain call sets count to 0 for
  // a number without a list.
  EXPECT_EQ(count, 2);
  EXPECT_EQ(values[0], kSentinel);
}

// ---- Support queries ----------------------------------------------------------

class SupportTest : public ParamTableTest {};

bool In(std::initializer_list<uint32_t> list, uint32_t v) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

TEST_F(SupportTest, IsSparseTable) {
  for (uint32_t model : {139u, 160u, 224u, 416u, kModelOther}) {
    CurrentCameraTable()->count = 0;
    Orlo_Settings blob = BlobOf(AddCamera(kHandle, model));
    // Runs past 41, the highest number expected to be supported, so the gaps and the end are
    // checked as well.
    for (uint32_t param = 0; param < 46; ++param) {
      // Tells whether the parameter is of the list kind, not whether a list exists for this model:
      // binning is a yes for kModelOther and 41 a yes for 139, though the list call refuses both.
      // 24 alone depends on the model.
      const bool yes = In({3, 4, 5, 6, 7, 12, 31, 32, 41}, param) || (param == 24 && ModelRowOf(model).scaleMode);
      EXPECT_EQ(Orlo_IsSparseTable(&blob, param), yes ? kOk : kNo) << model << " " << param;
    }
  }
}

TEST_F(SupportTest, IsRangeTableFollowsTheCurrentRecordsColour) {
  for (bool colour : {true, false}) {
    CurrentCameraTable()->count = 0;
    CameraEntry &cam = AddCamera(kHandle, 139, colour);
    Orlo_Settings blob = BlobOf(cam);
    // Set against the camera's colour, so a query that looked at the blob would answer 28, 29 and
    // 30 the wrong way round.
    RecordOf(blob).colourPattern = colour ? 0.0f : 8.0f;  // the blob's colour plays no part
    for (uint32_t param = 0; param < 46; ++param) {
      const bool yes = In({2, 13, 14, 15, 16, 25}, param) || (colour && In({28, 29, 30}, param));
      EXPECT_EQ(Orlo_IsRangeTable(&blob, param), yes ? kOk : kNo) << colour << " " << param;
    }
  }
}

TEST_F(SupportTest, IsParamSupported) {
  const struct {
    uint32_t model;
    bool colour;
  } cameras[] = {{139, true}, {139, false}, {224, true}, {416, false}, {kModelOther, true}};
  for (const auto &c : cameras) {
    CurrentCameraTable()->count = 0;
    AddCamera(kHandle, c.model, c.colour);
    for (uint32_t param = 0; param < 46; ++param) {
      bool yes = In({2, 3, 4, 5, 6, 7, 12, 13, 14, 15, 16, 25, 27, 31, 32}, param);
      // Two groups have a condition: 24 and 41 need a model with scaleMode, 28 to 30 a colour
      // camera. The conditions are independent: the monochrome 416 meets the first and fails the
      // second.
      yes = yes || (In({24, 41}, param) && ModelRowOf(c.model).scaleMode) || (In({28, 29, 30}, param) && c.colour);
      EXPECT_EQ(Orlo_IsParamSupported(kHandle, param), yes ? kOk : kNo) << c.model << " " << param;
    }
  }
  EXPECT_EQ(Orlo_IsParamSupported(kHandle, 0xFFFFFFFFu), kNo);
}

TEST_F(SupportTest, IsParamSupportedWithAnUnknownHandle) {
  AddCamera(kHandle, 224, true);  // supports all five, but under another handle
  for (Orlo_Handle handle : {Orlo_Handle{0}, Orlo_Handle{0x999}}) {
    // The conditional parameters need the camera's entry, so without one they are refused; the
    // parameters in the next loop have no condition and succeed even for an unknown handle.
    for (uint32_t param : {24u, 28u, 29u, 30u, 41u}) EXPECT_EQ(Orlo_IsParamSupported(handle, param), kNo) << param;
    for (uint32_t param : {2u, 7u, 16u, 27u, 32u}) EXPECT_EQ(Orlo_IsParamSupported(handle, param), kOk) << param;
    EXPECT_EQ(Orlo_IsParamSupported(handle, 8), kNo);
  }
  // No table at all must give the same split as an unknown handle.
  ExchangeCameraTable(nullptr);
  EXPECT_EQ(Orlo_IsParamSupported(kHandle, 28), kNo);
  EXPECT_EQ(Orlo_IsParamSupported(kHandle, 13), kOk);
}

TEST_F(SupportTest, WideFamilyTwins) {
  Orlo_Settings blob = BlobOf(AddCamera(kHandle, 139));
  // Zero, a known and an unknown handle must agree: the wide families answer by number alone.
  for (Orlo_Handle handle : {Orlo_Handle{0}, kHandle, Orlo_Handle{0x999}}) {
    EXPECT_EQ(Orlo_IsParamS32Supported(handle, 0), kOk);
    EXPECT_EQ(Orlo_IsParam64Supported(handle, 0), kOk);
    EXPECT_EQ(Orlo_IsParamS32Supported(handle, 1), kNo);
    EXPECT_EQ(Orlo_IsParam64Supported(handle, 2), kNo);
  }
  EXPECT_EQ(Orlo_IsSparseTableS32(&blob, 0), kNo);
  EXPECT_EQ(Orlo_IsSparseTable64(&blob, 0), kNo);
  EXPECT_EQ(Orlo_IsRangeTableS32(&blob, 0), kOk);
  EXPECT_EQ(Orlo_IsRangeTable64(&blob, 0), kOk);
  EXPECT_EQ(Orlo_IsRangeTableS32(&blob, 1), kNo);
  EXPECT_EQ(Orlo_IsRangeTable64(&blob, 1), kNo);
}

TEST_F(SupportTest, BlobQueriesCheckSizeThenCamera) {
  Orlo_Settings blob = BlobOf(AddCamera(kHandle, 139));
  using Query = Orlo_Result (*)(Orlo_Settings *, uint32_t);
  // The six queries share one signature, so one loop can hold them to the same order of checks.
  const Query queries[] = {Orlo_IsSparseTable, Orlo_IsSparseTableS32, Orlo_IsSparseTable64,
                           Orlo_IsRangeTable,  Orlo_IsRangeTableS32,  Orlo_IsRangeTable64};
  for (Query q : queries) {
    RecordOf(blob).camera = 0x999;
    blob.words[0] = 100;
    // Number 0 is not a plain parameter, yet the answer is the size error and then the handle
    // error, not Orlo_ErrNotSupported: both checks come before the look at the number.
    EXPECT_EQ(q(&blob, 0), Orlo_ErrBadSettings);
    blob.words[0] = 252;
    EXPECT_EQ(q(&blob, 0), Orlo_ErrInvalidHandle);
    RecordOf(blob).camera = kHandle;
  }
}

}  // namespace
}  // namespace orlo::test
