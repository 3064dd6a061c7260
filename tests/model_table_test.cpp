// model_table_test.cpp: every row of the model table is consistent with
// itself and with what the setters and value tables answer for its model.
// Where a listed and an accepted value differ, only the direction that the
// table's comments give is allowed.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "core/model_table.h"
#include "params_fixture.h"

namespace orlo::test {
namespace {

// Checks the model table in two stages. The plain tests compare the columns of a row with one
// another and with the lookup and acceptance functions, without a camera. The fixture tests then
// enter a camera of the row's model into the camera table and compare the answers of the exports
// with that same row. Both stages walk AllRows, so the default row is tested like a known one, and
// ModelOf gives the number that leads back to it.
constexpr Orlo_Handle kHandle = 0x3C;

// The known rows and the default row, each with a model number that finds it.
std::vector<const ModelRow *> AllRows() {
  // The vector holds addresses, not copies, so the rows must outlive it.
  std::vector<const ModelRow *> rows;
  for (const ModelRow &row : ModelTable()) rows.push_back(&row);
  rows.push_back(&ModelRowOf(kModelOther));
  return rows;
}

// The default row stores 0 as its model, so kModelOther stands in for it when a camera is set up.
uint32_t ModelOf(const ModelRow &row) { return row.model != 0 ? row.model : kModelOther; }

TEST(ModelTableTest, EachModelHasOneRowAndOthersTheDefault) {
  std::set<uint32_t> seen;
  for (const ModelRow &row : ModelTable()) {
    EXPECT_NE(row.model, 0u) << "0 marks the default row";
    EXPECT_TRUE(seen.insert(row.model).second) << row.model << " has two rows";
    // Compares addresses: the lookup must return the table's own row, not another row with equal
    // contents.
    EXPECT_EQ(&ModelRowOf(row.model), &row) << row.model;
  }
  const ModelRow &other = ModelRowOf(kModelOther);
  // If kModelOther had a row of its own, looking it up would no longer reach the default row.
  EXPECT_EQ(seen.count(kModelOther), 0u);
  EXPECT_EQ(other.model, 0u);
  EXPECT_EQ(other.group, ModelGroup::Other);
  EXPECT_EQ(&ModelRowOf(0), &other);
}

TEST(ModelTableTest, TheSetterTakesEveryListedBinningAndTheLargestCoversTheList) {
  for (const ModelRow *row : AllRows()) {
    EXPECT_TRUE(AcceptsBinning(*row, 1)) << row->model << ": 1 is what every refused factor becomes";
    EXPECT_FALSE(AcceptsBinning(*row, 0)) << row->model;
    // A row with an empty list passes with the two checks above alone.
    for (uint32_t factor : row->binning.listed) {
      EXPECT_TRUE(AcceptsBinning(*row, factor)) << row->model << " lists " << factor << " and refuses it";
      EXPECT_LE(factor, row->binning.largest) << row->model;
    }
  }
}

TEST(ModelTableTest, EveryListedTriggerModeIsTaken) {
  for (const ModelRow *row : AllRows()) {
    for (uint32_t mode : row->triggerListed) {
      // Only 0 and 5 may be listed, and 5 only with softTrigger: a row listing 0 and 5 without
      // softTrigger fails at 5.
      EXPECT_TRUE(mode == 0 || (mode == 5 && row->softTrigger)) << row->model << " lists " << mode;
    }
  }
}

// A mode read back is one the setter takes, and one the setter takes is listed.
TEST(ModelTableTest, CaptureModeColumnsNest) {
  for (const ModelRow *row : AllRows()) {
    // Each line is an implication written as "not A or B": read true with set false gives false
    // and fails.
    EXPECT_TRUE(!row->captureModeRead || row->captureModeSet) << row->model;
    EXPECT_TRUE(!row->captureModeSet || row->scaleMode) << row->model;
  }
}

// The exports answer what each row says.
class ModelRowBehaviourTest : public ParamTableTest {
 protected:
  Orlo_Settings Blob(uint32_t model) {
    // Empties the table first, so repeated calls in a loop do not pile up entries with the same
    // handle.
    CurrentCameraTable()->count = 0;
    return BlobOf(AddCamera(kHandle, model));
  }

  static std::vector<uint32_t> Listed(Orlo_Settings &blob, uint32_t param, Orlo_Result &result) {
    std::vector<uint32_t> values(16, 0);
    // Goes in as the capacity and is read afterwards as the number of values: a count of 2 drops
    // the 14 spare zeros.
    int32_t count = 16;
    result = Orlo_GetParamSparseTable(&blob, param, values.data(), &count);
    values.resize(static_cast<size_t>(count));
    return values;
  }
};

TEST_F(ModelRowBehaviourTest, ListedBinningValuesAreTheRowsAndEachIsKept) {
  for (const ModelRow *row : AllRows()) {
    const uint32_t model = ModelOf(*row);
    Orlo_Settings blob = Blob(model);
    Orlo_Result result = Orlo_Success;
    const std::vector<uint32_t> listed = Listed(blob, 3, result);
    if (row->binning.listed.empty()) {
      EXPECT_EQ(result, Orlo_ErrNotSupported) << model;
      continue;
    }
    EXPECT_EQ(result, Orlo_Success) << model;
    // The four-iterator form also fails when the lengths differ, so a missing last value is
    // noticed.
    EXPECT_TRUE(std::equal(listed.begin(), listed.end(), row->binning.listed.begin(), row->binning.listed.end()))
        << model;
    for (uint32_t factor : listed) {
      // A fresh blob for each factor, so what is read back cannot be left over from the factor
      // before.
      Orlo_Settings b = Blob(model);
      ASSERT_EQ(Orlo_SetParam(&b, 3, factor), Orlo_Success);
      uint32_t back = 0;
      ASSERT_EQ(Orlo_GetParam(&b, 3, &back), Orlo_Success);
      EXPECT_EQ(back, factor) << model << " lists " << factor;
    }
  }
}

TEST_F(ModelRowBehaviourTest, ListedTriggerModesAreTaken) {
  for (const ModelRow *row : AllRows()) {
    const uint32_t model = ModelOf(*row);
    Orlo_Settings blob = Blob(model);
    Orlo_Result result = Orlo_Success;
    for (uint32_t mode : Listed(blob, 7, result)) {
      Orlo_Settings b = Blob(model);
      EXPECT_EQ(Orlo_SetParam(&b, 7, mode), Orlo_Success) << model << " lists " << mode;
    }
    // Mode 5 is tried on each row, listed or not, so a model without a software trigger has to
    // refuse it.
    Orlo_Settings b = Blob(model);
    EXPECT_EQ(Orlo_SetParam(&b, 7, 5), row->softTrigger ? Orlo_Success : Orlo_ErrNotSupported) << model;
  }
}

TEST_F(ModelRowBehaviourTest, CaptureModeAnswersFollowTheThreeColumns) {
  for (const ModelRow *row : AllRows()) {
    const uint32_t model = ModelOf(*row);
    Orlo_Settings blob = Blob(model);
    Orlo_Result listed = Orlo_Success;
    // The two values are expected even when the result is Orlo_ErrNotSupported.
    EXPECT_EQ(Listed(blob, 24, listed), (std::vector<uint32_t>{0, 2})) << model;
    EXPECT_EQ(listed, row->scaleMode ? Orlo_Success : Orlo_ErrNotSupported) << model;
    EXPECT_EQ(Orlo_SetParam(&blob, 24, 2), row->captureModeSet ? Orlo_Success : Orlo_ErrNotSupported) << model;
    uint32_t back = 0;
    EXPECT_EQ(Orlo_GetParam(&blob, 24, &back), row->captureModeRead ? Orlo_Success : Orlo_ErrNotSupported) << model;
    // A model that sets the mode but does not read it still delivers the 2 along with
    // Orlo_ErrNotSupported. After a refused set the mode stays 0.
    EXPECT_EQ(back, row->captureModeSet ? 2u : 0u) << model;
  }
}

}  // namespace
}  // namespace orlo::test
