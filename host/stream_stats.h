// stream_stats.h: the figures stream reports: percentiles of the latencies,
// the frame rate, and the progress bar line drawn on a terminal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orlo::host {

// The p-th percentile (0 < p <= 100) of the values by the nearest-rank rule:
// the smallest value that at least p percent of the values do not exceed.
// 0 for no values. The vector is sorted in place.
double Percentile(std::vector<double> &values, double p);

// Frames per second of `frames` frames over `seconds`; 0 when no time passed.
double FramesPerSecond(uint32_t frames, double seconds);

// The rate of frames that came at these times (milliseconds, in order): the
// intervals between the first and the last, (n - 1) / t; 0 for fewer than two.
double RateOfFrames(const std::vector<double> &timesMs);

// "[##########----------]  10/20" with a bar of `width` cells; done is
// clamped to total.
std::string ProgressLine(uint32_t done, uint32_t total, uint32_t width);

// The intervals between consecutive frames, in milliseconds: smallest, mean,
// largest, jitter (their standard deviation) and how many frames were late,
// i.e. came more than one and a half median intervals after the frame before
// (a frame the camera or the host lost). All 0 for fewer than two frames.
struct IntervalStats {
  size_t intervals = 0;
  double min = 0.0, mean = 0.0, max = 0.0, jitter = 0.0;
  uint32_t late = 0;
};
IntervalStats FrameIntervals(const std::vector<double> &timesMs);

// "1 buffer", "4 buffers".
std::string Counted(uint64_t count, const char *singular, const char *plural);

}  // namespace orlo::host
