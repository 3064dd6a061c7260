// simcam_fixture.h: a fixture for the simulated camera library's own tests:
// a fresh simulator in fast timing around each test (tests of the frame clock
// ask for real time themselves) and its ordinals bound as a typed table.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sim_ordinals.h"
#include "vendorcam_sim.h"

namespace simcam::test {

class SimcamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vendorcam_sim_reset();
    vendorcam_sim_set_timing(VENDORCAM_SIM_TIMING_FAST);
    vc = BindOrdinals();
  }
  void TearDown() override { vendorcam_sim_reset(); }

  void Attach(const char *description) { ASSERT_EQ(vendorcam_sim_set_cameras(description), 0) << description; }

  // Opens camera number; fails the test when the open fails.
  uint32_t Open(uint32_t number) {
    uint32_t handle = vc.open(number);
    EXPECT_NE(handle, 0u) << "open " << number << " error " << vc.lastError();
    return handle;
  }

  static WireFormat Format(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t depth = 0, uint16_t binX = 1,
                           uint16_t binY = 1) {
    return WireFormat{x, y, w, h, depth, binX, 0, binY, 0};
  }

  static std::vector<vendorcam_sim_call> Log() {
    std::vector<vendorcam_sim_call> log(vendorcam_sim_log_count());
    if (!log.empty()) log.resize(vendorcam_sim_log_read(0, log.data(), static_cast<uint32_t>(log.size())));
    return log;
  }

  static std::vector<uint32_t> LoggedOrdinals() {
    std::vector<uint32_t> out;
    for (const vendorcam_sim_call &call : Log()) out.push_back(call.ordinal);
    return out;
  }

  simcam::Ordinals vc{};
};

}  // namespace simcam::test
