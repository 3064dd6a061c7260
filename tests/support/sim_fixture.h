// sim_fixture.h: a test fixture over the simulated camera library: a fresh
// simulator in fast timing, no camera table and no settle pause before each
// test, and access to the call log.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/module_clock.h"
#include "orlo.h"
#include "vendorcam_sim.h"

namespace orlo {
struct CameraEntry;
}

namespace orlo::test {

// The module's fixed waits replaced for the object's lifetime.
class ScopedModuleTimes {
 public:
  explicit ScopedModuleTimes(const ModuleTimes &times) : previous_(SetModuleTimesForTest(times)) {}
  ~ScopedModuleTimes() { SetModuleTimesForTest(previous_); }
  ScopedModuleTimes(const ScopedModuleTimes &) = delete;
  ScopedModuleTimes &operator=(const ScopedModuleTimes &) = delete;

 private:
  ModuleTimes previous_;
};

// The times of the suite: no settle pause (the simulated camera needs none;
// one test keeps the real pause and measures it), the real stop bound (a
// test of the abandon path shortens it itself).
inline constexpr ModuleTimes kSuiteTimes{0, kModuleTimes.stopBoundMs};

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

// The start of the tests of one open camera: camera 1 open, its handle and
// its entry at hand.
class OpenCameraFixture : public SimFixture {
 protected:
  // Attaches description (when not empty; else the cameras stay the
  // simulator's default ones), opens camera 1 and finds its entry.
  void OpenFirstCamera(const std::string &description = {});

  Orlo_Handle handle_ = 0;
  CameraEntry *entry_ = nullptr;
};

// The ordinals of the calls in log.
std::vector<uint32_t> OrdinalsOf(const std::vector<vendorcam_sim_call> &log);

}  // namespace orlo::test
