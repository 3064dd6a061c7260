// pass_frames.h: what every timing of the pixel passes shares, so that
// orlo_bench and the passtime program (both targets) measure the same thing:
// the frame size, the pool the frames rotate through, the anchors (in-place
// and streaming copy), the rounds that time a pass beside them, and the
// host's SSE loop. Header-only, standard C++
// only (the win32 build has no benchmark library).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <emmintrin.h>
#include <immintrin.h>

namespace orlo::bench {

constexpr uint32_t kWidth = 2592;
constexpr uint32_t kHeight = 1944;
// Eight times the 32 MiB last-level cache of the machines the figures were
// taken on (lscpu), and four times the largest common ones (64 MiB).
constexpr size_t kPoolBytes = size_t{256} << 20;

inline size_t FrameBytes(int bytesPerPixel) { return size_t{kWidth} * kHeight * static_cast<size_t>(bytesPerPixel); }

// A ring of frame buffers filling kPoolBytes (at least four), each written
// once so that its pages exist before timing (none for frames of 0 bytes).
// Frames start on 64-byte
// boundaries, so that every anchor can use aligned vectors.
class FramePool {
 public:
  explicit FramePool(size_t frameBytes) : frameBytes_(frameBytes) {
    const size_t count = frameBytes == 0 ? 0 : std::max<size_t>(4, kPoolBytes / frameBytes);  // 0: unused
    for (size_t i = 0; i < count; ++i) {
      auto *raw = static_cast<unsigned char *>(std::malloc(frameBytes + 64));
      if (raw == nullptr) std::abort();  // a timing without its pool means nothing
      unsigned char *p = raw + (64 - reinterpret_cast<uintptr_t>(raw) % 64) % 64;
      for (size_t k = 0; k < frameBytes; ++k) p[k] = static_cast<unsigned char>(k * 7 + i);
      raw_.push_back(raw);
      buffers_.push_back(p);
    }
  }
  ~FramePool() {
    for (unsigned char *p : raw_) std::free(p);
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
  std::vector<unsigned char *> raw_;
  std::vector<unsigned char *> buffers_;
  size_t next_ = 0;
};

// The anchors: what the memory allows a pass over a frame, measured in the
// same run. Each is kept out of line, so that every row runs the same machine
// code for it (inlined, its code differed from row to row by up to 8 %).
// The vector ones take 64-byte aligned ranges; a tail under 64 bytes is done
// byte by byte.
//
// In place: every byte read, changed and written back, with 16-byte vectors
// and (where the processor has AVX) 32-byte ones; the anchor is the faster.
__attribute__((noinline)) inline void InPlacePass(unsigned char *data, size_t bytes) {
  const __m128i key = _mm_set1_epi8(0x5A);
  size_t i = 0;
  for (; i + 64 <= bytes; i += 64) {
    __m128i *v = reinterpret_cast<__m128i *>(data + i);
    const __m128i a = _mm_load_si128(v), b = _mm_load_si128(v + 1);
    const __m128i c = _mm_load_si128(v + 2), d = _mm_load_si128(v + 3);
    _mm_store_si128(v, _mm_xor_si128(a, key));
    _mm_store_si128(v + 1, _mm_xor_si128(b, key));
    _mm_store_si128(v + 2, _mm_xor_si128(c, key));
    _mm_store_si128(v + 3, _mm_xor_si128(d, key));
  }
  for (; i < bytes; ++i) data[i] ^= 0x5A;
}

inline bool HasAvx() {
  static const bool has = __builtin_cpu_supports("avx");
  return has;
}

// The bitwise operations of AVX (without AVX2) are the floating-point ones;
// they change no bit but the key's.
__attribute__((noinline, target("avx"))) inline void InPlacePassAvxBody(unsigned char *data, size_t bytes) {
  const __m256 key = _mm256_castsi256_ps(_mm256_set1_epi8(0x5A));
  size_t i = 0;
  for (; i + 64 <= bytes; i += 64) {
    float *v = reinterpret_cast<float *>(data + i);
    const __m256 a = _mm256_load_ps(v), b = _mm256_load_ps(v + 8);
    _mm256_store_ps(v, _mm256_xor_ps(a, key));
    _mm256_store_ps(v + 8, _mm256_xor_ps(b, key));
  }
  _mm256_zeroupper();
  for (; i < bytes; ++i) data[i] ^= 0x5A;
}

// False (nothing done) where the processor has no AVX.
inline bool InPlacePassAvx(unsigned char *data, size_t bytes) {
  if (!HasAvx()) return false;
  InPlacePassAvxBody(data, bytes);
  return true;
}

// Streaming copy: STREAM's copy with non-temporal stores, which write the
// destination without reading it first (a cached copy from memory into memory
// moves three bytes per byte copied). 16-byte and, with AVX, 32-byte stores;
// the anchor is the faster. The copying passes are measured against it.
__attribute__((noinline)) inline void StreamCopy(unsigned char *dst, const unsigned char *src, size_t bytes) {
  size_t i = 0;
  for (; i + 64 <= bytes; i += 64) {
    const __m128i *s = reinterpret_cast<const __m128i *>(src + i);
    const __m128i a = _mm_load_si128(s), b = _mm_load_si128(s + 1);
    const __m128i c = _mm_load_si128(s + 2), d = _mm_load_si128(s + 3);
    __m128i *t = reinterpret_cast<__m128i *>(dst + i);
    _mm_stream_si128(t, a);
    _mm_stream_si128(t + 1, b);
    _mm_stream_si128(t + 2, c);
    _mm_stream_si128(t + 3, d);
  }
  _mm_sfence();
  for (; i < bytes; ++i) dst[i] = src[i];
}

__attribute__((noinline, target("avx"))) inline void StreamCopyAvxBody(unsigned char *dst, const unsigned char *src,
                                                                       size_t bytes) {
  size_t i = 0;
  for (; i + 64 <= bytes; i += 64) {
    const float *s = reinterpret_cast<const float *>(src + i);
    const __m256 a = _mm256_load_ps(s), b = _mm256_load_ps(s + 8);
    float *t = reinterpret_cast<float *>(dst + i);
    _mm256_stream_ps(t, a);
    _mm256_stream_ps(t + 8, b);
  }
  _mm256_zeroupper();
  _mm_sfence();
  for (; i < bytes; ++i) dst[i] = src[i];
}

inline bool StreamCopyAvx(unsigned char *dst, const unsigned char *src, size_t bytes) {
  if (!HasAvx()) return false;
  StreamCopyAvxBody(dst, src, bytes);
  return true;
}

// Seconds of one round's jobs, each over the same number of frames. inPlace
// and stream are the faster of their two forms (the anchors); memcpy is the
// C library's, for comparison.
struct RoundTimes {
  double pass = 0, inPlace16 = 0, inPlace32 = 0, stream16 = 0, stream32 = 0, memcpy = 0;
  double InPlace() const { return inPlace32 > 0 ? std::min(inPlace16, inPlace32) : inPlace16; }
  double Stream() const { return stream32 > 0 ? std::min(stream16, stream32) : stream16; }
  RoundTimes &operator+=(const RoundTimes &t) {
    pass += t.pass;
    inPlace16 += t.inPlace16;
    inPlace32 += t.inPlace32;
    stream16 += t.stream16;
    stream32 += t.stream32;
    memcpy += t.memcpy;
    return *this;
  }
};

// How a round times its jobs.
enum class Timing {
  // Each job as a batch of consecutive frames after as many frames untimed:
  // a pass that writes through the cache leaves up to a last-level cache of
  // dirty lines behind, written back while the next job runs; the lead-in
  // lets each job pay off its predecessor's lines untimed, so it is timed in
  // its own steady state, paying for exactly its own write-backs (timed
  // frame by frame, the streaming copy, which leaves none, paid for the
  // anchors' lines and never the other way round).
  kSteady,
  // Each frame timed alone, right after an in-place pass over another frame
  // has filled the cache with dirty lines, as in a pipeline where the
  // camera's frame follows other work: every job pays for the same
  // predecessor.
  kAfterDirty,
};

// One round times the pass and the anchors over frames of one size from one
// pool, the jobs in one of six rotations of their order in turn. Batches of
// about 64 MiB rotate every few milliseconds, so the pass and its anchors see
// the same machine load.
class AnchoredRounds {
 public:
  static constexpr size_t kBatchBytes = size_t{64} << 20;
  static constexpr int kJobs = 6;

  explicit AnchoredRounds(size_t frameBytes, Timing timing = Timing::kSteady)
      : frameBytes_(frameBytes),
        framesPerBatch_(std::max<size_t>(2, kBatchBytes / frameBytes)),
        timing_(timing),
        frames_(frameBytes),
        targets_(frameBytes),
        dirt_(timing == Timing::kAfterDirty ? frameBytes : 0) {}

  size_t FrameBytes() const { return frameBytes_; }
  size_t BatchBytes() const { return frameBytes_ * framesPerBatch_; }

  // pass(frame, target) gets the next frame and the next target (for copying
  // passes).
  template <typename Pass>
  RoundTimes Run(Pass pass) {
    RoundTimes times;
    const size_t n = frameBytes_;
    for (int k = 0; k < kJobs; ++k) {
      switch ((k + round_) % kJobs) {
        case 0:
          times.pass = Batch([&] { pass(frames_.Next(), targets_.Next()); });
          break;
        case 1:
          times.inPlace16 = Batch([&] { InPlacePass(frames_.Next(), n); });
          break;
        case 2:
          if (HasAvx()) times.inPlace32 = Batch([&] { InPlacePassAvx(frames_.Next(), n); });
          break;
        case 3:
          times.stream16 = Batch([&] { StreamCopy(targets_.Next(), frames_.Next(), n); });
          break;
        case 4:
          if (HasAvx()) times.stream32 = Batch([&] { StreamCopyAvx(targets_.Next(), frames_.Next(), n); });
          break;
        default:
          times.memcpy = Batch([&] { std::memcpy(targets_.Next(), frames_.Next(), n); });
          break;
      }
    }
    round_ = (round_ + 1) % kJobs;
    return times;
  }

 private:
  using Clock = std::chrono::steady_clock;

  // The job's seconds over framesPerBatch_ frames, timed as timing_ says.
  template <typename Job>
  double Batch(Job job) {
    if (timing_ == Timing::kAfterDirty) {
      double seconds = 0;
      for (size_t i = 0; i < framesPerBatch_; ++i) {
        InPlacePass(dirt_.Next(), frameBytes_);
        asm volatile("" ::: "memory");
        const auto start = Clock::now();
        job();
        asm volatile("" ::: "memory");
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
      }
      return seconds;
    }
    for (size_t i = 0; i < framesPerBatch_; ++i) job();
    const auto start = Clock::now();
    for (size_t i = 0; i < framesPerBatch_; ++i) job();
    asm volatile("" ::: "memory");  // the stores belong to the timed span
    return std::chrono::duration<double>(Clock::now() - start).count();
  }

  size_t frameBytes_;
  size_t framesPerBatch_;
  Timing timing_;
  int round_ = 0;
  FramePool frames_;
  FramePool targets_;
  FramePool dirt_;
};

// Clears the upper halves, so that a timing starts from the clean state
// whatever ran before.
__attribute__((noinline, target("avx"))) inline void ClearUpperHalvesAvx() { _mm256_zeroupper(); }
inline void ClearUpperHalves() {
  if (HasAvx()) ClearUpperHalvesAvx();
}

// The host's own legacy SSE code (a copy that changes every byte, over
// buffers in the first-level cache), for the rate it keeps after a frame of
// the module's AVX kernels: GB/s of one run of about 4 ms. It is compiled
// here, without AVX, as a host's SSE code is.
class SseLoop {
 public:
  double Run() {
    const __m128i key = _mm_set1_epi8(0x5A);
    const auto start = Clock::now();
    for (int r = 0; r < kRepeats; ++r) {
      for (size_t i = 0; i < kBytes; i += 64) {
        // Unaligned loads: the source is one byte off.
        const __m128i *s = reinterpret_cast<const __m128i *>(source_ + 1 + i);
        __m128i *t = reinterpret_cast<__m128i *>(target_ + i);
        const __m128i a = _mm_loadu_si128(s), b = _mm_loadu_si128(s + 1);
        const __m128i c = _mm_loadu_si128(s + 2), d = _mm_loadu_si128(s + 3);
        _mm_store_si128(t, _mm_xor_si128(a, key));
        _mm_store_si128(t + 1, _mm_xor_si128(b, key));
        _mm_store_si128(t + 2, _mm_xor_si128(c, key));
        _mm_store_si128(t + 3, _mm_xor_si128(d, key));
      }
      asm volatile("" ::: "memory");
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return static_cast<double>(kBytes) * kRepeats / 1e9 / seconds;
  }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr size_t kBytes = 16384;
  static constexpr int kRepeats = 20000;
  alignas(64) unsigned char source_[kBytes + 64] = {};
  alignas(64) unsigned char target_[kBytes] = {};
};

}  // namespace orlo::bench
