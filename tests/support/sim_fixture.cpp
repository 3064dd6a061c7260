// sim_fixture.cpp: the simulator test fixture.
#include "support/sim_fixture.h"

#include "core/camera_table.h"

namespace orlo::test {

// Fast timing: the suite's captures must not wait for the cameras' frame
// clock; only the simulator's timing tests ask for real time.
void SimFixture::SetUp() {
  SetModuleTimesForTest(kSuiteTimes);
  Orlo_ReleaseDriver();
  vendorcam_sim_reset();
  vendorcam_sim_set_timing(VENDORCAM_SIM_TIMING_FAST);
}

// The module's own times come back last, so the release still runs under the suite's times.
void SimFixture::TearDown() {
  Orlo_ReleaseDriver();
  vendorcam_sim_reset();
  SetModuleTimesForTest(kModuleTimes);
}

// A failed ASSERT returns from this function only; the calling test runs on unless it checks for
// the fatal failure.
void SimFixture::Attach(const std::string &description) {
  ASSERT_EQ(vendorcam_sim_set_cameras(description.c_str()), 0) << description;
}

// The checks are EXPECTs, so a handle is returned even after a failure, and it may then be 0.
Orlo_Handle SimFixture::Open(uint32_t cameraNumber) {
  Orlo_CameraListEntry list[8] = {};
  uint32_t count = 8;
  EXPECT_EQ(Orlo_ListCameras(list, &count), Orlo_Success);
  Orlo_Handle handle = 0;
  EXPECT_EQ(Orlo_OpenCamera(cameraNumber, &handle), Orlo_Success);
  EXPECT_NE(handle, 0u);
  return handle;
}

// Attach must come first, so that the enumeration in Open runs over the described cameras.
void OpenCameraFixture::OpenFirstCamera(const std::string &description) {
  if (!description.empty()) Attach(description);
  handle_ = Open(1);
  entry_ = FindEntry(handle_);
  ASSERT_NE(entry_, nullptr);
}

// The log is sized by the count, then cut to the number of calls actually read. An empty log skips
// the read.
std::vector<vendorcam_sim_call> SimFixture::Log() {
  std::vector<vendorcam_sim_call> log(vendorcam_sim_log_count());
  if (!log.empty()) log.resize(vendorcam_sim_log_read(0, log.data(), static_cast<uint32_t>(log.size())));
  return log;
}

std::vector<uint32_t> OrdinalsOf(const std::vector<vendorcam_sim_call> &log) {
  std::vector<uint32_t> ordinals;
  ordinals.reserve(log.size());
  for (const auto &call : log) ordinals.push_back(call.ordinal);
  return ordinals;
}

std::vector<uint32_t> SimFixture::Ordinals() { return OrdinalsOf(Log()); }

void SimFixture::ClearLog() { vendorcam_sim_log_clear(); }

}  // namespace orlo::test
