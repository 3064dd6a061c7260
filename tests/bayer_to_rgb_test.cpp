// bayer_to_rgb_test.cpp: Orlo_BayerToRgb. The vendor's conversion entries are
// replaced by fakes that record their arguments and write a known pattern, so
// each destination format's finishing is compared with a scalar reference;
// failures and refusals run against the simulated library itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "acquisition/capture.h"
#include "core/camera_table.h"
#include "core/vendor.h"
#include "support/counting_scratch.h"
#include "support/sim_fixture.h"

namespace orlo {
namespace {

using test::OpenCameraFixture;
using Bytes = std::vector<unsigned char>;

// The bits entry must agree with kCameraBits, from which the 16-bit test derives its shift of 16 -
// 12 = 4.
constexpr const char *kCamera = "model=485,serial=48501,pattern=8,width=16,height=6,bits=12";
constexpr uint32_t kCameraBits = 12;
constexpr size_t kGuard = 32;
constexpr uint32_t kSimError = 77;  // an error number the simulator never reports itself

// Byte i is i * 29 + seed modulo 256, so seed 200 gives 200, 229, 2. The step is odd, so 256
// successive bytes are distinct, and two seeds below 256 differ at every index. The source uses
// 11, the converted output 3 and the untouched destination 200, which shows who wrote a byte.
Bytes Pattern(size_t n, unsigned seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(i * 29 + seed);
  return b;
}

// ---------------------------------------------------------------------------
// Fake conversion calls: each records what it was given and writes the
// pattern its output would have.

struct ConvertCall {
  uint32_t ordinal = 0;
  VendorHandle camera = 0;
  void *dst = nullptr;
  // Kept for comparing addresses only: for the 16-bit output it points to a scratch copy that is
  // gone once the conversion returns.
  const void *src = nullptr;
  uint32_t width = 0, height = 0, sampleFlag = 0;
  ConversionRecord conversion{};
  Bytes source;  // the first 2 x width x height bytes it read
};

// Global because the fakes are plain function pointers without a context argument. SetUp empties
// both lists, so a count of 1 means one call in this test.
std::vector<ConvertCall> g_converts;
struct FinishCall {
  void *buffer;
  uint32_t width, height;
};
std::vector<FinishCall> g_finishes;
// How many bytes FakeConvert may read from its source. MakeSource sets it and limits it to the
// storage that exists.
size_t g_sourceBytes = 0;
constexpr unsigned kOutputSeed = 3;

// The ordinal and pixel size are template arguments, so one body yields three distinct functions
// with the vendor's signature, and the recorded ordinal proves which table entry was used.
template <uint32_t Ordinal, uint32_t BytesPerPixel>
uint32_t VENDOR_CALL FakeConvert(VendorHandle camera, void *dst, const void *src, uint32_t width, uint32_t height,
                                 uint32_t flag, const ConversionRecord *conversion) {
  // The conversion record is copied, not its pointer, and the source bytes are copied below,
  // because both may be gone by the time the test compares them.
  ConvertCall call{Ordinal, camera, dst, src, width, height, flag, *conversion, {}};
  const auto *from = static_cast<const unsigned char *>(src);
  call.source.assign(from, from + g_sourceBytes);
  g_converts.push_back(call);
  // Writes exactly the image, for example 6 * 4 * 3 = 72 bytes, so a change beyond that must come
  // from the code under test.
  const Bytes output = Pattern(size_t{width} * height * BytesPerPixel, kOutputSeed);
  std::memcpy(dst, output.data(), output.size());
  // Nonzero means success for the conversion entries; a zero would send the caller to the error
  // path.
  return 1;
}

uint32_t VENDOR_CALL FakeFinish12(void *buffer, uint32_t width, uint32_t height) {
  // Leaves the buffer as it is, so the expected format 12 image is the plain pattern with no flip.
  g_finishes.push_back({buffer, width, height});
  return 0;  // its result is ignored
}

// ---------------------------------------------------------------------------
// Scalar references of the finishing steps.

void FlipReference(Bytes &b, size_t rowBytes, size_t rows) {
  // Swaps each row of the upper half with its mirror. With 5 rows the pairs are 0 and 4, then 1
  // and 3, and row 2 is never touched.
  for (size_t i = 0; i < rows / 2; ++i)
    for (size_t k = 0; k < rowBytes; ++k) std::swap(b[i * rowBytes + k], b[(rows - 1 - i) * rowBytes + k]);
}

// A pixel is three 16-bit words in six bytes. The first and third words change places, bytes 0 and
// 1 with 4 and 5, while the middle word at bytes 2 and 3 stays.
void SwapOuterReference(Bytes &b, size_t pixels) {
  for (size_t i = 0; i < pixels; ++i) {
    std::swap(b[6 * i], b[6 * i + 4]);
    std::swap(b[6 * i + 1], b[6 * i + 5]);
  }
}

void ShiftRightReference(Bytes &b, size_t words, uint32_t bits) {
  for (size_t i = 0; i < words; ++i) {
    // Reads the word low byte first and moves a left-aligned sample down to the given depth: at 12
    // bits 0xABC0 becomes 0x0ABC, stored as BC 0A.
    const uint32_t word = (b[2 * i] | b[2 * i + 1] << 8) >> (16 - bits);
    b[2 * i] = static_cast<unsigned char>(word);
    b[2 * i + 1] = static_cast<unsigned char>(word >> 8);
  }
}

// Each sample shifted left within 16 bits, then its bytes exchanged.
Bytes PreparedReference(Bytes b, size_t words, uint32_t bits) {
  for (size_t i = 0; i < words; ++i) {
    // The mask drops bits above the sample's depth, which the pattern does contain: at 12 bits
    // 0xFABC shifts to 0xFABC0 and is cut to 0xABC0. It is then stored high byte first, as AB C0.
    // At 16 bits the shift is 0 and only the bytes change places.
    const uint32_t word = ((b[2 * i] | b[2 * i + 1] << 8) << (16 - bits)) & 0xFFFFu;
    b[2 * i] = static_cast<unsigned char>(word >> 8);
    b[2 * i + 1] = static_cast<unsigned char>(word);
  }
  return b;
}

// ---------------------------------------------------------------------------

class BayerToRgbTest : public OpenCameraFixture {
 protected:
  void SetUp() override {
    OpenCameraFixture::SetUp();
    // An ASSERT inside the helper leaves only the helper, so this wrapper is needed to stop SetUp
    // before entry_ is used.
    ASSERT_NO_FATAL_FAILURE(OpenFirstCamera(kCamera));
    // Values planted in the current record; the tests look for them in the conversion record,
    // which shows where it is filled from.
    entry_->current.prop64 = 5;
    entry_->current.prop65 = 2;
    g_converts.clear();
    g_finishes.clear();
    ClearLog();
  }
  void TearDown() override {
    ExpectGuardIntact();
    // saved_ stays zeroed unless InstallFakes ran, and restoring it then would wipe the vendor
    // table. A non-null convertTo8 tells the two cases apart.
    if (saved_.convertTo8 != nullptr) Vendor() = saved_;
    SetScratchAllocator(nullptr);
    OpenCameraFixture::TearDown();
  }

  void InstallFakes() {
    // Saves the whole table before changing it. Call this at most once per test: a second call
    // would save the fakes, and TearDown would put them back for the tests that follow.
    saved_ = Vendor();
    Vendor().convertTo8 = FakeConvert<162, 3>;
    Vendor().convertTo10 = FakeConvert<166, 6>;
    Vendor().convertTo11 = FakeConvert<164, 4>;
    Vendor().finishFormat12 = FakeFinish12;
  }

  // The source: width x height samples of the pattern, 8 or 16-bit.
  void MakeSource(uint32_t format, uint32_t width, uint32_t height, uint16_t bits) {
    // Two bytes per sample for Bayer16 and one for any other format, so a 4 by 3 source takes 24
    // or 12 bytes.
    sourceBytes_ = Pattern(size_t{width} * height * (format == Orlo_FormatBayer16 ? 2 : 1), 11);
    source_ = Orlo_Frame{};
    source_.buffer = sourceBytes_.data();
    source_.bufferSize = static_cast<uint32_t>(sourceBytes_.size());
    source_.size = static_cast<uint32_t>(sourceBytes_.size());
    source_.format = format;
    source_.width = width;
    source_.height = height;
    source_.bits = bits;
    source_.camera = handle_;
    // The fake would like two bytes per sample, but an 8-bit 4 by 3 source holds 12 bytes and not
    // 24. The limit on the next line keeps the fake from reading past the vector.
    g_sourceBytes = size_t{width} * height * 2;
    if (g_sourceBytes > sourceBytes_.size()) g_sourceBytes = sourceBytes_.size();
  }

  // The destination over `bytes` of its storage, followed by guard bytes
  // that nothing may write; the fields the conversion must not touch are
  // marked.
  void MakeDestination(uint32_t format, size_t bytes) {
    // The storage is replaced below, so the guard of the previous destination is checked first. A
    // test that builds several destinations in a loop thus has each one checked, the last by
    // TearDown.
    ExpectGuardIntact();
    destinationBytes_ = Pattern(bytes + kGuard, 200);
    destinationSize_ = bytes;
    // Fills the descriptor with a marker, so that a field the conversion writes by mistake differs
    // from the copy taken before the call.
    std::memset(&destination_, 0xA5, sizeof destination_);
    destination_.buffer = destinationBytes_.data();
    // Leaves the guard out: the code under test is told only of the bytes it may use.
    destination_.bufferSize = static_cast<uint32_t>(bytes);
    destination_.format = format;
    destination_.width = source_.width;
    destination_.height = source_.height;
  }

  // The destination without its guard, copied so that it can be kept as a before image.
  Bytes Image() const {
    return Bytes(destinationBytes_.begin(), destinationBytes_.begin() + static_cast<std::ptrdiff_t>(destinationSize_));
  }

  void ExpectGuardIntact() const {
    // Nothing to check until MakeDestination has run.
    if (destinationBytes_.empty()) return;
    // The pattern depends on the index, so it is built for the full length and compared from
    // destinationSize_ on.
    const Bytes pattern = Pattern(destinationBytes_.size(), 200);
    EXPECT_TRUE(std::equal(destinationBytes_.begin() + static_cast<std::ptrdiff_t>(destinationSize_),
                           destinationBytes_.end(), pattern.begin() + static_cast<std::ptrdiff_t>(destinationSize_)))
        << "bytes written past bufferSize " << destinationSize_;
  }

  // Only buffer contents and bits may change in the destination descriptor.
  void ExpectOnlyBufferAndBitsWritten(const Orlo_Frame &before) const {
    Orlo_Frame copy = destination_;
    // bits is the one field allowed to differ, so it is made equal before the descriptors are
    // compared as bytes.
    copy.bits = before.bits;
    EXPECT_EQ(std::memcmp(&copy, &before, sizeof copy), 0);
  }

  // The tests expect the handle from source_.camera in the vendor call, so the first argument is
  // an arbitrary number that has no effect on which camera is used.
  Orlo_Result Convert() { return Orlo_BayerToRgb(0x12345678u, &source_, &destination_); }

  VendorApi saved_{};
  // Owns the memory that source_.buffer points to; replacing this vector without renewing the
  // descriptor would leave that pointer dangling. destinationBytes_ and destination_ are tied in
  // the same way.
  Bytes sourceBytes_;
  Orlo_Frame source_{};
  Bytes destinationBytes_;
  size_t destinationSize_ = 0;
  Orlo_Frame destination_{};
};

// ---------------------------------------------------------------------------
// The 8-bit outputs: the conversion call with the source as it is, then the
// row flip (formats 8 and 11) or ordinal 157 instead of it (format 12).

struct EightBitCase {
  const char *name;
  uint32_t format;
  uint32_t ordinal;
  // Must equal the BytesPerPixel of the fake installed for this ordinal, because image size and
  // expected pattern are both computed from it.
  uint32_t bytesPerPixel;
  // True expects the rows reversed and no finishing call; false expects one FakeFinish12 call and
  // the rows as converted.
  bool flipped;
  uint32_t sourceFormat;
  uint32_t height;
};

void PrintTo(const EightBitCase &c, std::ostream *out) { *out << c.name; }

class BayerToRgbEightBitTest : public BayerToRgbTest, public ::testing::WithParamInterface<EightBitCase> {};

TEST_P(BayerToRgbEightBitTest, ConvertsWithItsCallAndFinishesTheRows) {
  const EightBitCase &c = GetParam();
  MakeSource(c.sourceFormat, 6, c.height, 12);
  const uint32_t imageBytes = 6 * c.height * c.bytesPerPixel;
  MakeDestination(c.format, imageBytes);
  // A value other than 8, so that the later check proves bits was written.
  destination_.bits = 99;
  const Orlo_Frame before = destination_;
  InstallFakes();
  ASSERT_EQ(Convert(), Orlo_Success);

  ASSERT_EQ(g_converts.size(), 1u);
  const ConvertCall &call = g_converts[0];
  EXPECT_EQ(call.ordinal, c.ordinal);
  EXPECT_EQ(call.camera, handle_);
  // The conversion gets the caller's own buffers on both sides; unlike the 16-bit output, no
  // scratch copy lies between.
  EXPECT_EQ(call.dst, destinationBytes_.data());
  EXPECT_EQ(call.src, sourceBytes_.data());
  EXPECT_EQ(call.width, 6u);
  EXPECT_EQ(call.height, c.height);
  // The flag follows the source's sample size and not the destination format.
  EXPECT_EQ(call.sampleFlag, c.sourceFormat == Orlo_FormatBayer16 ? 1u : 0u);
  EXPECT_EQ(call.conversion.prop64, 5u);
  EXPECT_EQ(call.conversion.prop65, 2u);

  // What the fake wrote, before the finishing step under test.
  Bytes expected = Pattern(imageBytes, kOutputSeed);
  if (c.flipped) {
    FlipReference(expected, 6 * c.bytesPerPixel, c.height);
    EXPECT_TRUE(g_finishes.empty());
  } else {
    ASSERT_EQ(g_finishes.size(), 1u);
    EXPECT_EQ(g_finishes[0].buffer, destinationBytes_.data());
    EXPECT_EQ(g_finishes[0].width, 6u);
    EXPECT_EQ(g_finishes[0].height, c.height);
  }
  EXPECT_EQ(Image(), expected);
  EXPECT_EQ(destination_.bits, 8u);
  ExpectOnlyBufferAndBitsWritten(before);
}

TEST_F(BayerToRgbTest, AnOddHeightKeepsItsMiddleRowInPlace) {
  MakeSource(Orlo_FormatBayer8, 4, 5, 8);
  MakeDestination(Orlo_FormatRgb24, 4 * 5 * 3);
  InstallFakes();
  ASSERT_EQ(Convert(), Orlo_Success);
  const Bytes converted = Pattern(4 * 5 * 3, kOutputSeed);
  const size_t row = 4 * 3;
  const Bytes image = Image();
  // Row 2 of 5 occupies bytes 24 to 35 and must match the converted bytes in place, while row 0
  // must hold the former row 4. Both are compared with the raw pattern and not with FlipReference,
  // so a mistake there cannot hide one in the flip.
  EXPECT_TRUE(std::equal(image.begin() + 2 * row, image.begin() + 3 * row, converted.begin() + 2 * row));
  EXPECT_TRUE(std::equal(image.begin(), image.begin() + row, converted.begin() + 4 * row));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, BayerToRgbEightBitTest,
    ::testing::Values(EightBitCase{"Rgb24", Orlo_FormatRgb24, 162, 3, true, Orlo_FormatBayer8, 4},
                      EightBitCase{"Rgb24OddHeight", Orlo_FormatRgb24, 162, 3, true, Orlo_FormatBayer8, 5},
                      EightBitCase{"Rgb24From16Bit", Orlo_FormatRgb24, 162, 3, true, Orlo_FormatBayer16, 4},
                      EightBitCase{"Rgba32", Orlo_FormatRgba32, 164, 4, true, Orlo_FormatBayer8, 5},
                      EightBitCase{"Rgb24Finished", Orlo_FormatRgb24Finished, 162, 3, false, Orlo_FormatBayer8, 5},
                      EightBitCase{"Rgb24FinishedFrom16Bit", Orlo_FormatRgb24Finished, 162, 3, false,
                                   Orlo_FormatBayer16, 4}),
    [](const ::testing::TestParamInfo<EightBitCase> &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The 16-bit output: the conversion reads a prepared copy, and the output is
// exchanged, flipped and shifted to the camera's depth over the whole buffer.

class BayerToRgbDeepTest : public BayerToRgbTest, public ::testing::WithParamInterface<uint16_t> {};

TEST_P(BayerToRgbDeepTest, ConvertsAPreparedCopyAndFinishesTheWholeBuffer) {
  const uint16_t bits = GetParam();
  const uint32_t width = 4, height = 3;
  MakeSource(Orlo_FormatBayer16, width, height, bits);
  const Bytes sourceBefore = sourceBytes_;
  const size_t imageBytes = size_t{width} * height * 6;
  // The image takes 4 * 3 * 6 = 72 bytes and the buffer 82, which makes 36 image words and 5 more
  // that only the shift may change.
  MakeDestination(Orlo_FormatRgb48, imageBytes + 10);  // 5 words beyond the image
  const Orlo_Frame before = destination_;
  InstallFakes();
  ASSERT_EQ(Convert(), Orlo_Success);

  ASSERT_EQ(g_converts.size(), 1u);
  const ConvertCall &call = g_converts[0];
  EXPECT_EQ(call.ordinal, 166u);
  EXPECT_NE(call.src, sourceBytes_.data()) << "the conversion reads a copy";
  EXPECT_EQ(call.sampleFlag, 1u);
  // Preparation uses the source's own depth: 12 bits shift left by 4, 16 bits not at all.
  EXPECT_EQ(call.source, PreparedReference(sourceBefore, size_t{width} * height, bits));
  EXPECT_EQ(sourceBytes_, sourceBefore) << "the caller's source is left alone";

  Bytes expected = Pattern(imageBytes, kOutputSeed);
  // Swap and flip cover the 72 image bytes only, so they are applied before the tail is appended.
  SwapOuterReference(expected, size_t{width} * height);
  FlipReference(expected, size_t{width} * 6, height);
  // The tail still holds the destination's initial pattern, since neither the conversion nor the
  // other two steps reach it.
  const Bytes untouchedTail = Pattern(imageBytes + 10 + kGuard, 200);
  expected.insert(expected.end(), untouchedTail.begin() + static_cast<std::ptrdiff_t>(imageBytes),
                  untouchedTail.begin() + static_cast<std::ptrdiff_t>(imageBytes + 10));
  // Covers all 41 words, tail included, and shifts by the camera's depth: right by 4 even when the
  // source says 16 bits.
  ShiftRightReference(expected, expected.size() / 2, kCameraBits);
  EXPECT_EQ(Image(), expected);
  // The camera's 12 bits are reported in both cases, in keeping with the shift above.
  EXPECT_EQ(destination_.bits, kCameraBits);
  ExpectOnlyBufferAndBitsWritten(before);
}

// 12 exercises both shift and byte exchange in the preparation; 16 leaves the exchange alone.
INSTANTIATE_TEST_SUITE_P(SourceBits, BayerToRgbDeepTest, ::testing::Values(uint16_t{12}, uint16_t{16}),
                         [](const ::testing::TestParamInfo<uint16_t> &info) {
                           return "Bits" + std::to_string(info.param);
                         });

// An 8-bit source converted to the 16-bit output: only the whole words its
// copy holds are prepared, nothing past it.
TEST_F(BayerToRgbTest, An8BitSourceIsPreparedOnlyWithinItsCopy) {
  MakeSource(Orlo_FormatBayer8, 4, 3, 8);
  const Bytes sourceBefore = sourceBytes_;
  MakeDestination(Orlo_FormatRgb48, 4 * 3 * 6);
  InstallFakes();
  g_sourceBytes = sourceBytes_.size();
  ASSERT_EQ(Convert(), Orlo_Success);
  ASSERT_EQ(g_converts.size(), 1u);
  EXPECT_EQ(g_converts[0].sampleFlag, 0u);
  // The 12 source bytes are treated as 6 words of depth 8. The first two, 11 and 40, form 0x280B,
  // which shifts to 0x0B00 and is stored as 0B 00.
  EXPECT_EQ(g_converts[0].source, PreparedReference(sourceBefore, sourceBefore.size() / 2, 8));
}

// ---------------------------------------------------------------------------
// Failures of the conversion call (the simulated library's own calls).

struct FailureCase {
  const char *name;
  uint32_t format;
  uint32_t ordinal;
  uint32_t error;
  Orlo_Result expected;
};

void PrintTo(const FailureCase &c, std::ostream *out) { *out << c.name; }

class BayerToRgbFailureTest : public BayerToRgbTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(BayerToRgbFailureTest, ReturnsTheVendorErrorAndFinishesNothing) {
  const FailureCase &c = GetParam();
  MakeSource(Orlo_FormatBayer16, 16, 6, 12);
  // Room for the largest pixel size, 6 bytes, so one destination fits each of the formats and none
  // is refused for its size.
  MakeDestination(c.format, 16 * 6 * 6);
  destination_.bits = 99;
  const Bytes before = Image();
  // No fakes here: the simulated library's own entry fails, so its error number travels the real
  // path through 192.
  vendorcam_sim_fail(c.ordinal, VENDORCAM_SIM_FAIL_ONCE, 1, c.error);
  test::ScratchCounts counts;
  {
    test::CountingScratchScope counting;
    EXPECT_EQ(Convert(), c.expected);
    counts = counting.counts();
  }
  EXPECT_EQ(destination_.bits, 99u);
  EXPECT_EQ(Image(), before) << "no finishing pass ran";
  // The conversion and the error query are the whole log, which also shows that 157 was not called
  // for format 12.
  EXPECT_EQ(test::SimFixture::Ordinals(), (std::vector<uint32_t>{c.ordinal, 192}));
  // A balance and not a fixed count, because only some formats take scratch memory; the copy made
  // for the 16-bit output has to be released on failure as well.
  EXPECT_EQ(counts.allocated, counts.released);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, BayerToRgbFailureTest,
    ::testing::Values(FailureCase{"Rgb24", Orlo_FormatRgb24, 162, kSimError, kSimError},
                      FailureCase{"Rgba32", Orlo_FormatRgba32, 164, kSimError, kSimError},
                      FailureCase{"Rgb24Finished", Orlo_FormatRgb24Finished, 162, kSimError, kSimError},
                      FailureCase{"Rgb48", Orlo_FormatRgb48, 166, kSimError, kSimError},
                      // A failure the library gives no number for must not read as success.
                      FailureCase{"Rgb24WithoutErrorNumber", Orlo_FormatRgb24, 162, 0, Orlo_ErrFrameFailed},
                      FailureCase{"Rgb48WithoutErrorNumber", Orlo_FormatRgb48, 166, 0, Orlo_ErrFrameFailed}),
    [](const ::testing::TestParamInfo<FailureCase> &info) { return std::string(info.param.name); });

// The simulated library's real conversion, end to end: a colour image of the
// right size comes out, and nothing is written past it.
TEST_F(BayerToRgbTest, ConvertsARealFrameOnTheSimulatedCamera) {
  MakeSource(Orlo_FormatBayer8, 16, 6, 8);
  MakeDestination(Orlo_FormatRgb24, 16 * 6 * 3);
  ASSERT_EQ(Convert(), Orlo_Success);
  EXPECT_EQ(destination_.bits, 8u);
  EXPECT_EQ(test::SimFixture::Ordinals(), (std::vector<uint32_t>{162}));
  // The simulator's pixel values are not predicted; it is enough that the image no longer equals
  // the initial fill.
  EXPECT_NE(Image(), Pattern(16 * 6 * 3, 200));
}

// ---------------------------------------------------------------------------
// Refusals: nothing is called, written or allocated.

struct RefusalCase {
  const char *name;
  // Spoils one aspect of an otherwise valid pair, so the result can be traced to that change. A
  // plain function pointer suffices because the lambdas capture nothing.
  void (*change)(Orlo_Frame &source, Orlo_Frame &destination);
  Orlo_Result expected;
};

void PrintTo(const RefusalCase &c, std::ostream *out) { *out << c.name; }

class BayerToRgbRefusalTest : public BayerToRgbTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(BayerToRgbRefusalTest, RefusesAndChangesNothing) {
  const RefusalCase &c = GetParam();
  MakeSource(Orlo_FormatBayer16, 16, 6, 12);
  MakeDestination(Orlo_FormatRgb48, 16 * 6 * 6);
  c.change(source_, destination_);
  // Taken after the change, so the comparison below sees only what the call itself did.
  const Orlo_Frame before = destination_;
  const Bytes bufferBefore = Image();
  test::ScratchCounts counts;
  {
    test::CountingScratchScope counting;
    EXPECT_EQ(Convert(), c.expected);
    counts = counting.counts();
  }
  EXPECT_EQ(std::memcmp(&destination_, &before, sizeof before), 0);
  EXPECT_EQ(Image(), bufferBefore);
  EXPECT_TRUE(Log().empty()) << Log().size() << " vendor calls";
  // Refusals come before any scratch copy is made, although this pair asks for the 16-bit output,
  // which needs one.
  EXPECT_EQ(counts.allocated, 0u);
}

// The valid pair needs 16 * 6 * 6 = 576 destination bytes and 16 * 6 * 2 = 192 source bytes, so
// the short cases offer 575 and 191. The taller destination keeps its 576 bytes and is refused for
// its height of 7 against the source's 6.
INSTANTIATE_TEST_SUITE_P(
    Cases, BayerToRgbRefusalTest,
    ::testing::Values(
        RefusalCase{"SourceNotBayer", [](Orlo_Frame &s, Orlo_Frame &) { s.format = Orlo_FormatMono16; },
                    Orlo_ErrNotSupported},
        RefusalCase{"SourceAlreadyColour", [](Orlo_Frame &s, Orlo_Frame &) { s.format = Orlo_FormatRgb24; },
                    Orlo_ErrNotSupported},
        RefusalCase{"DestinationBayer", [](Orlo_Frame &, Orlo_Frame &d) { d.format = Orlo_FormatBayer8; },
                    Orlo_ErrNotSupported},
        RefusalCase{"DestinationUnknown", [](Orlo_Frame &, Orlo_Frame &d) { d.format = 9; }, Orlo_ErrNotSupported},
        RefusalCase{"CameraNotOpen", [](Orlo_Frame &s, Orlo_Frame &) { s.camera += 1000; }, Orlo_ErrInvalidHandle},
        RefusalCase{"CameraZero", [](Orlo_Frame &s, Orlo_Frame &) { s.camera = 0; }, Orlo_ErrInvalidHandle},
        RefusalCase{"DestinationOneByteShort", [](Orlo_Frame &, Orlo_Frame &d) { d.bufferSize -= 1; },
                    Orlo_ErrBufferTooSmall},
        RefusalCase{"DestinationNullBuffer", [](Orlo_Frame &, Orlo_Frame &d) { d.buffer = nullptr; },
                    Orlo_ErrBufferTooSmall},
        RefusalCase{"DestinationTallerThanSource", [](Orlo_Frame &, Orlo_Frame &d) { d.height += 1; },
                    Orlo_ErrBufferTooSmall},
        RefusalCase{"SourceOneByteShort", [](Orlo_Frame &s, Orlo_Frame &) { s.size -= 1; }, Orlo_ErrBufferTooSmall},
        RefusalCase{"SourceNullBuffer", [](Orlo_Frame &s, Orlo_Frame &) { s.buffer = nullptr; },
                    Orlo_ErrBufferTooSmall},
        // 2^32 - 1 squared times 6 does not fit 64 bits: it must not wrap to a small size.
        RefusalCase{"HugeImage",
                    [](Orlo_Frame &s, Orlo_Frame &d) { s.width = s.height = d.width = d.height = 0xFFFFFFFFu; },
                    Orlo_ErrBufferTooSmall}),
    [](const ::testing::TestParamInfo<RefusalCase> &info) { return std::string(info.param.name); });

TEST_F(BayerToRgbTest, EachOutputFormatRefusesADestinationOneByteShort) {
  // Pairs of format and pixel size. The sizes needed are 288, 576, 384 and 288 bytes, and each
  // destination gets one less.
  for (const auto &[format, bytesPerPixel] : {std::pair{8u, 3u}, {10u, 6u}, {11u, 4u}, {12u, 3u}}) {
    MakeSource(Orlo_FormatBayer8, 16, 6, 8);
    MakeDestination(format, 16 * 6 * bytesPerPixel - 1);
    EXPECT_EQ(Convert(), Orlo_ErrBufferTooSmall) << "format " << format;
  }
  MakeSource(Orlo_FormatBayer8, 16, 6, 8);
  MakeDestination(Orlo_FormatRgb24, 16 * 6 * 3);
  // 95 bytes for 96 samples, with a destination of full size, so only the source can be the cause.
  source_.size = 16 * 6 - 1;
  EXPECT_EQ(Convert(), Orlo_ErrBufferTooSmall) << "an 8-bit source holds one byte per sample";
  EXPECT_TRUE(Log().empty());
}

TEST_F(BayerToRgbTest, NullDescriptorsAreInvalidValues) {
  MakeSource(Orlo_FormatBayer8, 16, 6, 8);
  MakeDestination(Orlo_FormatRgb24, 16 * 6 * 3);
  // Each call has one valid descriptor, so each null is tested alone.
  EXPECT_EQ(Orlo_BayerToRgb(0, nullptr, &destination_), Orlo_ErrInvalidValue);
  EXPECT_EQ(Orlo_BayerToRgb(0, &source_, nullptr), Orlo_ErrInvalidValue);
  EXPECT_TRUE(Log().empty());
}

TEST_F(BayerToRgbTest, ACopyThatCannotBeAllocatedIsOutOfMemory) {
  MakeSource(Orlo_FormatBayer16, 16, 6, 12);
  MakeDestination(Orlo_FormatRgb48, 16 * 6 * 6);
  const Bytes before = Image();
  // The 16-bit output needs a scratch copy of the source, and this allocator always fails. The
  // error must come before the conversion call, leaving image and log untouched; TearDown puts the
  // allocator back.
  SetScratchAllocator([](size_t) -> void * { return nullptr; });
  EXPECT_EQ(Convert(), Orlo_ErrOutOfMemory);
  EXPECT_EQ(Image(), before);
  EXPECT_TRUE(Log().empty());
}

}  // namespace
}  // namespace orlo
