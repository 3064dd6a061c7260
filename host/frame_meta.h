// frame_meta.h: what a host attaches to each delivered frame: its sequence
// number counted in camera periods, its completion time on the monotonic and
// the UTC clock, and the frames the camera delivered to nobody before it.
#pragma once

#include <cstdint>

#include "orlo.h"

namespace orlo::host {

// The completion of one frame as a host saw it.
struct FrameStamp {
  uint64_t sequence = 0;     // 0 for the first frame of a stream
  uint64_t monotonicNs = 0;  // completion, on the monotonic clock
  int64_t utcNs = 0;         // completion, nanoseconds since 1970 UTC
  uint32_t dropped = 0;      // frames the camera made since the frame before, that nobody took
  bool late = false;         // came more than one and a half periods after the frame before
};

// Numbers the frames of one stream by the camera's period. A camera delivers
// a frame every period; a frame that arrives n periods (rounded) after the
// one before it has n - 1 frames missing before it, which the sequence
// number skips. With a period of 0 (unknown) every frame counts one.
class FrameClock {
 public:
  explicit FrameClock(uint64_t periodNs = 0) : periodNs_(periodNs) {}

  // Stamps the next completed frame; completions come in order.
  FrameStamp Stamp(uint64_t monotonicNs, int64_t utcNs);

  uint64_t periodNs() const { return periodNs_; }
  uint64_t frames() const { return frames_; }
  uint64_t droppedTotal() const { return dropped_; }
  uint64_t lateTotal() const { return late_; }

 private:
  uint64_t periodNs_;
  uint64_t frames_ = 0;
  uint64_t dropped_ = 0;
  uint64_t late_ = 0;
  uint64_t nextSequence_ = 0;
  uint64_t lastNs_ = 0;
};

// The camera's frame period: the longer of one frame at its rate (frames per
// second; 0 or less for none) and its exposure (microseconds). 0 when
// neither is known.
uint64_t FramePeriodNs(double rateHz, uint32_t exposureUs);

// The present time on both clocks a FrameStamp uses.
uint64_t MonotonicNowNs();
int64_t UtcNowNs();

}  // namespace orlo::host
