// sim_fixture.h: a test fixture over the simulated camera library: a fresh
// simulator in fast timing and no camera table before each test, and access
// to the call log.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "orlo.h"
#include "vendorcam_sim.h"

namespace orlo::test {

class SimFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Replaces the attached cameras; fails the test for text that does not parse.
  void Attach(const std::string &description);

  // Enumerates and opens camera number (1-based); fails the test on error.
  Orlo_Handle Open(uint32_t cameraNumber);

  // Every logged vendor call since the last ClearLog.
  static std::vector<vendorcam_sim_call> Log();
  // The ordinals of Log(), in call order.
  static std::vector<uint32_t> Ordinals();
  static void ClearLog();
};

// The ordinals of the calls in log.
std::vector<uint32_t> OrdinalsOf(const std::vector<vendorcam_sim_call> &log);

}  // namespace orlo::test
