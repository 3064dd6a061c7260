// pass_frames.h: what every timing of the pixel passes shares, so that
// orlo_bench and the passtime program (both targets) measure the same thing:
// the frame size, the pool the frames rotate through, the in-place anchor and
// the rounds that time a pass beside both anchors. Header-only, standard C++
// only (the win32 build has no benchmark library).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace orlo::bench {

constexpr uint32_t kWidth = 2592;
constexpr uint32_t kHeight = 1944;
// Eight times the 32 MiB last-level cache of the machines the figures were
// taken on (lscpu), and four times the largest common ones (64 MiB).
constexpr size_t kPoolBytes = size_t{256} << 20;

inline size_t FrameBytes(int bytesPerPixel) { return size_t{kWidth} * kHeight * static_cast<size_t>(bytesPerPixel); }

// A ring of frame buffers filling kPoolBytes (at least four), each written
// once so that its pages exist before timing.
class FramePool {
 public:
  explicit FramePool(size_t frameBytes) : frameBytes_(frameBytes) {
    const size_t count = std::max<size_t>(4, kPoolBytes / frameBytes);
    for (size_t i = 0; i < count; ++i) {
      auto *p = static_cast<unsigned char *>(std::malloc(frameBytes));
      if (p == nullptr) std::abort();  // a timing without its pool means nothing
      for (size_t k = 0; k < frameBytes; ++k) p[k] = static_cast<unsigned char>(k * 7 + i);
      buffers_.push_back(p);
    }
  }
  ~FramePool() {
    for (unsigned char *p : buffers_) std::free(p);
  }
  FramePool(const FramePool &) = delete;
  FramePool &operator=(const FramePool &) = delete;
  unsigned char *Next() {
    next_ = (next_ + 1) % buffers_.size();
    return buffers_[next_];
  }
  size_t FrameBytes() const { return frameBytes_; }

 private:
  size_t frameBytes_;
  std::vector<unsigned char *> buffers_;
  size_t next_ = 0;
};

// The in-place anchor: every 64-bit word read, changed and written back, in
// the plain loop the compiler vectorises to the widest vectors the build
// allows by default. Kept out of line, so that every row runs the same
// machine code for it (inlined, its code differed from row to row by up to
// 8 percent).
__attribute__((noinline)) inline void InPlacePass(unsigned char *data, size_t bytes) {
  const size_t words = bytes / 8;
  for (size_t i = 0; i < words; ++i) {
    uint64_t v;
    std::memcpy(&v, data + 8 * i, 8);
    v ^= 0x5A5A5A5A5A5A5A5Aull;
    std::memcpy(data + 8 * i, &v, 8);
  }
}

// Seconds of one round's three batches (each of BatchBytes()).
struct RoundTimes {
  double pass = 0, inPlace = 0, memcpy = 0;
};

// One round times the pass and both anchors (memcpy, the in-place pass) over
// frames of one size from one pool, each as a batch of consecutive frames,
// the three batches in one of their six orders in turn.
//
// Why batches with an untimed lead-in: a pass that writes through the cache
// leaves up to a last-level cache of dirty lines behind, which are written
// back while the next job runs. Timed frame by frame, each job paid for its
// predecessor's lines; the streaming copy, which leaves none, paid for the
// anchors' and never the other way round (on Zen 5 a copy after an in-place
// pass took about 10 % longer than after a copy; the in-place pass took the
// same time after either). The lead-in (more than the caches hold) lets each
// batch first pay off its predecessor's lines untimed, so every job is timed
// in its own steady state, paying for exactly its own write-backs. Batches
// of about 64 MiB still rotate every few milliseconds, so the pass and its
// anchors see the same machine load.
class AnchoredRounds {
 public:
  static constexpr size_t kBatchBytes = size_t{64} << 20;

  explicit AnchoredRounds(size_t frameBytes)
      : frameBytes_(frameBytes),
        framesPerBatch_(std::max<size_t>(2, kBatchBytes / frameBytes)),
        frames_(frameBytes),
        targets_(frameBytes) {}

  size_t FrameBytes() const { return frameBytes_; }
  size_t BatchBytes() const { return frameBytes_ * framesPerBatch_; }

  // pass(frame, target) gets the next frame and the next target (for copying
  // passes); it runs twice per frame of a batch.
  template <typename Pass>
  RoundTimes Run(Pass pass) {
    static constexpr int kOrders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    RoundTimes times;
    for (int job : kOrders[round_]) {
      switch (job) {
        case 0:
          times.pass = Batch([&] { pass(frames_.Next(), targets_.Next()); });
          break;
        case 1:
          times.inPlace = Batch([&] { InPlacePass(frames_.Next(), frameBytes_); });
          break;
        default:
          times.memcpy = Batch([&] { std::memcpy(targets_.Next(), frames_.Next(), frameBytes_); });
          break;
      }
    }
    round_ = (round_ + 1) % 6;
    return times;
  }

 private:
  // The lead-in, then the timed frames; their seconds.
  template <typename Job>
  double Batch(Job job) {
    for (size_t i = 0; i < framesPerBatch_; ++i) job();
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    for (size_t i = 0; i < framesPerBatch_; ++i) job();
    asm volatile("" ::: "memory");  // the stores belong to the timed span
    return std::chrono::duration<double>(Clock::now() - start).count();
  }

  size_t frameBytes_;
  size_t framesPerBatch_;
  int round_ = 0;
  FramePool frames_;
  FramePool targets_;
};

}  // namespace orlo::bench
