// stream_stats.cpp: percentiles, frame rate and the progress bar line.
#include "stream_stats.h"

#include <algorithm>
#include <cmath>

namespace orlo::host {

double Percentile(std::vector<double> &values, double p) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  // Nearest rank, counted from 1: p = 50 over 4 values gives rank 2, index 1. A rank below 1 takes
  // the smallest value, and the min below holds a p above 100 to the largest.
  double rank = std::ceil(p / 100.0 * static_cast<double>(values.size()));
  size_t index = rank < 1.0 ? 0 : static_cast<size_t>(rank) - 1;
  return values[std::min(index, values.size() - 1)];
}

double FramesPerSecond(uint32_t frames, double seconds) { return seconds > 0.0 ? frames / seconds : 0.0; }

double RateOfFrames(const std::vector<double> &timesMs) {
  if (timesMs.size() < 2) return 0.0;
  // Times 0, 100 and 200 ms are two intervals in 0.2 s: 10 frames per second.
  return FramesPerSecond(static_cast<uint32_t>(timesMs.size() - 1), (timesMs.back() - timesMs.front()) / 1000.0);
}

std::string ProgressLine(uint32_t done, uint32_t total, uint32_t width) {
  if (done > total) done = total;
  // The product needs 64 bits, as done * width can pass 32. With done clamped, filled stays within
  // width, so width - filled below cannot wrap. A total of 0 draws a full bar.
  uint32_t filled = total == 0 ? width : static_cast<uint32_t>(uint64_t(done) * width / total);
  std::string line(1, '[');
  line.append(filled, '#').append(width - filled, '-').append("] ");
  std::string count = std::to_string(done) + "/" + std::to_string(total);
  std::string totalText = std::to_string(total);
  // Pad the count to a fixed width so the line does not jitter as it grows.
  size_t room = 2 * totalText.size() + 1;
  // A total of 100 makes room 7, so "5/100" gets two spaces before it.
  if (count.size() < room) line += std::string(room - count.size(), ' ');
  return line + count;
}

}  // namespace orlo::host

namespace orlo::host {

IntervalStats FrameIntervals(const std::vector<double> &timesMs) {
  IntervalStats stats;
  if (timesMs.size() < 2) return stats;
  std::vector<double> intervals;
  for (size_t i = 1; i < timesMs.size(); ++i) intervals.push_back(timesMs[i] - timesMs[i - 1]);
  stats.intervals = intervals.size();
  stats.min = *std::min_element(intervals.begin(), intervals.end());
  stats.max = *std::max_element(intervals.begin(), intervals.end());
  double sum = 0.0;
  for (double d : intervals) sum += d;
  stats.mean = sum / static_cast<double>(intervals.size());
  double squares = 0.0;
  for (double d : intervals) squares += (d - stats.mean) * (d - stats.mean);
  // Divided by the count itself, not one less, so a single interval gives 0.
  stats.jitter = std::sqrt(squares / static_cast<double>(intervals.size()));
  // Percentile sorts what it is given, so it gets a copy.
  std::vector<double> sorted = intervals;
  const double median = Percentile(sorted, 50);
  // Intervals 10, 10, 10 and 30 have median 10 and limit 15: one is late. Exactly 1.5 medians is
  // not.
  for (double d : intervals) stats.late += d > 1.5 * median ? 1 : 0;
  return stats;
}

std::string Counted(uint64_t count, const char *singular, const char *plural) {
  return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

}  // namespace orlo::host
