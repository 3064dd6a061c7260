// simcam_env_test.cpp: a VENDORCAM_SIM text that does not parse, set by the
// ctest entry together with what the report must say (SIMCAM_EXPECT) and the
// character it must point at (SIMCAM_EXPECT_AT): the library reports it once
// on standard error, however often it is reset, and attaches the defaults.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "sim_ordinals.h"
#include "vendorcam_sim.h"

namespace simcam::test {
namespace {

std::string Env(const char *name) {
  const char *value = std::getenv(name);
  return value != nullptr ? value : "";
}

TEST(SimcamEnvironment, AFaultyTextIsReportedOnceBeforeTheDefaultsAttach) {
  const std::string text = Env("VENDORCAM_SIM"), expected = Env("SIMCAM_EXPECT");
  const int at = std::atoi(Env("SIMCAM_EXPECT_AT").c_str());
  ASSERT_FALSE(text.empty() || expected.empty() || at < 1) << "the ctest entry sets the three variables";

  ::testing::internal::CaptureStderr();
  vendorcam_sim_reset();
  vendorcam_sim_reset();
  Ordinals vc = BindOrdinals();
  const uint32_t count = vc.countCameras();
  WireEnumRecord records[2] = {};
  const uint32_t written = vc.enumerate(records, 2);
  vendorcam_sim_reset();
  const std::string err = ::testing::internal::GetCapturedStderr();

  const std::string head = "vendorcam: VENDORCAM_SIM does not parse: ";
  const size_t first = err.find(head);
  ASSERT_NE(first, std::string::npos) << err;
  EXPECT_EQ(err.find(head, first + 1), std::string::npos) << "reported once:\n" << err;
  EXPECT_NE(err.find(expected + " at character " + std::to_string(at)), std::string::npos) << err;
  EXPECT_NE(err.find("\n  " + text + "\n  " + std::string(at - 1, ' ') + "^\n"), std::string::npos)
      << "the text with a caret under the fault:\n"
      << err;
  EXPECT_EQ(count, 2u);
  ASSERT_EQ(written, 2u);
  EXPECT_EQ(records[0].word[4], 48501u);
  EXPECT_EQ(records[1].word[4], 13901u);
}

}  // namespace
}  // namespace simcam::test
