// orlocam_names_test.cpp: the readable names orlocam prints and accepts, and
// its number parsing.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "capture_setup.h"
#include "names.h"

namespace orlocam {
using namespace orlo::host;
namespace {

// Pins down how orlocam turns codes into words and typed words into codes. Some tests look up
// chosen rows, the fallback for an unknown code and texts that must find nothing; others walk a
// whole table for duplicates, which would make a name or number ambiguous. Number parsing has its
// own list of accepted and refused texts.
TEST(OrlocamNames, ResultNamesCarryTheNumber) {
  EXPECT_EQ(ResultName(Orlo_Success), "Orlo_Success (0)");
  EXPECT_EQ(ResultName(Orlo_ErrBusy), "Orlo_ErrBusy (21)");
  EXPECT_EQ(ResultName(Orlo_ErrInvalidState), "Orlo_ErrInvalidState (30)");
  EXPECT_EQ(ResultName(4), "unknown result (4)");
  EXPECT_EQ(ResultName(0xFFFFFFFFu), "unknown result (4294967295)");
}

TEST(OrlocamNames, PlainParametersByNameOrNumber) {
  const ParamName *byName = FindPlainParam("exposure");
  ASSERT_NE(byName, nullptr);
  EXPECT_EQ(byName->number, uint32_t(ParamExposure));
  const ParamName *byNumber = FindPlainParam("41");
  ASSERT_NE(byNumber, nullptr);
  EXPECT_STREQ(byNumber->name, "scale-factor");
  // Hexadecimal text works as well: 0xc is 12, the number of camera-format.
  const ParamName *byHex = FindPlainParam("0xc");
  ASSERT_NE(byHex, nullptr);
  EXPECT_STREQ(byHex->name, "camera-format");
  EXPECT_EQ(FindPlainParam("Exposure"), nullptr);     // names are exact
  EXPECT_EQ(FindPlainParam("1"), nullptr);            // no plain parameter 1
  EXPECT_EQ(FindPlainParam("exposure-64"), nullptr);  // not of the plain family
  EXPECT_EQ(FindPlainParam(""), nullptr);
}

TEST(OrlocamNames, EveryParameterRowIsUniqueWithinItsFamily) {
  // Numbers are kept together with their family, so two families may use the same number. Names
  // have no such key and must be unique over the whole table.
  std::set<std::pair<int, uint32_t>> numbers;
  std::set<std::string> names;
  for (size_t i = 0; i < kParamNameCount; ++i) {
    EXPECT_TRUE(numbers.insert({static_cast<int>(kParamNames[i].family), kParamNames[i].number}).second)
        << kParamNames[i].name;
    EXPECT_TRUE(names.insert(kParamNames[i].name).second) << kParamNames[i].name;
  }
}

TEST(OrlocamNames, PlainParameterNamesAndTheirFallback) {
  EXPECT_EQ(PlainParamName(ParamTriggerMode), "trigger-mode");
  EXPECT_EQ(PlainParamName(ParamWbGain42), "blue");
  // An unknown number still gives a usable text that contains it.
  EXPECT_EQ(PlainParamName(99), "param-99");
}

TEST(OrlocamNames, ReadableNamesKeepTheOldOnesAsAliases) {
  const struct {
    const char *readable, *old;
    uint32_t number;
  } rows[] = {{"gain", "property40", ParamProperty40},
              {"red", "wb-gain41", ParamWbGain41},
              {"green", "wb-gain4344", ParamWbGain4344},
              {"blue", "wb-gain42", ParamWbGain42},
              {"demosaic", "property64", ParamProperty64}};
  for (const auto &row : rows) {
    const ParamName *byName = FindPlainParam(row.readable), *byAlias = FindPlainParam(row.old);
    ASSERT_NE(byName, nullptr) << row.readable;
    // Compares the row pointers: both spellings must lead to the same row, not to two rows with
    // the same number.
    EXPECT_EQ(byName, byAlias) << row.old;
    EXPECT_EQ(byName->number, row.number);
    EXPECT_STREQ(byName->alias, row.old);
  }
  // A row without an old name has a null alias, so code that compares aliases must test for null
  // first.
  EXPECT_EQ(FindPlainParam("exposure")->alias, nullptr);
}

TEST(OrlocamNames, InformationKeysInWords) {
  std::set<std::string> words;
  for (size_t i = 0; i < kInfoKeyCount; ++i) {
    // The words are meant for reading, so a piece of an identifier such as "Info" must not appear
    // in them.
    EXPECT_EQ(std::string(kInfoKeys[i].words).find("Info"), std::string::npos) << kInfoKeys[i].id;
    EXPECT_TRUE(words.insert(kInfoKeys[i].words).second) << kInfoKeys[i].words;
  }
}

TEST(OrlocamNames, FormatsAndBayerPatterns) {
  EXPECT_EQ(FormatName(Orlo_FormatRgb24), "rgb24");
  EXPECT_EQ(FormatName(Orlo_FormatRgb48), "rgb48");
  EXPECT_EQ(FormatName(Orlo_FormatRgb24Finished), "rgb24-finished");
  EXPECT_EQ(FormatName(7), "format-7");
  EXPECT_STREQ(BayerName(0), "RGGB");
  EXPECT_STREQ(BayerName(3), "BGGR");
  // Only 0 to 3 are patterns. Any other code tried here gives "none", without the number that
  // FormatName would add.
  EXPECT_STREQ(BayerName(4), "none");
  EXPECT_STREQ(BayerName(0xFFFFFFFFu), "none");
}

TEST(OrlocamNames, CaptureFormatNamesAreTheFormatNames) {
  // One string holds all the names. The codes below are written out by hand, so a new capture
  // format has to be added there to be covered.
  std::string names = CaptureFormatNames();
  for (uint32_t code : {0u, 1u, 2u, 3u, 4u, 5u, 8u, 10u, 11u, 12u})
    EXPECT_NE(names.find(FormatName(code)), std::string::npos) << code;
}

struct NumberCase {
  const char *text;
  bool ok;
  // Compared only when ok is true; the 0 in the refused rows is a filler.
  uint32_t value;
};

class OrlocamParseU32 : public ::testing::TestWithParam<NumberCase> {};

TEST_P(OrlocamParseU32, AcceptsOnlyWholeUnsignedNumbers) {
  const NumberCase &c = GetParam();
  // A start value that no case parses to: a refused text must leave the caller's variable as it
  // was.
  uint32_t value = 12345;
  EXPECT_EQ(ParseU32(c.text, value), c.ok) << c.text;
  EXPECT_EQ(value, c.ok ? c.value : 12345u) << c.text;
}

// 4294967295 is the largest 32-bit value and one more is refused instead of wrapping to 0. 0XfF is
// 15 * 16 + 15 = 255. Signs and blanks are refused, though strtoul would accept them in front of a
// number.
INSTANTIATE_TEST_SUITE_P(
    Cases, OrlocamParseU32,
    ::testing::Values(NumberCase{"0", true, 0}, NumberCase{"42", true, 42}, NumberCase{"4294967295", true, 0xFFFFFFFFu},
                      NumberCase{"0x1F", true, 31}, NumberCase{"0XfF", true, 255}, NumberCase{"4294967296", false, 0},
                      NumberCase{"-1", false, 0}, NumberCase{"+1", false, 0}, NumberCase{" 1", false, 0},
                      NumberCase{"1 ", false, 0}, NumberCase{"12a", false, 0}, NumberCase{"", false, 0},
                      NumberCase{"0x", false, 0}, NumberCase{"99999999999999999999999", false, 0}));

}  // namespace
}  // namespace orlocam
