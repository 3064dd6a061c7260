// orlocam_stats_test.cpp: the figures of orlocam stream: percentiles by the
// nearest-rank rule, the frame rate, the progress bar line, the frame
// intervals with their jitter and late frames, and counted nouns.
#include <gtest/gtest.h>

#include <vector>

#include "stream_stats.h"

namespace orlo::host {
namespace {

TEST(OrlocamStats, PercentilesByNearestRank) {
  std::vector<double> values{5, 1, 4, 2, 3, 10, 9, 8, 7, 6};
  EXPECT_DOUBLE_EQ(Percentile(values, 50), 5);
  EXPECT_DOUBLE_EQ(Percentile(values, 99), 10);
  EXPECT_DOUBLE_EQ(Percentile(values, 100), 10);
  EXPECT_DOUBLE_EQ(Percentile(values, 10), 1);
  EXPECT_DOUBLE_EQ(Percentile(values, 11), 2);
  EXPECT_DOUBLE_EQ(values.front(), 1);  // sorted in place
}

TEST(OrlocamStats, P99OfAHundredValuesIsTheNinetyNinth) {
  std::vector<double> values;
  for (int i = 100; i >= 1; --i) values.push_back(i);
  EXPECT_DOUBLE_EQ(Percentile(values, 99), 99);
  EXPECT_DOUBLE_EQ(Percentile(values, 50), 50);
}

TEST(OrlocamStats, PercentileEdgeCases) {
  std::vector<double> none;
  EXPECT_DOUBLE_EQ(Percentile(none, 50), 0);
  std::vector<double> one{7.5};
  EXPECT_DOUBLE_EQ(Percentile(one, 50), 7.5);
  EXPECT_DOUBLE_EQ(Percentile(one, 99), 7.5);
  EXPECT_DOUBLE_EQ(Percentile(one, 0.001), 7.5);
}

TEST(OrlocamStats, FramesPerSecond) {
  EXPECT_DOUBLE_EQ(FramesPerSecond(20, 0.5), 40);
  EXPECT_DOUBLE_EQ(FramesPerSecond(0, 1), 0);
  EXPECT_DOUBLE_EQ(FramesPerSecond(20, 0), 0);
}

TEST(OrlocamStats, TheRateOfFramesCountsTheIntervalsBetweenTheFirstAndTheLast) {
  // Three frames 33.3 ms apart, the first late after the start: 30 frames/s.
  EXPECT_NEAR(RateOfFrames({45.0, 78.3333, 111.6667}), 30.0, 0.01);
  EXPECT_DOUBLE_EQ(RateOfFrames({10.0}), 0.0);
  EXPECT_DOUBLE_EQ(RateOfFrames({}), 0.0);
  EXPECT_DOUBLE_EQ(RateOfFrames({5.0, 5.0}), 0.0) << "no time between them";
}

TEST(OrlocamStats, ProgressLine) {
  EXPECT_EQ(ProgressLine(0, 20, 10), "[----------]  0/20");
  EXPECT_EQ(ProgressLine(10, 20, 10), "[#####-----] 10/20");
  EXPECT_EQ(ProgressLine(20, 20, 10), "[##########] 20/20");
  EXPECT_EQ(ProgressLine(25, 20, 10), "[##########] 20/20");
  EXPECT_EQ(ProgressLine(1, 3, 4), "[#---] 1/3");
  EXPECT_EQ(ProgressLine(0, 0, 4), "[####] 0/0");
}

TEST(OrlocamStats, FrameIntervalsWithJitterAndLateFrames) {
  // Intervals 10, 10, 10, 30 (a frame lost), 10: the median is 10, so only
  // the 30 ms one is late (more than 15 ms).
  const IntervalStats s = FrameIntervals({0, 10, 20, 30, 60, 70});
  EXPECT_EQ(s.intervals, 5u);
  EXPECT_DOUBLE_EQ(s.min, 10);
  EXPECT_DOUBLE_EQ(s.max, 30);
  EXPECT_DOUBLE_EQ(s.mean, 14);
  EXPECT_DOUBLE_EQ(s.jitter, 8);  // sqrt((4 * 16 + 256) / 5)
  EXPECT_EQ(s.late, 1u);
  const IntervalStats steady = FrameIntervals({5, 38, 71, 104});
  EXPECT_DOUBLE_EQ(steady.jitter, 0);
  EXPECT_EQ(steady.late, 0u);
}

TEST(OrlocamStats, FrameIntervalsOfFewerThanTwoFramesAreZero) {
  for (const std::vector<double> &times : {std::vector<double>{}, std::vector<double>{12.5}}) {
    const IntervalStats s = FrameIntervals(times);
    EXPECT_EQ(s.intervals, 0u);
    EXPECT_EQ(s.late, 0u);
    EXPECT_EQ(s.max, 0.0);
  }
}

TEST(OrlocamStats, CountedNounsTakeTheirNumber) {
  EXPECT_EQ(Counted(1, "buffer", "buffers"), "1 buffer");
  EXPECT_EQ(Counted(0, "buffer", "buffers"), "0 buffers");
  EXPECT_EQ(Counted(4, "buffer", "buffers"), "4 buffers");
}

}  // namespace
}  // namespace orlo::host
