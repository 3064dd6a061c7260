// orlocam_values_test.cpp: values in the units a person reads and writes,
// the nearest names for a slip, CAM as a number or a serial, the lines of a
// settings file and the changes list --watch reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camera_list.h"
#include "camera_session.h"
#include "names.h"
#include "settings_file.h"
#include "suggest.h"

namespace orlocam {
using namespace orlo::host;
namespace {

// Runs the value, name, camera, settings and list helpers on literal input and compares what comes
// back; the tests share no state and can run in any order. Most tests walk a table of small
// structs that pair an input with its expected result, so a new case is usually one more row.
// Helpers that can refuse input return a bool and fill a result and an error text through
// reference arguments. For those, the tests compare the result only on success and look for a
// piece of the message on failure.
struct Shown {
  ParamUnit unit;
  uint64_t value;
  const char *text;
};

TEST(OrlocamValues, AreShownInTheirUnit) {
  // Raw values are whole numbers and the unit sets the decimal point: 20001 µs reads 20.001 and
  // factor 5 reads 0.005. Millionths keep at least three decimals and drop further trailing zeros,
  // so 1000000 gives 1.000 but 1234567 gives 1.234567. Formats and triggers without a name fall
  // back to their number.
  const Shown rows[] = {
      {ParamUnit::Microseconds, 15000, "15.000"},
      {ParamUnit::Microseconds, 20001, "20.001"},
      {ParamUnit::Millionths, 1000000, "1.000"},
      {ParamUnit::Millionths, 1234567, "1.234567"},
      {ParamUnit::Factor, 1000, "1.000"},
      {ParamUnit::Factor, 1250, "1.250"},
      {ParamUnit::Factor, 5, "0.005"},
      {ParamUnit::Format, Orlo_FormatRgb48, "rgb48"},
      {ParamUnit::Format, 7, "format-7"},
      {ParamUnit::Trigger, 0, "free-run"},
      {ParamUnit::Trigger, 5, "software"},
      {ParamUnit::Trigger, 3, "3"},
      {ParamUnit::BinnedPixels, 1296, "1296"},
  };
  for (const Shown &row : rows) EXPECT_EQ(ShowValue(row.unit, row.value), row.text) << row.text;
  // The two labels differ for times: UnitLabel goes with the shown text (15.000 ms),
  // ValueUnitLabel with the raw number behind it (15000 µs).
  EXPECT_STREQ(UnitLabel(ParamUnit::Microseconds), "ms");
  EXPECT_STREQ(ValueUnitLabel(ParamUnit::Microseconds), "\u00b5s");
  EXPECT_STREQ(UnitLabel(ParamUnit::Millionths), "factor");
  EXPECT_STREQ(UnitLabel(ParamUnit::Factor), "factor");
  EXPECT_STREQ(UnitLabel(ParamUnit::BinnedPixels), "binned px");
}

// One input for ReadValue. The errorPart need only occur somewhere in the message, so the wording
// around it is free to change; the value 0 in failing rows is not compared.
struct Read {
  ParamUnit unit;
  const char *text;
  bool ok;
  uint32_t value;         // when ok
  const char *errorPart;  // when not
};

class OrlocamReadValue : public ::testing::TestWithParam<Read> {};

TEST_P(OrlocamReadValue, TakesTheUnitsItShows) {
  const Read &c = GetParam();
  uint32_t value = 0;
  std::string error;
  // ASSERT ends the case here on a mismatch, so the checks below can rely on c.ok matching what
  // ReadValue returned.
  ASSERT_EQ(ReadValue(c.unit, c.text, value, error), c.ok) << c.text << ": " << error;
  if (c.ok) {
    EXPECT_EQ(value, c.value) << c.text;
  } else {
    EXPECT_NE(error.find(c.errorPart), std::string::npos) << c.text << ": " << error;
  }
}

// The limits come from the 32-bit result: 4294967.295 times 1000 is 0xFFFFFFFF, the largest value
// that fits, and .296 is one too many. A time without a suffix is in milliseconds, so "20",
// "20ms", "20000us" and "0.02s" all give 20000. Digits finer than the raw unit are refused, not
// rounded, as is a space before the suffix. Names match in any letter case.
INSTANTIATE_TEST_SUITE_P(
    Cases, OrlocamReadValue,
    ::testing::Values(
        Read{ParamUnit::Factor, "1.25", true, 1250, ""}, Read{ParamUnit::Factor, "2", true, 2000, ""},
        Read{ParamUnit::Factor, ".5", true, 500, ""}, Read{ParamUnit::Factor, "4294967.295", true, 0xFFFFFFFFu, ""},
        Read{ParamUnit::Factor, "4294967.296", false, 0, "too large"},
        Read{ParamUnit::Factor, "1.2345", false, 0, "more than 3 decimals"},
        Read{ParamUnit::Millionths, "2", true, 2000000, ""}, Read{ParamUnit::Millionths, "1.5", true, 1500000, ""},
        Read{ParamUnit::Millionths, "1.0000001", false, 0, "more than 6 decimals"},
        Read{ParamUnit::Factor, "1,5", false, 0, "not a factor"},
        Read{ParamUnit::Factor, ".", false, 0, "not a factor"}, Read{ParamUnit::Microseconds, "20", true, 20000, ""},
        Read{ParamUnit::Microseconds, "20ms", true, 20000, ""},
        Read{ParamUnit::Microseconds, "20000us", true, 20000, ""},
        Read{ParamUnit::Microseconds, "20000\u00b5s", true, 20000, ""},
        Read{ParamUnit::Microseconds, "0.02s", true, 20000, ""},
        Read{ParamUnit::Microseconds, "20.001", true, 20001, ""},
        Read{ParamUnit::Microseconds, "1.5s", true, 1500000, ""},
        Read{ParamUnit::Microseconds, "20.5us", false, 0, "finer than the microsecond"},
        Read{ParamUnit::Microseconds, "-5ms", false, 0, "negative"},
        Read{ParamUnit::Microseconds, "20 ms", false, 0, "not a time"},
        Read{ParamUnit::Microseconds, "ms", false, 0, "not a time"},
        Read{ParamUnit::Microseconds, "4294967296", false, 0, "too large (at most 4294967.295 ms)"},
        Read{ParamUnit::Microseconds, "4294.967296s", false, 0, "too large"},
        Read{ParamUnit::Number, "0x10", true, 16, ""}, Read{ParamUnit::Number, "-3", false, 0, "negative"},
        Read{ParamUnit::Number, "ten", false, 0, "not a whole number"},
        Read{ParamUnit::Format, "RGB24", true, Orlo_FormatRgb24, ""},
        Read{ParamUnit::Format, "Bayer16", true, Orlo_FormatBayer16, ""}, Read{ParamUnit::Format, "8", true, 8, ""},
        Read{ParamUnit::Format, "jpeg", false, 0, "no format name"}, Read{ParamUnit::Trigger, "Software", true, 5, ""},
        Read{ParamUnit::Trigger, "free-run", true, 0, ""},
        Read{ParamUnit::Trigger, "hard", false, 0, "free-run or software"}));

// In UTF-8 "µs" is three bytes but two characters, so width 4 needs two spaces; counting bytes
// would add one and misalign columns. Text wider than the column comes back whole, not cut.
TEST(OrlocamValues, PadCountsCharactersNotBytes) {
  EXPECT_EQ(Pad("\u00b5s", 4), "\u00b5s  ");
  EXPECT_EQ(Pad("abc", 5), "abc  ");
  EXPECT_EQ(Pad("abcdef", 3), "abcdef");
}

struct Near {
  const char *word;
  std::vector<std::string> expected;
};

TEST(OrlocamSuggest, NamesNearASlipAndNothingFar) {
  // The candidates are the program's own parameter names, so adding one that resembles a word
  // below can change the expected lists.
  const std::vector<std::string> names = PlainParamNames();
  const Near rows[] = {
      {"exposre", {"exposure"}},
      {"EXPOSURE", {"exposure"}},
      {"roi-widht", {"roi-width", "roi-height"}},  // nearest first
      {"gren", {"green"}},
      {"temperature", {}},
      {"x", {}},
  };
  // Comparing whole vectors checks the order of the suggestions as well as their names.
  for (const Near &row : rows) EXPECT_EQ(NearestNames(row.word, names), row.expected) << row.word;
  // The hint starts with a space so that it can be appended directly to a message, and is empty
  // when no name is near.
  EXPECT_EQ(DidYouMean("exposre", names), " (did you mean exposure?)");
  EXPECT_EQ(DidYouMean("binnin", names), " (did you mean binning, binning-x or binning-y?)");
  EXPECT_EQ(DidYouMean("temperature", names), "");
}

struct CamCase {
  const char *text;
  bool ok, bySerial;
  uint32_t value;
};

TEST(OrlocamCamera, IsANumberOrASerial) {
  // Camera numbers start at 1, so "0" is refused, while serial 0 is accepted. The prefix matches
  // in any letter case and the serial may be hexadecimal: 0x10 is 16.
  const CamCase rows[] = {{"1", true, false, 1},           {"serial:48501", true, true, 48501},
                          {"SERIAL:0x10", true, true, 16}, {"serial:0", true, true, 0},
                          {"0", false, false, 0},          {"serial:", false, false, 0},
                          {"serial:-1", false, false, 0},  {"cam1", false, false, 0}};
  for (const CamCase &row : rows) {
    // Declared inside the loop so that nothing from an earlier row can make a later one pass.
    CameraChoice choice;
    std::string error;
    ASSERT_EQ(ParseCameraArg(row.text, choice, error), row.ok) << row.text;
    if (!row.ok) {
      // Each refusal has to tell the user about the serial form.
      EXPECT_NE(error.find("serial:N"), std::string::npos) << error;
      continue;
    }
    EXPECT_EQ(choice.bySerial, row.bySerial) << row.text;
    EXPECT_EQ(choice.value, row.value) << row.text;
  }
}

TEST(OrlocamSettingsFile, LinesAreNameAndValueWithCommentsAndBlanks) {
  std::vector<SettingLine> lines;
  std::string error;
  // The text mixes a comment line, an empty line, a CRLF ending, an indented line without spaces
  // around the equals sign, and a last line with no newline.
  ASSERT_TRUE(ParseSettingsText("# heading\n\nexposure = 20000  # \u00b5s\r\n  binning=2\nwb-gain41 = 1.250 # factor",
                                lines, error))
      << error;
  // ASSERT, because the indexing below would run past the end of a shorter vector.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].line, 3u);
  EXPECT_EQ(lines[0].name, "exposure");
  EXPECT_EQ(lines[0].value, "20000");
  EXPECT_EQ(lines[1].line, 4u);
  EXPECT_EQ(lines[1].value, "2");
  // Values stay text at this stage: "1.250" is not turned into a number.
  EXPECT_EQ(lines[2].value, "1.250");
}

TEST(OrlocamSettingsFile, RefusesWithTheLineNumber) {
  struct Bad {
    const char *text;
    const char *errorPart;
  };
  const Bad rows[] = {{"exposure = 1\nexposre = 2\n", "2: unknown parameter 'exposre' (did you mean exposure?)"},
                      {"# x\nbinning\n", "2: 'binning' is not 'name = value'"},
                      {"binning =\n", "1: 'binning =' is not 'name = value'"}};
  for (const Bad &row : rows) {
    std::vector<SettingLine> lines;
    std::string error;
    EXPECT_FALSE(ParseSettingsText(row.text, lines, error)) << row.text;
    // Position 0 means that the message must begin with the line number, not merely contain it.
    EXPECT_EQ(error.find(row.errorPart), 0u) << error;
  }
}

// The braces zero the remaining fields, so entries differ only in number and serial.
Orlo_CameraListEntry Entry(uint32_t number, uint32_t serial) {
  Orlo_CameraListEntry e{};
  e.cameraNumber = number;
  e.serialNumber = serial;
  return e;
}

TEST(OrlocamWatch, ReportsArrivalsAndDeparturesBySerial) {
  // Both lists use numbers 1 to 3, so a comparison by camera number would find no change at all.
  const std::vector<Orlo_CameraListEntry> before{Entry(1, 10), Entry(2, 20), Entry(3, 30)};
  // 20 left, 40 arrived; 30 moved to number 2 and is neither.
  const std::vector<Orlo_CameraListEntry> after{Entry(1, 10), Entry(2, 30), Entry(3, 40)};
  const CameraChanges changes = CompareLists(before, after);
  ASSERT_EQ(changes.arrived.size(), 1u);
  EXPECT_EQ(changes.arrived[0].serialNumber, 40u);
  // An arrival carries its number from the newer list, here the 3 that serial 30 held before.
  EXPECT_EQ(changes.arrived[0].cameraNumber, 3u);
  ASSERT_EQ(changes.left.size(), 1u);
  EXPECT_EQ(changes.left[0].serialNumber, 20u);
  EXPECT_TRUE(CompareLists(after, after).arrived.empty());
  // With an empty list on one side, every camera on the other counts as arrived or left.
  EXPECT_EQ(CompareLists({}, after).arrived.size(), 3u);
  EXPECT_EQ(CompareLists(before, {}).left.size(), 3u);
}

}  // namespace
}  // namespace orlocam
