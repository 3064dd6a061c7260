// pixel_passes_test.cpp: ShiftSamples, SwapOuterSamples and FlipRows (and the
// kernels behind them) against plain scalar references, on odd sizes, single
// rows, unaligned starts and buffers longer than the image.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "acquisition/capture.h"
#include "acquisition/pixel_passes.h"

namespace orlo {
namespace {

using Bytes = std::vector<unsigned char>;

// The generator is seeded per call, so the same n and seed give the same bytes on every run and a
// failing case can be reproduced. Each draw yields 32 bits, of which the low 8 are kept.
Bytes RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes bytes(n);
  for (auto &b : bytes) b = static_cast<unsigned char>(rng());
  return bytes;
}

// ---------------------------------------------------------------------------
// Scalar references, written from the rules, byte by byte.

void ReferenceShift(unsigned char *data, size_t words, uint32_t shift, bool swapBytes) {
  // The count is in 16-bit words, so a caller with an odd byte length passes length / 2 and the
  // last byte stays outside the loop.
  for (size_t i = 0; i < words; ++i) {
    unsigned char lo = data[2 * i], hi = data[2 * i + 1];
    // The exchange has to come before the shift, because it decides which byte is the high one.
    // Bytes AB C0 become the word 0xABC0 when swapped but 0xC0AB when not, and the two shift to
    // different values.
    if (swapBytes) std::swap(lo, hi);
    // Building the word from its bytes fixes little-endian order whatever the host is, and needs
    // no 16-bit alignment of data.
    uint32_t word = lo | (hi << 8);
    // The separate case for 16 and above keeps the result defined for any shift: shifting a 32-bit
    // value by 32 or more is undefined in C++. A shift of 20 therefore clears the word.
    word = shift >= 16 ? 0 : word >> shift;
    data[2 * i] = static_cast<unsigned char>(word & 0xFF);
    data[2 * i + 1] = static_cast<unsigned char>(word >> 8);
  }
}

// A pixel is three 16-bit samples in 6 bytes. Bytes 0-1 trade places with bytes 4-5 and bytes 2-3
// stay, so each sample keeps its own byte order.
void ReferenceSwapOuter(unsigned char *data, size_t pixels) {
  for (size_t i = 0; i < pixels; ++i) {
    unsigned char *p = data + 6 * i;
    std::swap(p[0], p[4]);
    std::swap(p[1], p[5]);
  }
}

void ReferenceFlip(unsigned char *data, size_t rowBytes, size_t rows) {
  // Half the rows, rounded down, is enough because each step settles two rows. With 7 rows the
  // pairs are 0-6, 1-5 and 2-4, and row 3 stays; going on to all 7 would undo the flip. With 0
  // rows the loop never runs, so rows - 1 is not evaluated.
  for (size_t i = 0; i < rows / 2; ++i) {
    for (size_t k = 0; k < rowBytes; ++k) std::swap(data[i * rowBytes + k], data[(rows - 1 - i) * rowBytes + k]);
  }
}

// ---------------------------------------------------------------------------
// Kernels on byte ranges: every size from 0 up past a few vector widths, at
// an aligned and an unaligned start, with guard bytes after the range.

constexpr size_t kGuard = 64;
// Offsets from the start of the vector's storage. The odd ones also put every 16-bit sample on an
// odd address, which a kernel must accept.
constexpr size_t kMisalignments[] = {0, 1, 3};

TEST(ShiftWordsKernel, MatchesReferenceForEverySizeShiftAndSwap) {
  // The counts sit on and beside multiples of 8 and 16, so a run can end exactly on a vector or
  // leave a remainder; 0 must write nothing.
  for (size_t words : {0u, 1u, 2u, 7u, 8u, 15u, 16u, 17u, 31u, 33u, 64u, 65u, 257u}) {
    for (uint32_t shift : {0u, 1u, 4u, 6u, 8u, 15u, 16u, 20u}) {
      for (bool swap : {false, true}) {
        for (size_t skew : kMisalignments) {
          Bytes data = RandomBytes(skew + 2 * words + kGuard, static_cast<uint32_t>(words * 31 + shift));
          Bytes expected = data;
          ShiftWords(data.data() + skew, words, shift, swap);
          ReferenceShift(expected.data() + skew, words, shift, swap);
          // Whole vectors are compared, so a write into the skew bytes before the range or the
          // guard bytes after it fails as surely as a wrong word inside it.
          ASSERT_EQ(data, expected) << "words " << words << " shift " << shift << " swap " << swap << " skew " << skew;
        }
      }
    }
  }
}

// One implementation under test. The name becomes the last part of the test's name, so within a
// table it must be unique and made of letters, digits and underscores, as GoogleTest requires.
struct SwapVariant {
  const char *name;
  void (*run)(unsigned char *, size_t);
};

// A variant this build or processor lacks stands in with the reference, so
// its cases pass trivially there (and run for real everywhere else).
void RunSse2(unsigned char *data, size_t pixels) {
  // A false return means the kernel did not run. The reference then works on the bytes as it finds
  // them, so a kernel that declines must have left them unchanged for the case to pass.
  if (!SwapOuterPixelsSse2(data, pixels)) ReferenceSwapOuter(data, pixels);
}
void RunSsse3(unsigned char *data, size_t pixels) {
  if (!SwapOuterPixelsSsse3(data, pixels)) ReferenceSwapOuter(data, pixels);
}
void RunAvx2(unsigned char *data, size_t pixels) {
  if (!SwapOuterPixelsAvx2(data, pixels)) ReferenceSwapOuter(data, pixels);
}

// The first two functions are entered directly and have no way to decline; the others report
// whether they ran, so they go through wrappers that fit the common signature.
const SwapVariant kSwapVariants[] = {{"chosen", SwapOuterPixels},
                                     {"portable", SwapOuterPixelsPortable},
                                     {"sse2", RunSse2},
                                     {"ssse3", RunSsse3},
                                     {"avx2", RunAvx2}};

class SwapOuterKernel : public ::testing::TestWithParam<SwapVariant> {};

TEST_P(SwapOuterKernel, MatchesReferenceForEveryPixelCount) {
  // Pixels of 6 bytes line up with 16-byte vectors again after 48 bytes (8 pixels) and with
  // 32-byte vectors after 96 bytes (16 pixels). Counting up to 53 passes through every remainder
  // of both more than once.
  for (size_t pixels = 0; pixels <= 53; ++pixels) {
    for (size_t skew : kMisalignments) {
      Bytes data = RandomBytes(skew + 6 * pixels + kGuard, static_cast<uint32_t>(pixels + 100 * skew));
      Bytes expected = data;
      GetParam().run(data.data() + skew, pixels);
      ReferenceSwapOuter(expected.data() + skew, pixels);
      ASSERT_EQ(data, expected) << GetParam().name << " pixels " << pixels << " skew " << skew;
    }
  }
}

// The expected values are written out here instead of coming from ReferenceSwapOuter, so a mistake
// in the reference itself would also show.
TEST_P(SwapOuterKernel, ExchangesTheFirstAndThirdSampleOfKnownPixels) {
  // Pixel i holds samples 0xA0i0, 0xB0i0, 0xC0i0 (little-endian words).
  constexpr size_t kPixels = 19;
  Bytes data(6 * kPixels);
  for (size_t i = 0; i < kPixels; ++i) {
    // The shift binds tighter than the bitwise or, so i = 18 gives 0xA000 | 0x120 = 0xA120. The
    // index never reaches the top hex digit, which marks the sample's original position.
    const uint16_t samples[3] = {static_cast<uint16_t>(0xA000 | i << 4), static_cast<uint16_t>(0xB000 | i << 4),
                                 static_cast<uint16_t>(0xC000 | i << 4)};
    std::memcpy(data.data() + 6 * i, samples, 6);
  }
  GetParam().run(data.data(), kPixels);
  for (size_t i = 0; i < kPixels; ++i) {
    uint16_t samples[3];
    std::memcpy(samples, data.data() + 6 * i, 6);
    EXPECT_EQ(samples[0], 0xC000 | i << 4) << i;
    EXPECT_EQ(samples[1], 0xB000 | i << 4) << i;
    EXPECT_EQ(samples[2], 0xA000 | i << 4) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Variants, SwapOuterKernel, ::testing::ValuesIn(kSwapVariants),
                         [](const auto &info) { return std::string(info.param.name); });

// The exchange with the shift folded in: the reference shift of every word
// of the pixels, then the reference exchange.
struct ShiftSwapVariant {
  const char *name;
  void (*run)(unsigned char *, size_t, uint32_t);
};

// Three samples per pixel give 3 * pixels words, the middle one included. The exchange moves whole
// words that have all been shifted alike, so either order of the two steps gives the same bytes.
void ReferenceShiftSwapOuter(unsigned char *data, size_t pixels, uint32_t shift) {
  ReferenceShift(data, 3 * pixels, shift, false);
  ReferenceSwapOuter(data, pixels);
}
void RunShiftSwapSse2(unsigned char *data, size_t pixels, uint32_t shift) {
  // The fallback has to do both steps, since a kernel that declines has done neither the shift nor
  // the exchange.
  if (!ShiftSwapOuterPixelsSse2(data, pixels, shift)) ReferenceShiftSwapOuter(data, pixels, shift);
}
void RunShiftSwapSsse3(unsigned char *data, size_t pixels, uint32_t shift) {
  if (!ShiftSwapOuterPixelsSsse3(data, pixels, shift)) ReferenceShiftSwapOuter(data, pixels, shift);
}
void RunShiftSwapAvx2(unsigned char *data, size_t pixels, uint32_t shift) {
  if (!ShiftSwapOuterPixelsAvx2(data, pixels, shift)) ReferenceShiftSwapOuter(data, pixels, shift);
}

const ShiftSwapVariant kShiftSwapVariants[] = {{"chosen", ShiftSwapOuterPixels},
                                               {"portable", ShiftSwapOuterPixelsPortable},
                                               {"sse2", RunShiftSwapSse2},
                                               {"ssse3", RunShiftSwapSsse3},
                                               {"avx2", RunShiftSwapAvx2}};

class ShiftSwapOuterKernel : public ::testing::TestWithParam<ShiftSwapVariant> {};

TEST_P(ShiftSwapOuterKernel, MatchesShiftThenExchangeForEveryPixelCountAndShift) {
  for (size_t pixels = 0; pixels <= 53; ++pixels) {
    // Shifts of 16 and 20 must clear every sample of the pixels, while the random guard bytes
    // after them must survive.
    for (uint32_t shift : {0u, 1u, 4u, 8u, 15u, 16u, 20u}) {
      for (size_t skew : kMisalignments) {
        Bytes data = RandomBytes(skew + 6 * pixels + kGuard, static_cast<uint32_t>(pixels + 100 * skew + 7 * shift));
        Bytes expected = data;
        GetParam().run(data.data() + skew, pixels, shift);
        ReferenceShiftSwapOuter(expected.data() + skew, pixels, shift);
        ASSERT_EQ(data, expected) << GetParam().name << " pixels " << pixels << " shift " << shift << " skew " << skew;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Variants, ShiftSwapOuterKernel, ::testing::ValuesIn(kShiftSwapVariants),
                         [](const auto &info) { return std::string(info.param.name); });

// The arguments of run are the start, the bytes per row and the row count, in that order. Both
// counts are size_t, so the compiler would not catch them being exchanged.
struct FlipVariant {
  const char *name;
  void (*run)(unsigned char *, size_t, size_t);
};

void RunFlipSse2(unsigned char *data, size_t rowBytes, size_t rows) {
  if (!FlipImageRowsSse2(data, rowBytes, rows)) ReferenceFlip(data, rowBytes, rows);
}

const FlipVariant kFlipVariants[] = {
    {"chosen", FlipImageRows}, {"portable", FlipImageRowsPortable}, {"sse2", RunFlipSse2}};

class FlipImageRowsKernel : public ::testing::TestWithParam<FlipVariant> {};

TEST_P(FlipImageRowsKernel, MatchesReferenceForOddRowsAndWidths) {
  // Widths around the vector and line sizes, and rows longer than the
  // distance the fast form prefetches ahead.
  for (size_t rowBytes : {1u, 3u, 12u, 63u, 64u, 65u, 2047u, 2048u, 2049u, 5000u, 9001u}) {
    // Row counts 0 and 1 must change nothing, and 3 and 7 have a middle row that must stay in
    // place.
    for (size_t rows : {0u, 1u, 2u, 3u, 4u, 7u}) {
      for (size_t skew : kMisalignments) {
        Bytes data = RandomBytes(skew + rowBytes * rows + kGuard, static_cast<uint32_t>(rowBytes + rows + 7 * skew));
        Bytes expected = data;
        GetParam().run(data.data() + skew, rowBytes, rows);
        ReferenceFlip(expected.data() + skew, rowBytes, rows);
        ASSERT_EQ(data, expected) << GetParam().name << " rowBytes " << rowBytes << " rows " << rows << " skew "
                                  << skew;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Variants, FlipImageRowsKernel, ::testing::ValuesIn(kFlipVariants),
                         [](const auto &info) { return std::string(info.param.name); });

// The destination comes first, as in memcpy. The two ranges never overlap in these tests, because
// source and destination are separate vectors.
struct CopyVariant {
  const char *name;
  void (*run)(unsigned char *, const unsigned char *, size_t);
};

void ReferenceCopy(unsigned char *destination, const unsigned char *source, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) destination[i] = source[i];
}
void RunStreaming(unsigned char *destination, const unsigned char *source, size_t bytes) {
  // The reference writes the full range, so a copy that declines may leave the destination in any
  // state within that range.
  if (!CopyRawBytesStreaming(destination, source, bytes)) ReferenceCopy(destination, source, bytes);
}
void RunStreamingSse2(unsigned char *destination, const unsigned char *source, size_t bytes) {
  if (!CopyRawBytesStreamingSse2(destination, source, bytes)) ReferenceCopy(destination, source, bytes);
}
void RunStreamingAvx(unsigned char *destination, const unsigned char *source, size_t bytes) {
  if (!CopyRawBytesStreamingAvx(destination, source, bytes)) ReferenceCopy(destination, source, bytes);
}

const CopyVariant kCopyVariants[] = {{"chosen", CopyRawBytes},
                                     {"portable", CopyRawBytesPortable},
                                     {"streaming", RunStreaming},
                                     {"streaming_sse2", RunStreamingSse2},
                                     {"streaming_avx", RunStreamingAvx}};

class CopyRawBytesKernel : public ::testing::TestWithParam<CopyVariant> {};

TEST_P(CopyRawBytesKernel, CopiesExactlyTheBytesAtEverySizeAndAlignment) {
  // Small sizes around the vector widths, and sizes around the point where
  // the chosen copy switches to streaming stores.
  std::vector<size_t> sizes;
  for (size_t n = 0; n <= 260; ++n) sizes.push_back(n);
  // One byte below the threshold, exactly on it, and 77 above it, which leaves an uneven tail.
  for (size_t n : {kStreamingCopyMin - 1, kStreamingCopyMin, kStreamingCopyMin + 77}) sizes.push_back(n);
  constexpr size_t kMaxSkew = 5;
  for (size_t bytes : sizes) {
    // The source has no guard bytes: with a skew of 5 the range ends at the very end of the
    // vector, so reading further would leave its storage.
    const Bytes source = RandomBytes(kMaxSkew + bytes, static_cast<uint32_t>(bytes));
    // The seed differs from the source's, so the destination starts with other contents and bytes
    // that were never copied show up in the comparison.
    const Bytes target = RandomBytes(kMaxSkew + bytes + kGuard, static_cast<uint32_t>(bytes + 1));
    const bool large = bytes > 260;  // large copies: fewer start combinations, to keep the test quick
    for (size_t dstSkew : kMisalignments) {
      for (size_t srcSkew : {size_t{0}, kMaxSkew}) {
        // Keeps a large pair only when both skews are zero or both are not. Of the six pairs, 0/0,
        // 1/5 and 3/5 run, and 0/5, 1/0 and 3/0 are skipped.
        if (large && (dstSkew == 0) != (srcSkew == 0)) continue;
        Bytes data = target;
        Bytes expected = target;
        GetParam().run(data.data() + dstSkew, source.data() + srcSkew, bytes);
        ReferenceCopy(expected.data() + dstSkew, source.data() + srcSkew, bytes);
        ASSERT_EQ(data, expected) << GetParam().name << " bytes " << bytes << " skews " << dstSkew << "/" << srcSkew;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Variants, CopyRawBytesKernel, ::testing::ValuesIn(kCopyVariants),
                         [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The frame passes.

Orlo_Frame FrameOver(Bytes &buffer, uint32_t format, uint32_t width, uint32_t height, uint16_t bits) {
  // The descriptor only points into the vector, so the vector must outlive it and must not be
  // resized. The size is that of the whole vector, which may be longer or shorter than the image.
  Orlo_Frame frame{};
  frame.buffer = buffer.data();
  frame.bufferSize = static_cast<uint32_t>(buffer.size());
  frame.format = format;
  frame.width = width;
  frame.height = height;
  frame.bits = bits;
  return frame;
}

TEST(ShiftSamples, ExchangesBytesThenShiftsEveryWordOfTheWholeBuffer) {
  // Big-endian, MSB-aligned 12-bit samples 0x0ABC and 0x0123, then a tail
  // past the image that is treated the same way.
  Bytes buffer = {0xAB, 0xC0, 0x12, 0x30, 0xFF, 0xF0};
  Orlo_Frame frame = FrameOver(buffer, Orlo_FormatMono16, 2, 1, 12);
  EXPECT_EQ(ShiftSamples(&frame, false), 0u);
  // With 12 bits the shift is 16 - 12 = 4: AB C0 reads as 0xABC0, becomes 0x0ABC and is stored as
  // BC 0A. The image ends after 4 bytes, yet the tail FF F0 also turns into 0x0FFF.
  EXPECT_EQ(buffer, (Bytes{0xBC, 0x0A, 0x23, 0x01, 0xFF, 0x0F}));
}

TEST(ShiftSamples, ShiftOnlyKeepsTheByteOrder) {
  // Little-endian, MSB-aligned 10-bit sample 0x3FF -> 0xFFC0.
  Bytes buffer = {0xC0, 0xFF, 0x40, 0x00};
  Orlo_Frame frame = FrameOver(buffer, Orlo_FormatMono16, 2, 1, 10);
  EXPECT_EQ(ShiftSamples(&frame, true), 0u);
  // The shift is 16 - 10 = 6, so the second word 0x0040 becomes 1.
  EXPECT_EQ(buffer, (Bytes{0xFF, 0x03, 0x01, 0x00}));
}

TEST(ShiftSamples, SixteenBitsOnlyExchangesBytes) {
  Bytes buffer = {0x12, 0x34, 0x56, 0x78};
  Orlo_Frame frame = FrameOver(buffer, Orlo_FormatMono16, 2, 1, 16);
  ShiftSamples(&frame, false);
  EXPECT_EQ(buffer, (Bytes{0x34, 0x12, 0x78, 0x56}));
  // With a shift of 0 and no byte exchange the second call has nothing to do, so the bytes stay as
  // the first call left them.
  ShiftSamples(&frame, true);
  EXPECT_EQ(buffer, (Bytes{0x34, 0x12, 0x78, 0x56}));
}

TEST(ShiftSamples, LeavesAnOddLastByteAndASingleByteBufferAlone) {
  Bytes buffer = {0x12, 0x34, 0x56};
  Orlo_Frame frame = FrameOver(buffer, Orlo_FormatMono16, 1, 1, 8);
  ShiftSamples(&frame, false);
  EXPECT_EQ(buffer, (Bytes{0x12, 0x00, 0x56}));  // 0x3412 >> 8
  Bytes one = {0xAB};
  Orlo_Frame tiny = FrameOver(one, Orlo_FormatMono16, 1, 1, 8);
  EXPECT_EQ(ShiftSamples(&tiny, false), 0u);
  EXPECT_EQ(one, Bytes{0xAB});
}

TEST(ShiftSamples, MatchesReferenceOnLargeOddBuffersForEveryBitDepth) {
  for (uint16_t bits : {8, 10, 12, 14, 16}) {
    for (bool shiftOnly : {false, true}) {
      // 2003 bytes are 1001 words and one odd byte, while the 7 x 11 image covers only 77 words.
      // The reference runs over all 1001, so a pass limited to the image would fail.
      Bytes buffer = RandomBytes(2 * 1001 + 1, bits);
      Bytes expected = buffer;
      Orlo_Frame frame = FrameOver(buffer, Orlo_FormatMono16, 7, 11, bits);
      ShiftSamples(&frame, shiftOnly);
      // The flag is inverted because shiftOnly means that the bytes are not exchanged. The
      // subtraction cannot wrap, as the listed depths stop at 16.
      ReferenceShift(expected.data(), expected.size() / 2, 16u - bits, !shiftOnly);
      ASSERT_EQ(buffer, expected) << bits << " " << shiftOnly;
    }
  }
}

TEST(ShiftSamples, BitsAbove16ShiftNothingAndNullBuffersAreSafe) {
  Bytes buffer = {0x12, 0x34};
  Orlo_Frame frame = FrameOver(buffer, Orlo_FormatMono16, 1, 1, 20);
  EXPECT_EQ(ShiftSamples(&frame, true), 0u);
  EXPECT_EQ(buffer, (Bytes{0x12, 0x34}));
  // The size stays 2, so the pass has to notice the null pointer itself and cannot rely on an
  // empty buffer.
  frame.buffer = nullptr;
  EXPECT_EQ(ShiftSamples(&frame, false), 0u);
  EXPECT_EQ(ShiftSamples(nullptr, false), 0u);
}

TEST(SwapOuterSamples, SwapsOnlyTheImageAndNotTheRestOfTheBuffer) {
  constexpr uint32_t kWidth = 5, kHeight = 3;
  // The 13 extra bytes hold two more whole pixels and one byte, so a pass that worked from the
  // buffer size instead of the image size would alter them.
  Bytes buffer = RandomBytes(6 * kWidth * kHeight + 13, 7);
  Bytes expected = buffer;
  Orlo_Frame frame = FrameOver(buffer, Orlo_FormatRgb48, kWidth, kHeight, 12);
  EXPECT_EQ(SwapOuterSamples(&frame), 0u);
  ReferenceSwapOuter(expected.data(), kWidth * kHeight);
  EXPECT_EQ(buffer, expected);
}

TEST(SwapOuterSamples, AnImageLargerThanItsBufferIsLeftUnchanged) {
  // 23 bytes hold three of the four pixels completely. The pass must skip the image as a whole,
  // not exchange the pixels that fit, and still return 0.
  Bytes buffer = RandomBytes(6 * 4 - 1, 9);
  const Bytes before = buffer;
  Orlo_Frame frame = FrameOver(buffer, Orlo_FormatRgb48, 2, 2, 12);
  EXPECT_EQ(SwapOuterSamples(&frame), 0u);
  EXPECT_EQ(buffer, before);
  EXPECT_EQ(SwapOuterSamples(nullptr), 0u);
}

// Format 10's one-pass post-pass gives exactly the bytes of its two passes
// one after the other: buffers longer than the image (with an odd last byte),
// an image larger than its buffer (only the shift), every bit depth.
TEST(ShiftThenSwapOuterSamples, GivesTheBytesOfTheShiftFollowedByTheExchange) {
  struct Shape {
    uint32_t width, height;
    size_t bufferBytes;
  };
  // The 0 x 4 shape has no pixels to exchange, but its 10 bytes must still be shifted. In the
  // 23-byte shape the exchange is skipped and the shift covers 11 words.
  const Shape shapes[] = {{5, 3, 6 * 15},    {5, 3, 6 * 15 + 13}, {17, 1, 6 * 17 + 1},     {1, 1, 6},
                          {2, 2, 6 * 4 - 1}, {0, 4, 10},          {33, 9, 6 * 33 * 9 + 64}};
  for (const Shape &shape : shapes) {
    for (uint16_t bits : {8, 10, 12, 16, 20}) {
      Bytes buffer = RandomBytes(shape.bufferBytes, bits + shape.width);
      Bytes expected = buffer;
      Orlo_Frame frame = FrameOver(buffer, Orlo_FormatRgb48, shape.width, shape.height, bits);
      Orlo_Frame twoPasses = FrameOver(expected, Orlo_FormatRgb48, shape.width, shape.height, bits);
      EXPECT_EQ(ShiftThenSwapOuterSamples(&frame), 0u);
      ShiftSamples(&twoPasses, true);
      SwapOuterSamples(&twoPasses);
      ASSERT_EQ(buffer, expected) << shape.width << " x " << shape.height << " in " << shape.bufferBytes << " bits "
                                  << bits;
    }
  }
  // A zeroed descriptor has a null buffer and size 0, unlike the next call, which has no
  // descriptor at all.
  Orlo_Frame none{};
  EXPECT_EQ(ShiftThenSwapOuterSamples(&none), 0u);
  EXPECT_EQ(ShiftThenSwapOuterSamples(nullptr), 0u);
}

// The bytes per pixel must agree with the format: the test derives its row length from this field,
// while FlipRows is given only the format.
struct FlipCase {
  uint32_t format;
  uint32_t bytesPerPixel;
  uint32_t width;
  uint32_t height;
  uint32_t extra;  // buffer bytes past the image
};

class FlipRowsCases : public ::testing::TestWithParam<FlipCase> {};

TEST_P(FlipRowsCases, ExchangesRowsTopToBottomAndNothingElse) {
  const FlipCase c = GetParam();
  // Widening before the multiplication keeps the product in size_t. Rows follow each other without
  // padding, so this is also the distance between them.
  const size_t rowBytes = size_t{c.width} * c.bytesPerPixel;
  Bytes buffer = RandomBytes(rowBytes * c.height + c.extra, c.width * 13 + c.height);
  Bytes expected = buffer;
  Orlo_Frame frame = FrameOver(buffer, c.format, c.width, c.height, 8);
  EXPECT_EQ(FlipRows(&frame), 0u);
  ReferenceFlip(expected.data(), rowBytes, c.height);
  EXPECT_EQ(buffer, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, FlipRowsCases,
    ::testing::Values(FlipCase{Orlo_FormatRgb24, 3, 5, 4, 0}, FlipCase{Orlo_FormatRgb24, 3, 333, 7, 9},
                      FlipCase{Orlo_FormatRgb24, 3, 1, 1, 0}, FlipCase{Orlo_FormatRgba32, 4, 7, 3, 0},
                      FlipCase{Orlo_FormatRgba32, 4, 1000, 2, 17}, FlipCase{Orlo_FormatRgba32, 4, 3, 0, 5}));

TEST(FlipRows, KnownRowsComeOutReversed) {
  Bytes buffer = {1, 1, 1, 2, 2, 2, 3, 3, 3};  // three rows of one RGB pixel
  Orlo_Frame frame = FrameOver(buffer, Orlo_FormatRgb24, 1, 3, 8);
  EXPECT_EQ(FlipRows(&frame), 0u);
  EXPECT_EQ(buffer, (Bytes{3, 3, 3, 2, 2, 2, 1, 1, 1}));
}

TEST(FlipRows, OtherFormatsAndOversizedImagesReturnOneAndChangeNothing) {
  // 64 bytes are enough for a 4 x 4 image even at 4 bytes per pixel, so the refusal comes from the
  // format and not from the size.
  for (uint32_t format : {0u, 2u, 3u, 10u, 12u, 99u}) {
    Bytes buffer = RandomBytes(64, format);
    const Bytes before = buffer;
    Orlo_Frame frame = FrameOver(buffer, format, 4, 4, 8);
    EXPECT_EQ(FlipRows(&frame), 1u) << format;
    EXPECT_EQ(buffer, before) << format;
  }
  // 47 bytes, one short of the 48 that a 4 x 4 RGB image needs. Here an image that does not fit
  // returns 1, where SwapOuterSamples returns 0.
  Bytes buffer = RandomBytes(3 * 4 * 4 - 1, 3);
  const Bytes before = buffer;
  Orlo_Frame frame = FrameOver(buffer, Orlo_FormatRgb24, 4, 4, 8);
  EXPECT_EQ(FlipRows(&frame), 1u);
  EXPECT_EQ(buffer, before);
  EXPECT_EQ(FlipRows(nullptr), 1u);
}

}  // namespace
}  // namespace orlo
