// frame_meta.cpp: sequence numbers, completion times and missing frames.
#include "frame_meta.h"

#include <chrono>
#include <cmath>

namespace orlo::host {

// Derives each frame's sequence number and losses from the gap since the previous stamp, so calls
// must follow completion order. FramePeriodNs supplies a period, and the two clock functions
// supply matching times.
FrameStamp FrameClock::Stamp(uint64_t monotonicNs, int64_t utcNs) {
  FrameStamp stamp;
  stamp.monotonicNs = monotonicNs;
  stamp.utcNs = utcNs;
  if (frames_ > 0 && periodNs_ > 0) {
    const uint64_t interval = monotonicNs > lastNs_ ? monotonicNs - lastNs_ : 0;
    // Rounded to whole periods: a frame is on time within half a period.
    uint64_t periods = (interval + periodNs_ / 2) / periodNs_;
    if (periods < 1) periods = 1;
    stamp.dropped = static_cast<uint32_t>(periods - 1 > UINT32_MAX ? UINT32_MAX : periods - 1);
    // With a 10 ms period, a 26 ms gap rounds to 3 periods: 2 dropped, and late. Exactly 15 ms
    // counts 1 dropped but is not late.
    stamp.late = interval > periodNs_ + periodNs_ / 2;
    nextSequence_ += periods - 1;
  }
  stamp.sequence = nextSequence_++;
  dropped_ += stamp.dropped;
  late_ += stamp.late ? 1 : 0;
  lastNs_ = monotonicNs;
  ++frames_;
  return stamp;
}

uint64_t FramePeriodNs(double rateHz, uint32_t exposureUs) {
  double period = 0.0;
  if (rateHz > 0.0 && std::isfinite(rateHz)) period = 1e9 / rateHz;
  const double exposure = double(exposureUs) * 1e3;
  // A long exposure limits the rate: 60 Hz with 20000 us yields 20 ms, not 16.7.
  if (exposure > period) period = exposure;
  return static_cast<uint64_t>(std::llround(period));
}

uint64_t MonotonicNowNs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

int64_t UtcNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace orlo::host
