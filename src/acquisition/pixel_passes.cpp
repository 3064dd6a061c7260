// pixel_passes.cpp: the in-place pixel kernels and the frame passes built on
// them (ShiftSamples, SwapOuterSamples, FlipRows), and the raw frame copy.
// The kernels are written as plain loops over unaligned words that the
// compiler turns into vector code. The 6-byte pixel exchange does not
// vectorise that way, so it also has an SSE2 form, which both targets can
// assume (x86-64 always has it, the i686 build is compiled with -msse2), and
// SSSE3 and AVX2 forms (byte shuffles per source vector), which neither
// target can assume: they are chosen at run time. The raw copy of a whole frame has
// non-temporal forms in SSE2 and in AVX (chosen at run time), and the row
// exchange an SSE2 form that prefetches the rows it will reach next.
#include "acquisition/pixel_passes.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "acquisition/capture.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>
#include <tmmintrin.h>
#define ORLO_HAVE_SSE2 1
#else
#define ORLO_HAVE_SSE2 0
#endif

namespace orlo {

// Both targets are little-endian; the 16-bit samples of the passes are read
// as the machine's words.
static_assert(std::endian::native == std::endian::little);

namespace {

inline uint16_t Load16(const unsigned char *p) {
  uint16_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void Store16(unsigned char *p, uint16_t v) { std::memcpy(p, &v, sizeof v); }
inline uint64_t Load64(const unsigned char *p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void Store64(unsigned char *p, uint64_t v) { std::memcpy(p, &v, sizeof v); }

void ShiftOnly(unsigned char *__restrict data, size_t words, uint32_t shift) {
  for (size_t i = 0; i < words; ++i) {
    const uint32_t v = Load16(data + 2 * i);
    Store16(data + 2 * i, static_cast<uint16_t>(v >> shift));
  }
}

void SwapThenShift(unsigned char *__restrict data, size_t words, uint32_t shift) {
  for (size_t i = 0; i < words; ++i) {
    const uint32_t v = Load16(data + 2 * i);
    const uint32_t swapped = ((v << 8) | (v >> 8)) & 0xFFFFu;
    Store16(data + 2 * i, static_cast<uint16_t>(swapped >> shift));
  }
}

// The exchange kernels below shift every word they move right by `shift`
// (at most 16, which clears it) on the way, so that a shift of the samples and
// the exchange take one pass over memory instead of two; 0 is the plain
// exchange.
void SwapOuterPixelsScalar(unsigned char *data, size_t pixels, uint32_t shift) {
  for (size_t i = 0; i < pixels; ++i) {
    unsigned char *p = data + 6 * i;
    const uint32_t first = Load16(p), middle = Load16(p + 2), last = Load16(p + 4);
    Store16(p, static_cast<uint16_t>(last >> shift));
    Store16(p + 2, static_cast<uint16_t>(middle >> shift));
    Store16(p + 4, static_cast<uint16_t>(first >> shift));
  }
}

// The four 16-bit lanes of v, each shifted right by shift (at most 16);
// keep is LaneKeep(shift).
inline uint64_t ShiftLanes(uint64_t v, uint32_t shift, uint64_t keep) { return (v >> shift) & keep; }
inline uint64_t LaneKeep(uint32_t shift) { return 0x0001000100010001ull * (0xFFFFu >> shift); }

// Four pixels are three 64-bit words: w0..w11 become w2 w1 w0 w5 | w4 w3 w8 w7
// | w6 w11 w10 w9.
void SwapOuterFourPixels(unsigned char *p, uint32_t shift, uint64_t keep) {
  constexpr uint64_t kWord0 = 0xFFFFull, kWord1 = 0xFFFFull << 16;
  constexpr uint64_t kWord2 = 0xFFFFull << 32, kWord3 = 0xFFFFull << 48;
  const uint64_t a = ShiftLanes(Load64(p), shift, keep), b = ShiftLanes(Load64(p + 8), shift, keep);
  const uint64_t c = ShiftLanes(Load64(p + 16), shift, keep);
  Store64(p, ((a >> 32) & kWord0) | (a & kWord1) | ((a & kWord0) << 32) | ((b << 32) & kWord3));
  Store64(p + 8, (b & kWord0) | ((a >> 32) & kWord1) | ((c & kWord0) << 32) | (b & kWord3));
  Store64(p + 16, ((b >> 32) & kWord0) | ((c >> 32) & kWord1) | (c & kWord2) | ((c << 32) & kWord3));
}

#if ORLO_HAVE_SSE2
// Eight pixels are three vectors of eight words. Each output word is its own
// word, the word two places on, or the word two places back; the masks pick
// which, with a period of three words.
struct OuterMasks {
  __m128i keep, plus, minus;
};

__m128i MaskOf(const uint16_t (&lanes)[8]) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(lanes)); }

OuterMasks MasksFor(int vector) {
  static const uint16_t kLanes[3][3][8] = {// keep, plus, minus
                                           {{0, 0xFFFF, 0, 0, 0xFFFF, 0, 0, 0xFFFF},
                                            {0xFFFF, 0, 0, 0xFFFF, 0, 0, 0xFFFF, 0},
                                            {0, 0, 0xFFFF, 0, 0, 0xFFFF, 0, 0}},
                                           {{0, 0, 0xFFFF, 0, 0, 0xFFFF, 0, 0},
                                            {0, 0xFFFF, 0, 0, 0xFFFF, 0, 0, 0xFFFF},
                                            {0xFFFF, 0, 0, 0xFFFF, 0, 0, 0xFFFF, 0}},
                                           {{0xFFFF, 0, 0, 0xFFFF, 0, 0, 0xFFFF, 0},
                                            {0, 0, 0xFFFF, 0, 0, 0xFFFF, 0, 0},
                                            {0, 0xFFFF, 0, 0, 0xFFFF, 0, 0, 0xFFFF}}};
  return {MaskOf(kLanes[vector][0]), MaskOf(kLanes[vector][1]), MaskOf(kLanes[vector][2])};
}

inline __m128i Pick(__m128i own, __m128i plus, __m128i minus, const OuterMasks &m) {
  return _mm_or_si128(_mm_or_si128(_mm_and_si128(own, m.keep), _mm_and_si128(plus, m.plus)),
                      _mm_and_si128(minus, m.minus));
}

// count: the shift of every word, as _mm_srl_epi16 takes it (16 or more clears).
void SwapOuterEightPixelsSse2(unsigned char *p, const OuterMasks (&m)[3], __m128i count) {
  __m128i *v = reinterpret_cast<__m128i *>(p);
  const __m128i v0 = _mm_srl_epi16(_mm_loadu_si128(v), count);
  const __m128i v1 = _mm_srl_epi16(_mm_loadu_si128(v + 1), count);
  const __m128i v2 = _mm_srl_epi16(_mm_loadu_si128(v + 2), count);
  const __m128i plus0 = _mm_or_si128(_mm_srli_si128(v0, 4), _mm_slli_si128(v1, 12));
  const __m128i plus1 = _mm_or_si128(_mm_srli_si128(v1, 4), _mm_slli_si128(v2, 12));
  const __m128i plus2 = _mm_srli_si128(v2, 4);
  const __m128i minus0 = _mm_slli_si128(v0, 4);
  const __m128i minus1 = _mm_or_si128(_mm_slli_si128(v1, 4), _mm_srli_si128(v0, 12));
  const __m128i minus2 = _mm_or_si128(_mm_slli_si128(v2, 4), _mm_srli_si128(v1, 12));
  _mm_storeu_si128(v, Pick(v0, plus0, minus0, m[0]));
  _mm_storeu_si128(v + 1, Pick(v1, plus1, minus1, m[1]));
  _mm_storeu_si128(v + 2, Pick(v2, plus2, minus2, m[2]));
}

// The SSSE3 form: each output vector gathers its words from one, two or three
// source vectors with byte shuffles. kSources[o][s] lists, per output word,
// the word of source vector s it takes (-1: none).
struct ShuffleMasks {
  __m128i take[3][3];
};

constexpr int8_t kSources[3][3][8] = {
    {{2, 1, 0, 5, 4, 3, -1, 7}, {-1, -1, -1, -1, -1, -1, 0, -1}, {-1, -1, -1, -1, -1, -1, -1, -1}},
    {{6, -1, -1, -1, -1, -1, -1, -1}, {-1, 3, 2, 1, 6, 5, 4, -1}, {-1, -1, -1, -1, -1, -1, -1, 1}},
    {{-1, -1, -1, -1, -1, -1, -1, -1}, {-1, 7, -1, -1, -1, -1, -1, -1}, {0, -1, 4, 3, 2, 7, 6, 5}}};

ShuffleMasks MakeShuffleMasks() {
  ShuffleMasks masks;
  for (int o = 0; o < 3; ++o) {
    for (int s = 0; s < 3; ++s) {
      alignas(16) int8_t bytes[16];
      for (int word = 0; word < 8; ++word) {
        const int from = kSources[o][s][word];  // NOLINT(bugprone-signed-char-misuse): -1 is "none"
        bytes[2 * word] = static_cast<int8_t>(from < 0 ? -128 : 2 * from);
        bytes[2 * word + 1] = static_cast<int8_t>(from < 0 ? -128 : 2 * from + 1);
      }
      masks.take[o][s] = _mm_load_si128(reinterpret_cast<const __m128i *>(bytes));
    }
  }
  return masks;
}

__attribute__((target("ssse3"))) void SwapOuterBlocksSsse3(unsigned char *data, size_t groups, const ShuffleMasks &m,
                                                           __m128i count) {
  for (size_t g = 0; g < groups; ++g) {
    __m128i *v = reinterpret_cast<__m128i *>(data + 48 * g);
    const __m128i v0 = _mm_srl_epi16(_mm_loadu_si128(v), count);
    const __m128i v1 = _mm_srl_epi16(_mm_loadu_si128(v + 1), count);
    const __m128i v2 = _mm_srl_epi16(_mm_loadu_si128(v + 2), count);
    const __m128i o0 = _mm_or_si128(_mm_shuffle_epi8(v0, m.take[0][0]), _mm_shuffle_epi8(v1, m.take[0][1]));
    const __m128i o1 =
        _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(v0, m.take[1][0]), _mm_shuffle_epi8(v1, m.take[1][1])),
                     _mm_shuffle_epi8(v2, m.take[1][2]));
    const __m128i o2 = _mm_or_si128(_mm_shuffle_epi8(v1, m.take[2][1]), _mm_shuffle_epi8(v2, m.take[2][2]));
    _mm_storeu_si128(v, o0);
    _mm_storeu_si128(v + 1, o1);
    _mm_storeu_si128(v + 2, o2);
  }
}

// The AVX2 form runs the SSSE3 form's shuffles on two 48-byte groups at
// once, one in each 128-bit lane (byte shuffles do not cross lanes, so each
// lane holds the same masks). The SSSE3 form is bound by its own shuffles,
// not by memory: about 16 GB/s in the cache on Zen 5 (64-bit build) and
// 14 GB/s in the i686 build, whose eight vector registers leave the masks in
// memory, against in-place passes of about 20 GB/s over frames from memory;
// two groups per shuffle reach 35 and 26 GB/s.
struct LaneShuffleMasks {
  __m256i take[3][3];
};

// Every function that uses 256-bit registers clears their upper halves
// (vzeroupper) before it returns: legacy SSE code that runs next on the thread
// (the host's own, or the C library's) would otherwise pay for the dirty upper
// state, about a third of its rate on Zen 5. The compiler inserts it only
// when optimising, so the kernels do it themselves at every level; helpers
// that pass 256-bit values are always inlined, so no such value crosses a
// call. make check disassembles the shipped libraries to hold this.
__attribute__((target("avx2"))) LaneShuffleMasks MakeLaneShuffleMasks(const ShuffleMasks &m) {
  LaneShuffleMasks lanes;
  for (int o = 0; o < 3; ++o) {
    for (int s = 0; s < 3; ++s) lanes.take[o][s] = _mm256_broadcastsi128_si256(m.take[o][s]);
  }
  _mm256_zeroupper();
  return lanes;
}

__attribute__((target("avx2"), always_inline)) inline __m256i LoadLanes(const unsigned char *low,
                                                                        const unsigned char *high) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(low))),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i *>(high)), 1);
}

__attribute__((target("avx2"), always_inline)) inline void StoreLanes(unsigned char *low, unsigned char *high,
                                                                      __m256i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i *>(low), _mm256_castsi256_si128(v));
  _mm_storeu_si128(reinterpret_cast<__m128i *>(high), _mm256_extracti128_si256(v, 1));
}

// Pairs of 48-byte groups; the number of pairs is given.
__attribute__((target("avx2"))) void SwapOuterBlockPairsAvx2(unsigned char *data, size_t pairs,
                                                             const LaneShuffleMasks &m, __m128i count) {
  for (size_t g = 0; g < pairs; ++g) {
    unsigned char *a = data + 96 * g;
    unsigned char *b = a + 48;
    const __m256i v0 = _mm256_srl_epi16(LoadLanes(a, b), count);
    const __m256i v1 = _mm256_srl_epi16(LoadLanes(a + 16, b + 16), count);
    const __m256i v2 = _mm256_srl_epi16(LoadLanes(a + 32, b + 32), count);
    const __m256i o0 = _mm256_or_si256(_mm256_shuffle_epi8(v0, m.take[0][0]), _mm256_shuffle_epi8(v1, m.take[0][1]));
    const __m256i o1 =
        _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(v0, m.take[1][0]), _mm256_shuffle_epi8(v1, m.take[1][1])),
                        _mm256_shuffle_epi8(v2, m.take[1][2]));
    const __m256i o2 = _mm256_or_si256(_mm256_shuffle_epi8(v1, m.take[2][1]), _mm256_shuffle_epi8(v2, m.take[2][2]));
    StoreLanes(a, b, o0);
    StoreLanes(a + 16, b + 16, o1);
    StoreLanes(a + 32, b + 32, o2);
  }
  _mm256_zeroupper();
}

bool CpuHasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

bool CpuHasSsse3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}
// True only where the operating system also saves the 256-bit registers.
bool CpuHasAvx() {
  static const bool has = __builtin_cpu_supports("avx");
  return has;
}
// How far ahead of its reads a streaming copy prefetches the source. The
// hardware prefetcher alone keeps too few lines in flight for the reads to
// keep up with the stores: on Zen 5, timed alternately with an in-place pass
// over frames from memory, the AVX copy went from about 1.0 of its rate to
// about 1.2 with 4 KiB (the SSE2 copy gained nothing).
constexpr size_t kCopyPrefetchAhead = 4096;

// Always inlined: the AVX copy calls it with its 256-bit registers in use.
__attribute__((always_inline)) inline void PrefetchSource(const unsigned char *src, size_t i, size_t bytes) {
  if (i + kCopyPrefetchAhead + 64 < bytes) {
    _mm_prefetch(reinterpret_cast<const char *>(src + i + kCopyPrefetchAhead), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char *>(src + i + kCopyPrefetchAhead + 64), _MM_HINT_T0);
  }
}

// A cached copy reads every destination line before overwriting it, so a
// frame copied from memory into memory moves three bytes per byte copied;
// non-temporal stores skip that read, which makes the copy as fast as an
// in-place pass. The destination is aligned to 16 bytes first; the source is
// read unaligned.
void CopyStreamingSse2(unsigned char *dst, const unsigned char *src, size_t bytes) {
  const size_t head = std::min(bytes, (16 - (reinterpret_cast<uintptr_t>(dst) & 15)) & 15);
  std::memcpy(dst, src, head);
  dst += head;
  src += head;
  bytes -= head;
  size_t i = 0;
  for (; i + 128 <= bytes; i += 128) {
    PrefetchSource(src, i, bytes);
    for (size_t half = 0; half < 128; half += 64) {
      const __m128i *s = reinterpret_cast<const __m128i *>(src + i + half);
      const __m128i a = _mm_loadu_si128(s), b = _mm_loadu_si128(s + 1);
      const __m128i c = _mm_loadu_si128(s + 2), d = _mm_loadu_si128(s + 3);
      __m128i *t = reinterpret_cast<__m128i *>(dst + i + half);
      _mm_stream_si128(t, a);
      _mm_stream_si128(t + 1, b);
      _mm_stream_si128(t + 2, c);
      _mm_stream_si128(t + 3, d);
    }
  }
  for (; i + 16 <= bytes; i += 16) {
    _mm_stream_si128(reinterpret_cast<__m128i *>(dst + i), _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i)));
  }
  // The streamed stores are ordered before anything this thread writes next
  // (the descriptor that tells the host the frame is there).
  _mm_sfence();
  std::memcpy(dst + i, src + i, bytes - i);
}

// The same copy with 32-byte stores: on processors that have them, 16-byte
// non-temporal stores leave the copy at about 0.8 of an in-place pass (Zen 5),
// 32-byte ones at the in-place pass's rate. Four registers and no locals in
// memory, so the i686 build's 4-byte stack alignment never meets a 32-byte
// spill.
__attribute__((target("avx"))) void CopyStreamingAvx(unsigned char *dst, const unsigned char *src, size_t bytes) {
  const size_t head = std::min(bytes, (32 - (reinterpret_cast<uintptr_t>(dst) & 31)) & 31);
  std::memcpy(dst, src, head);
  dst += head;
  src += head;
  bytes -= head;
  size_t i = 0;
  for (; i + 128 <= bytes; i += 128) {
    PrefetchSource(src, i, bytes);
    const __m256i *s = reinterpret_cast<const __m256i *>(src + i);
    const __m256i a = _mm256_loadu_si256(s), b = _mm256_loadu_si256(s + 1);
    const __m256i c = _mm256_loadu_si256(s + 2), d = _mm256_loadu_si256(s + 3);
    __m256i *t = reinterpret_cast<__m256i *>(dst + i);
    _mm256_stream_si256(t, a);
    _mm256_stream_si256(t + 1, b);
    _mm256_stream_si256(t + 2, c);
    _mm256_stream_si256(t + 3, d);
  }
  _mm256_zeroupper();  // before memcpy, which is SSE code
  // Ordered before the descriptor written next, as in the SSE2 form.
  _mm_sfence();
  std::memcpy(dst + i, src + i, bytes - i);
}

// How far ahead the row exchange prefetches, in bytes of its walk. The upper
// rows are one ascending run that the hardware prefetcher follows; the lower
// rows step down a row at every pair, and each step loses the hardware
// stream, which left the exchange at about half the in-place rate, bound by
// memory latency rather than bandwidth. Prefetching this far ahead, into the
// next pair's rows once near the end of a row, keeps enough lines in flight
// for it to run at the in-place rate (measured: 2 KiB reached about 0.95,
// 4 KiB 1.0).
constexpr size_t kFlipPrefetchAhead = 4096;

void PrefetchLine(const unsigned char *p) { _mm_prefetch(reinterpret_cast<const char *>(p), _MM_HINT_T0); }

// One pair of rows, 64 bytes (one line of each) per step. next* are the rows
// of the pair that follows (null for the last pair).
void ExchangeRowsSse2(unsigned char *a, unsigned char *b, size_t bytes, const unsigned char *nextA,
                      const unsigned char *nextB) {
  size_t i = 0;
  for (; i + 64 <= bytes; i += 64) {
    const size_t ahead = i + kFlipPrefetchAhead;
    if (ahead < bytes) {
      PrefetchLine(a + ahead);
      PrefetchLine(b + ahead);
    } else if (nextB != nullptr && ahead - bytes < bytes) {
      PrefetchLine(nextA + (ahead - bytes));
      PrefetchLine(nextB + (ahead - bytes));
    }
    __m128i *va = reinterpret_cast<__m128i *>(a + i);
    __m128i *vb = reinterpret_cast<__m128i *>(b + i);
    const __m128i a0 = _mm_loadu_si128(va), a1 = _mm_loadu_si128(va + 1);
    const __m128i a2 = _mm_loadu_si128(va + 2), a3 = _mm_loadu_si128(va + 3);
    const __m128i b0 = _mm_loadu_si128(vb), b1 = _mm_loadu_si128(vb + 1);
    const __m128i b2 = _mm_loadu_si128(vb + 2), b3 = _mm_loadu_si128(vb + 3);
    _mm_storeu_si128(va, b0);
    _mm_storeu_si128(va + 1, b1);
    _mm_storeu_si128(va + 2, b2);
    _mm_storeu_si128(va + 3, b3);
    _mm_storeu_si128(vb, a0);
    _mm_storeu_si128(vb + 1, a1);
    _mm_storeu_si128(vb + 2, a2);
    _mm_storeu_si128(vb + 3, a3);
  }
  for (; i < bytes; ++i) std::swap(a[i], b[i]);
}
#endif

// Rows are exchanged word by word; the compiler widens the loop to vector
// loads and stores. (Measured faster than going through a stack buffer in
// memcpy-sized chunks, which copies every byte twice more.)
void ExchangeRows(unsigned char *__restrict a, unsigned char *__restrict b, size_t bytes) {
  size_t i = 0;
  for (; i + 8 <= bytes; i += 8) {
    const uint64_t x = Load64(a + i), y = Load64(b + i);
    Store64(a + i, y);
    Store64(b + i, x);
  }
  for (; i < bytes; ++i) std::swap(a[i], b[i]);
}

}  // namespace

void ShiftWords(unsigned char *data, size_t words, uint32_t shift, bool swapBytes) {
  if (data == nullptr) return;
  shift = std::min<uint32_t>(shift, 16);  // 16 clears every word
  if (swapBytes) {
    SwapThenShift(data, words, shift);
  } else if (shift != 0) {
    ShiftOnly(data, words, shift);
  }
}

void ShiftSwapOuterPixelsPortable(unsigned char *data, size_t pixels, uint32_t shift) {
  if (data == nullptr) return;
  shift = std::min<uint32_t>(shift, 16);
  const uint64_t keep = LaneKeep(shift);
  const size_t groups = pixels / 4;
  for (size_t g = 0; g < groups; ++g) SwapOuterFourPixels(data + 24 * g, shift, keep);
  SwapOuterPixelsScalar(data + 24 * groups, pixels - 4 * groups, shift);
}

bool ShiftSwapOuterPixelsSse2([[maybe_unused]] unsigned char *data, [[maybe_unused]] size_t pixels,
                              [[maybe_unused]] uint32_t shift) {
#if ORLO_HAVE_SSE2
  if (data == nullptr) return true;
  const OuterMasks masks[3] = {MasksFor(0), MasksFor(1), MasksFor(2)};
  const __m128i count = _mm_cvtsi32_si128(static_cast<int>(std::min<uint32_t>(shift, 16)));
  const size_t groups = pixels / 8;
  for (size_t g = 0; g < groups; ++g) SwapOuterEightPixelsSse2(data + 48 * g, masks, count);
  ShiftSwapOuterPixelsPortable(data + 48 * groups, pixels - 8 * groups, shift);
  return true;
#else
  return false;
#endif
}

bool ShiftSwapOuterPixelsSsse3([[maybe_unused]] unsigned char *data, [[maybe_unused]] size_t pixels,
                               [[maybe_unused]] uint32_t shift) {
#if ORLO_HAVE_SSE2
  if (!CpuHasSsse3()) return false;
  if (data == nullptr) return true;
  static const ShuffleMasks masks = MakeShuffleMasks();
  const __m128i count = _mm_cvtsi32_si128(static_cast<int>(std::min<uint32_t>(shift, 16)));
  const size_t groups = pixels / 8;
  SwapOuterBlocksSsse3(data, groups, masks, count);
  ShiftSwapOuterPixelsPortable(data + 48 * groups, pixels - 8 * groups, shift);
  return true;
#else
  return false;
#endif
}

bool ShiftSwapOuterPixelsAvx2([[maybe_unused]] unsigned char *data, [[maybe_unused]] size_t pixels,
                              [[maybe_unused]] uint32_t shift) {
#if ORLO_HAVE_SSE2
  if (!CpuHasAvx2()) return false;
  if (data == nullptr) return true;
  static const ShuffleMasks masks = MakeShuffleMasks();
  static const LaneShuffleMasks lanes = MakeLaneShuffleMasks(masks);
  const __m128i count = _mm_cvtsi32_si128(static_cast<int>(std::min<uint32_t>(shift, 16)));
  const size_t groups = pixels / 8;
  SwapOuterBlockPairsAvx2(data, groups / 2, lanes, count);
  // An odd group left over takes the SSSE3 form (every AVX2 processor has it).
  SwapOuterBlocksSsse3(data + 96 * (groups / 2), groups % 2, masks, count);
  ShiftSwapOuterPixelsPortable(data + 48 * groups, pixels - 8 * groups, shift);
  return true;
#else
  return false;
#endif
}

void ShiftSwapOuterPixels(unsigned char *data, size_t pixels, uint32_t shift) {
  if (ShiftSwapOuterPixelsAvx2(data, pixels, shift)) return;
  if (ShiftSwapOuterPixelsSsse3(data, pixels, shift)) return;
  if (!ShiftSwapOuterPixelsSse2(data, pixels, shift)) ShiftSwapOuterPixelsPortable(data, pixels, shift);
}

void SwapOuterPixelsPortable(unsigned char *data, size_t pixels) { ShiftSwapOuterPixelsPortable(data, pixels, 0); }
bool SwapOuterPixelsSse2(unsigned char *data, size_t pixels) { return ShiftSwapOuterPixelsSse2(data, pixels, 0); }
bool SwapOuterPixelsSsse3(unsigned char *data, size_t pixels) { return ShiftSwapOuterPixelsSsse3(data, pixels, 0); }
bool SwapOuterPixelsAvx2(unsigned char *data, size_t pixels) { return ShiftSwapOuterPixelsAvx2(data, pixels, 0); }
void SwapOuterPixels(unsigned char *data, size_t pixels) { ShiftSwapOuterPixels(data, pixels, 0); }

void CopyRawBytesPortable(unsigned char *destination, const unsigned char *source, size_t bytes) {
  if (bytes != 0) std::memcpy(destination, source, bytes);
}

bool CopyRawBytesStreamingSse2([[maybe_unused]] unsigned char *destination,
                               [[maybe_unused]] const unsigned char *source, [[maybe_unused]] size_t bytes) {
#if ORLO_HAVE_SSE2
  if (bytes != 0) CopyStreamingSse2(destination, source, bytes);
  return true;
#else
  return false;
#endif
}

bool CopyRawBytesStreamingAvx([[maybe_unused]] unsigned char *destination, [[maybe_unused]] const unsigned char *source,
                              [[maybe_unused]] size_t bytes) {
#if ORLO_HAVE_SSE2
  if (!CpuHasAvx()) return false;
  if (bytes != 0) CopyStreamingAvx(destination, source, bytes);
  return true;
#else
  return false;
#endif
}

bool CopyRawBytesStreaming(unsigned char *destination, const unsigned char *source, size_t bytes) {
  return CopyRawBytesStreamingAvx(destination, source, bytes) || CopyRawBytesStreamingSse2(destination, source, bytes);
}

void CopyRawBytes(unsigned char *destination, const unsigned char *source, size_t bytes) {
  // Smaller frames are likely to be read again while still cached, which a
  // cached copy keeps them for.
  if (bytes >= kStreamingCopyMin && CopyRawBytesStreaming(destination, source, bytes)) return;
  CopyRawBytesPortable(destination, source, bytes);
}

void FlipImageRowsPortable(unsigned char *data, size_t rowBytes, size_t rows) {
  if (data == nullptr || rows < 2) return;
  for (size_t i = 0; i < rows / 2; ++i) {
    ExchangeRows(data + i * rowBytes, data + (rows - 1 - i) * rowBytes, rowBytes);
  }
}

bool FlipImageRowsSse2([[maybe_unused]] unsigned char *data, [[maybe_unused]] size_t rowBytes,
                       [[maybe_unused]] size_t rows) {
#if ORLO_HAVE_SSE2
  if (data == nullptr || rows < 2) return true;
  const size_t pairs = rows / 2;
  for (size_t i = 0; i < pairs; ++i) {
    unsigned char *upper = data + i * rowBytes;
    unsigned char *lower = data + (rows - 1 - i) * rowBytes;
    const bool last = i + 1 == pairs;
    ExchangeRowsSse2(upper, lower, rowBytes, last ? nullptr : upper + rowBytes, last ? nullptr : lower - rowBytes);
  }
  return true;
#else
  return false;
#endif
}

void FlipImageRows(unsigned char *data, size_t rowBytes, size_t rows) {
  if (!FlipImageRowsSse2(data, rowBytes, rows)) FlipImageRowsPortable(data, rowBytes, rows);
}

// ---------------------------------------------------------------------------
// The frame passes. None writes past bufferSize: a frame whose image does not
// fit in its buffer (or has no buffer) is left unchanged.

uint32_t ShiftSamples(Orlo_Frame *frame, bool shiftOnly) {
  if (frame == nullptr || frame->buffer == nullptr) return 0;
  // bits above 16 would make a negative shift; they shift by 0 like 16 does.
  const uint32_t shift = frame->bits >= 16 ? 0u : 16u - frame->bits;
  ShiftWords(static_cast<unsigned char *>(frame->buffer), frame->bufferSize / 2, shift, !shiftOnly);
  return 0;
}

uint32_t SwapOuterSamples(Orlo_Frame *frame) {
  if (frame == nullptr || frame->buffer == nullptr) return 0;
  const uint64_t pixels = uint64_t{frame->width} * frame->height;
  if (pixels * 6 > frame->bufferSize) return 0;
  SwapOuterPixels(static_cast<unsigned char *>(frame->buffer), static_cast<size_t>(pixels));
  return 0;
}

uint32_t ShiftThenSwapOuterSamples(Orlo_Frame *frame) {
  if (frame == nullptr || frame->buffer == nullptr) return 0;
  auto *data = static_cast<unsigned char *>(frame->buffer);
  const uint32_t shift = frame->bits >= 16 ? 0u : 16u - frame->bits;
  const size_t words = frame->bufferSize / 2;
  const uint64_t pixels = uint64_t{frame->width} * frame->height;
  if (pixels * 6 > frame->bufferSize) {  // no exchange: the shift alone
    ShiftWords(data, words, shift, false);
    return 0;
  }
  ShiftSwapOuterPixels(data, static_cast<size_t>(pixels), shift);
  ShiftWords(data + 6 * pixels, words - 3 * static_cast<size_t>(pixels), shift, false);
  return 0;
}

uint32_t FlipRows(Orlo_Frame *frame) {
  if (frame == nullptr) return 1;
  uint32_t bytesPerPixel = 0;
  if (frame->format == Orlo_FormatRgb24) bytesPerPixel = 3;
  if (frame->format == Orlo_FormatRgba32) bytesPerPixel = 4;
  if (bytesPerPixel == 0) return 1;
  const uint64_t rowBytes = uint64_t{frame->width} * bytesPerPixel;
  // An image larger than its buffer (or without one) is refused like a wrong
  // format: 1, nothing changed.
  if (frame->buffer == nullptr || rowBytes * frame->height > frame->bufferSize) return 1;
  FlipImageRows(static_cast<unsigned char *>(frame->buffer), static_cast<size_t>(rowBytes), frame->height);
  return 0;
}

}  // namespace orlo
