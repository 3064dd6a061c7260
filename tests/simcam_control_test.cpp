// simcam_control_test.cpp: the simulated library's control interface: fault
// injection (once, from the k-th call, always, per property), delays, the call
// log and the last error per thread.
#include <cstring>
#include <thread>

#include "simcam_fixture.h"

namespace simcam::test {
namespace {

// Starts each test with one open camera of known serial and pattern and an empty call log. Tests
// then set faults, delays or log options through the vendorcam_sim functions, make calls through
// vc, and compare results, last error and log. The log is cleared last in SetUp, so counts and
// indexes in the tests begin with their own first call.
class ControlTest : public SimcamTest {
 protected:
  void SetUp() override {
    SimcamTest::SetUp();
    Attach("model=485,serial=1,pattern=8");
    handle = Open(1);
    vendorcam_sim_log_clear();
  }
  // Results of n calls of ordinal 186.
  std::vector<bool> ModelReads(int n) {
    std::vector<bool> results;
    uint32_t model = 0;
    // A nonzero result means success, so true marks a call that went through and false one that
    // failed.
    for (int i = 0; i < n; ++i) results.push_back(vc.readModel(handle, &model) != 0);
    return results;
  }
  uint32_t handle = 0;
};

TEST_F(ControlTest, FaultModes) {
  struct Row {
    uint32_t mode, k;
    std::vector<bool> results;
  };
  // k counts calls from 1. Once with k = 3 fails the third call alone; from with k = 2 lets the
  // first pass and fails the rest. Always ignores k: with 9 the first call already fails.
  const Row rows[] = {
      {VENDORCAM_SIM_FAIL_ONCE, 1, {false, true, true, true, true}},
      {VENDORCAM_SIM_FAIL_ONCE, 3, {true, true, false, true, true}},
      {VENDORCAM_SIM_FAIL_FROM, 2, {true, false, false, false, false}},
      {VENDORCAM_SIM_FAIL_FROM, 1, {false, false, false, false, false}},
      {VENDORCAM_SIM_FAIL_ALWAYS, 9, {false, false, false, false, false}},
  };
  for (const Row &row : rows) {
    vendorcam_sim_fail(186, row.mode, row.k, 77);
    EXPECT_EQ(ModelReads(5), row.results) << "mode " << row.mode << " k " << row.k;
    // Cleared after each row so no fault reaches the next one. The check after the loop relies on
    // this as well.
    vendorcam_sim_clear_faults();
  }
  EXPECT_EQ(ModelReads(2), (std::vector<bool>{true, true})) << "cleared";
}

TEST_F(ControlTest, FailingCallSetsTheInjectedErrorAndWritesNothing) {
  vendorcam_sim_fail(186, VENDORCAM_SIM_FAIL_ONCE, 1, 31);
  // A start value that must survive, showing that a failed call leaves the output alone.
  uint32_t model = 5;
  EXPECT_EQ(vc.readModel(handle, &model), 0u);
  EXPECT_EQ(vc.lastError(), 31u);
  EXPECT_EQ(model, 5u);
}

TEST_F(ControlTest, FailedOpenReturnsHandleZero) {
  // Camera 1 must be closed first, otherwise open would fail as already open and not because of
  // the injected fault.
  ASSERT_NE(vc.close(handle), 0u);
  vendorcam_sim_fail(150, VENDORCAM_SIM_FAIL_ALWAYS, 0, 16);
  EXPECT_EQ(vc.open(1), 0u);
  EXPECT_EQ(vc.lastError(), 16u);
}

TEST_F(ControlTest, FaultsOnOtherOrdinalsDoNotInterfere) {
  vendorcam_sim_fail(198, VENDORCAM_SIM_FAIL_ALWAYS, 0, 40);
  EXPECT_EQ(ModelReads(2), (std::vector<bool>{true, true}));
  uint32_t bits = 0;
  EXPECT_EQ(vc.readBitsPerSample(handle, &bits), 0u);
}

TEST_F(ControlTest, PropertyFaultsHitOnlyTheirProperty) {
  // The first number is the ordinal and the second the property: 194 reads a value, 256 writes one
  // and 229 reads a range.
  vendorcam_sim_fail_property(194, 43, VENDORCAM_SIM_FAIL_ALWAYS, 0, 33);
  vendorcam_sim_fail_property(256, 71, VENDORCAM_SIM_FAIL_ALWAYS, 0, 25);
  // The count covers calls for property 20 alone. Below, the range call for 40 does not count, the
  // first for 20 passes, the second fails with 34 and the third passes again.
  vendorcam_sim_fail_property(229, 20, VENDORCAM_SIM_FAIL_ONCE, 2, 34);
  float value = 0, min = 0, max = 0, def = 0;
  uint32_t flags = 0;
  for (uint32_t prop : {41u, 44u, 42u}) EXPECT_NE(vc.readProperty(handle, prop, &value, &flags), 0u) << prop;
  EXPECT_EQ(vc.readProperty(handle, 43, &value, &flags), 0u);
  EXPECT_EQ(vc.lastError(), 33u);
  EXPECT_NE(vc.writeProperty(handle, 40, 2.0f, 0), 0u);
  EXPECT_EQ(vc.writeProperty(handle, 71, 2.0f, 0), 0u);
  EXPECT_EQ(vc.lastError(), 25u);
  EXPECT_NE(vc.readPropertyRange(handle, 40, &min, &max, &def, &flags), 0u) << "other properties do not count";
  EXPECT_NE(vc.readPropertyRange(handle, 20, &min, &max, &def, &flags), 0u);
  EXPECT_EQ(vc.readPropertyRange(handle, 20, &min, &max, &def, &flags), 0u) << "second call for property 20";
  EXPECT_EQ(vc.lastError(), 34u);
  EXPECT_NE(vc.readPropertyRange(handle, 20, &min, &max, &def, &flags), 0u);
}

TEST_F(ControlTest, PropertyFaultAndOrdinalFaultCombine) {
  vendorcam_sim_fail_property(194, 43, VENDORCAM_SIM_FAIL_ALWAYS, 0, 33);
  // This fault takes the first 194 call whatever its property, so reading 20 fails with 44. It is
  // then used up: 20 reads normally, while 43 still fails with its own 33.
  vendorcam_sim_fail(194, VENDORCAM_SIM_FAIL_ONCE, 1, 44);
  float value = 0;
  uint32_t flags = 0;
  EXPECT_EQ(vc.readProperty(handle, 20, &value, &flags), 0u);
  EXPECT_EQ(vc.lastError(), 44u);
  EXPECT_NE(vc.readProperty(handle, 20, &value, &flags), 0u);
  EXPECT_EQ(vc.readProperty(handle, 43, &value, &flags), 0u);
  EXPECT_EQ(vc.lastError(), 33u);
}

TEST_F(ControlTest, SettingAFaultAgainReplacesIt) {
  vendorcam_sim_fail(186, VENDORCAM_SIM_FAIL_ALWAYS, 0, 50);
  vendorcam_sim_fail(186, VENDORCAM_SIM_FAIL_ONCE, 2, 51);
  // Had the first fault stayed, all three calls would fail. The new one fails the second call
  // alone.
  EXPECT_EQ(ModelReads(3), (std::vector<bool>{true, false, true}));
  // The third call succeeded, yet the error is still 51: a success does not reset the last error.
  EXPECT_EQ(vc.lastError(), 51u);
}

TEST_F(ControlTest, DelayedCallsStillComplete) {
  vendorcam_sim_set_delay(186, 5);
  EXPECT_EQ(ModelReads(2), (std::vector<bool>{true, true}));
  vendorcam_sim_set_delay(0, 2);
  uint32_t bits = 0;
  EXPECT_NE(vc.readBitsPerSample(handle, &bits), 0u);
  vendorcam_sim_set_delay(0, 0);
  vendorcam_sim_set_delay(186, 0);
  // Delayed calls are logged in order, and the set_delay calls themselves leave no entry.
  EXPECT_EQ(LoggedOrdinals(), (std::vector<uint32_t>{186, 186, 198}));
}

TEST_F(ControlTest, LogRecordsArgumentsValuesFormatsAndResults) {
  uint32_t model = 0;
  vc.readModel(handle, &model);
  vc.writeProperty(handle, 20, 12.5f, 0);
  const WireFormat format = Format(16, 8, 320, 240, 1, 2, 2);
  vc.writeFrameFormat(handle, &format, 1250000.0f);
  // An unknown handle, so the log gets a failed call and the lastError call after it has 20 to
  // return.
  vc.readModel(0x4242, &model);
  vc.lastError();
  std::vector<vendorcam_sim_call> log = Log();
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[0].ordinal, 186u);
  EXPECT_EQ(log[0].argCount, 2u);
  EXPECT_EQ(log[0].arg[0], handle);
  // A pointer argument is logged as its address.
  EXPECT_EQ(log[0].arg[1], reinterpret_cast<uintptr_t>(&model));
  EXPECT_EQ(log[0].result, 1u);
  EXPECT_EQ(log[1].ordinal, 256u);
  // writeProperty takes four arguments but three are counted: the float goes into value, and
  // arg[2] is the final argument, 0.
  EXPECT_EQ(log[1].argCount, 3u);
  EXPECT_EQ(log[1].arg[1], 20u);
  EXPECT_EQ(log[1].arg[2], 0u);
  EXPECT_EQ(log[1].value, 12.5f);
  EXPECT_EQ(log[2].ordinal, 255u);
  EXPECT_EQ(log[2].value, 1250000.0f);
  // The logged format must match the passed one byte for byte.
  EXPECT_EQ(std::memcmp(log[2].format, &format, sizeof format), 0);
  EXPECT_EQ(log[3].result, 0u);
  EXPECT_EQ(log[4].ordinal, 192u);
  EXPECT_EQ(log[4].result, 20u) << "192's result is the error number";
  for (const vendorcam_sim_call &call : log) EXPECT_EQ(call.threadId, log[0].threadId);
}

TEST_F(ControlTest, LogReadPagesClearAndDisable) {
  ModelReads(5);
  vendorcam_sim_call page[2] = {};
  EXPECT_EQ(vendorcam_sim_log_count(), 5u);
  // Reading starts at an index from 0 and returns how many entries were copied. Of five entries,
  // index 3 leaves two, index 4 leaves one, and index 5 is past the end and gives 0 rather than an
  // error.
  EXPECT_EQ(vendorcam_sim_log_read(3, page, 2), 2u);
  EXPECT_EQ(vendorcam_sim_log_read(4, page, 2), 1u);
  EXPECT_EQ(vendorcam_sim_log_read(5, page, 2), 0u);
  vendorcam_sim_log_clear();
  EXPECT_EQ(vendorcam_sim_log_count(), 0u);
  // Calls made while logging is off are lost: enabling it again does not bring them back, so the
  // count below is 1.
  vendorcam_sim_log_enable(0);
  ModelReads(3);
  EXPECT_EQ(vendorcam_sim_log_count(), 0u);
  vendorcam_sim_log_enable(1);
  ModelReads(1);
  EXPECT_EQ(vendorcam_sim_log_count(), 1u);
}

TEST_F(ControlTest, LogKeepsTheLastCalls) {
  vendorcam_sim_log_enable(1);
  uint32_t model = 0;
  // With the call after the loop this makes 65536 + 11 calls. The log holds 65536, so the oldest
  // 11 drop out.
  for (uint32_t i = 0; i < 65536 + 10; ++i) vc.readModel(handle, &model);
  // A different ordinal marks the newest call, which must then stand at the last index, 65535.
  vc.readBitsPerSample(handle, &model);
  ASSERT_EQ(vendorcam_sim_log_count(), 65536u);
  vendorcam_sim_call last{};
  ASSERT_EQ(vendorcam_sim_log_read(65535, &last, 1), 1u);
  EXPECT_EQ(last.ordinal, 198u);
}

TEST_F(ControlTest, LogShowsTheCallingThread) {
  uint32_t other = 0;
  std::thread worker([&] {
    uint32_t model = 0;
    vc.readModel(handle, &model);
  });
  // Joining before the next call fixes the order: entry 0 is the worker's and entry 1 this
  // thread's.
  worker.join();
  ModelReads(1);
  std::vector<vendorcam_sim_call> log = Log();
  ASSERT_EQ(log.size(), 2u);
  other = log[0].threadId;
  EXPECT_NE(other, log[1].threadId);
}

TEST_F(ControlTest, LastErrorIsPerThread) {
  uint32_t model = 0;
  EXPECT_EQ(vc.readModel(0x999, &model), 0u);  // this thread: 20
  uint32_t otherError = 0, otherAfter = 0;
  std::thread worker([&] {
    otherError = vc.lastError();  // nothing failed on this thread yet
    vc.readModel(handle, nullptr);
    otherAfter = vc.lastError();
  });
  worker.join();
  EXPECT_EQ(otherError, 0u);
  EXPECT_EQ(otherAfter, 21u);
  // The worker failed later with 21, but this thread still sees its own 20.
  EXPECT_EQ(vc.lastError(), 20u);
}

// Several threads on their own cameras while the control side changes faults
// and the log: every call completes and the log holds each of them.
TEST_F(ControlTest, CallsFromSeveralThreadsAtOnce) {
  Attach("model=300,serial=11;model=300,serial=12;model=300,serial=13;model=300,serial=14");
  vendorcam_sim_log_clear();
  constexpr int kThreads = 4, kRounds = 200;
  std::vector<std::thread> threads;
  // Each thread writes its own int, so no lock is needed. A vector<bool> would pack the flags into
  // shared words and make the writes race.
  std::vector<int> captured(kThreads, 0);
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      uint32_t camera = vc.open(static_cast<uint32_t>(t + 1));
      const WireFormat format = Format(0, 0, 32, 16);
      vc.writeFrameFormat(camera, &format, 30.0f);
      vc.setVideoStream(camera, 1, 0);
      // One byte per pixel for the 32 x 16 format set above, 512 bytes in all.
      std::vector<uint8_t> frame(32 * 16);
      for (int i = 0; i < kRounds; ++i) {
        vc.writeProperty(camera, 20, static_cast<float>(i + 1), 0);
        captured[t] += vc.readFrames(camera, 1, frame.data()) != 0;
      }
      vc.close(camera);
    });
  for (int i = 0; i < 50; ++i) {
    // The workers do not call ordinal 198, so these faults change shared control state without
    // altering their results.
    vendorcam_sim_fail(198, VENDORCAM_SIM_FAIL_ONCE, 1, 1);
    vendorcam_sim_clear_faults();
    vendorcam_sim_log_count();
  }
  // The counters and the log are read after all workers have ended, so neither is still changing.
  for (std::thread &thread : threads) thread.join();
  for (int count : captured) EXPECT_EQ(count, kRounds);
  // Each thread makes four single calls, open, format, stream and close, plus two per round: 4 *
  // (4 + 400) = 1616, well below the log's 65536 entries.
  EXPECT_EQ(vendorcam_sim_log_count(), static_cast<uint32_t>(kThreads * (4 + 2 * kRounds)));
}

TEST_F(ControlTest, ResetClearsFaultsDelaysAndBlock) {
  vendorcam_sim_fail(206, VENDORCAM_SIM_FAIL_ALWAYS, 0, 3);
  vendorcam_sim_block_captures(1);
  vendorcam_sim_reset();
  // This call would fail if the fault on 206 had survived the reset. It is also the one entry the
  // log check expects.
  EXPECT_NE(vc.countCameras(), 0u);
  EXPECT_EQ(vendorcam_sim_log_count(), 1u) << "the log starts empty after reset";
  Attach("model=300");
  // Reset dropped the fixture's handle, so the capture needs a newly opened camera.
  uint32_t camera = Open(1);
  ASSERT_NE(vc.setVideoStream(camera, 1, 0), 0u);
  // Model 300 has a 640 x 480 sensor, and no smaller format is set here.
  std::vector<uint8_t> frame(640 * 480);
  EXPECT_NE(vc.readFrames(camera, 1, frame.data()), 0u) << "captures are no longer blocked";
}

}  // namespace
}  // namespace simcam::test
