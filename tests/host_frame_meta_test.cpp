// host_frame_meta_test.cpp: frames numbered by the camera's period, missing
// frames and late ones counted, and the period from rate and exposure.
#include <gtest/gtest.h>

#include <vector>

#include "frame_meta.h"

namespace orlo::host {
namespace {

// One millisecond in nanoseconds, so the tables can be written in ms.
constexpr uint64_t kMs = 1000000;

struct ClockCase {
  const char *what;
  // 0 stands for an unknown period; frames are then numbered one by one and no gap counts as
  // dropped or late.
  uint64_t periodNs;
  std::vector<uint64_t> atNs;  // completions
  std::vector<uint64_t> sequence;
  std::vector<uint32_t> dropped;
  uint64_t late;
};

class FrameClockCases : public ::testing::TestWithParam<ClockCase> {};

TEST_P(FrameClockCases, NumbersFramesByThePeriod) {
  const ClockCase &c = GetParam();
  FrameClock clock(c.periodNs);
  std::vector<uint64_t> sequence;
  std::vector<uint32_t> dropped;
  for (uint64_t at : c.atNs) {
    // The UTC value is offset by 5 so that swapping the two clocks would be noticed.
    const FrameStamp s = clock.Stamp(at, int64_t(at) + 5);
    EXPECT_EQ(s.monotonicNs, at);
    EXPECT_EQ(s.utcNs, int64_t(at) + 5);
    sequence.push_back(s.sequence);
    dropped.push_back(s.dropped);
  }
  EXPECT_EQ(sequence, c.sequence) << c.what;
  EXPECT_EQ(dropped, c.dropped) << c.what;
  // The clock's running total must equal the sum of what it reported frame by frame.
  uint64_t total = 0;
  for (uint32_t d : dropped) total += d;
  EXPECT_EQ(clock.droppedTotal(), total) << c.what;
  EXPECT_EQ(clock.lateTotal(), c.late) << c.what;
  EXPECT_EQ(clock.frames(), c.atNs.size());
}

// The gap is rounded to whole periods. From 10 to 40 ms at a 10 ms period is 3 periods: the number
// goes from 1 to 4, two frames are dropped and one is late. A 14 ms gap rounds to 1 and a 16 ms
// gap to 2. The number still rises by one when completions come too close together or run
// backwards.
INSTANTIATE_TEST_SUITE_P(
    Streams, FrameClockCases,
    ::testing::Values(
        ClockCase{"on time with jitter",
                  10 * kMs,
                  {100 * kMs, 110 * kMs, 121 * kMs, 129 * kMs},
                  {0, 1, 2, 3},
                  {0, 0, 0, 0},
                  0},
        ClockCase{"two frames missing", 10 * kMs, {0, 10 * kMs, 40 * kMs, 50 * kMs}, {0, 1, 4, 5}, {0, 0, 2, 0}, 1},
        ClockCase{"just under one and a half periods", 10 * kMs, {0, 14 * kMs}, {0, 1}, {0, 0}, 0},
        ClockCase{"just over one and a half periods", 10 * kMs, {0, 16 * kMs}, {0, 2}, {0, 1}, 1},
        ClockCase{"faster than the period (a fast camera)", 10 * kMs, {0, 1, 2, 3}, {0, 1, 2, 3}, {0, 0, 0, 0}, 0},
        ClockCase{"period unknown", 0, {0, 50 * kMs, 51 * kMs}, {0, 1, 2}, {0, 0, 0}, 0},
        ClockCase{"a completion stamped before the one before", 10 * kMs, {20 * kMs, 15 * kMs}, {0, 1}, {0, 0}, 0}));

// The rate is in frames per second, the exposure in microseconds. 30 per second gives 33333333 ns,
// longer than 15000 us but shorter than 50000 us. A rate of zero or less adds nothing, and with no
// exposure either the result is 0, the clock's unknown period.
TEST(FramePeriod, LongerOfRateAndExposure) {
  EXPECT_EQ(FramePeriodNs(30.0, 15000), 33333333u);  // the rate bounds
  EXPECT_EQ(FramePeriodNs(30.0, 50000), 50000000u);  // the exposure bounds
  EXPECT_EQ(FramePeriodNs(0.0, 2000), 2000000u);
  EXPECT_EQ(FramePeriodNs(-1.0, 0), 0u);
  EXPECT_EQ(FramePeriodNs(0.0, 0), 0u);
}

}  // namespace
}  // namespace orlo::host
