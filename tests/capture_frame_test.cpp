// capture_frame_test.cpp: CaptureFrame and its steps on the simulated camera:
// every row of the conversion table (size, format, bits, the vendor calls and
// the post-pass on the delivered pixels), the buffer test at its exact limit,
// the three capture calls and every failure result.
//
// The vendor table's capture and conversion entries are wrapped so that each
// test also sees the bytes the simulator delivered; the expected image is the
// scalar reference of the row's post-pass applied to those bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "acquisition/capture.h"
#include "core/camera_table.h"
#include "core/stream_state.h"
#include "core/vendor.h"
#include "support/counting_scratch.h"
#include "support/sim_fixture.h"

namespace orlo {
namespace {

using test::SimFixture;
using Bytes = std::vector<unsigned char>;

// Small sensors keep the rendered frames small: a colour RGGB camera with 12
// significant bits, a monochrome one with 10, and a colour one delivering
// little-endian samples.
constexpr const char *kCameras =
    "model=485,serial=48501,pattern=8,width=64,height=48,bits=12;"
    "model=139,serial=13901,pattern=0,width=1000,height=12,bits=10;"
    "model=485,serial=48502,pattern=8,width=32,height=16,bits=12,flags.80=2147483648";
// These are the 1-based positions of the entries in kCameras, passed to Open by Start, so
// reordering that string means changing these numbers too.
constexpr uint32_t kColour = 1, kMono = 2, kLittleEndian = 3;

// ---------------------------------------------------------------------------
// Recording wrappers around the bound vendor table.

VendorApi g_saved;
// The recorders refill this buffer only after a successful call, so after a failed capture it
// still holds whatever an earlier capture left.
Bytes g_delivered;  // the last raw frame (277 with count 1, or 273)
Bytes g_converted;  // the last conversion call's output
Bytes g_finished;   // the buffer after the last 157
// The vendor entries receive bare pointers with no length, so the recorders take the byte counts
// from here. Start sets the first and SetUpRow the second. Both must be right before the capture
// runs, because Record reads exactly that many bytes from the buffer.
size_t g_rawBytes = 0, g_convertedBytes = 0;

void Record(Bytes &into, const void *from, size_t bytes) {
  const auto *p = static_cast<const unsigned char *>(from);
  into.assign(p, p + bytes);
}

// Forwards to the saved entry first and copies afterwards, since the buffer holds the frame only
// once the call has returned. The copy is limited to a count of 1 because g_rawBytes is the size
// of a single frame.
uint32_t VENDOR_CALL RecordReadFrames(VendorHandle camera, uint32_t count, void *buffer) {
  const uint32_t ok = g_saved.readFrames(camera, count, buffer);
  if (ok != 0 && count == 1) Record(g_delivered, buffer, g_rawBytes);
  return ok;
}

uint32_t VENDOR_CALL RecordTakeTriggered(VendorHandle camera, void *buffer) {
  const uint32_t ok = g_saved.takeTriggeredFrame(camera, buffer);
  if (ok != 0) Record(g_delivered, buffer, g_rawBytes);
  return ok;
}

// A plain function pointer cannot carry state, so the table entry to forward to is a template
// argument. Each instantiation calls its own saved conversion, while all of them share one
// signature and record into g_converted.
template <VendorApi::ConvertFn VendorApi::*Entry>
uint32_t VENDOR_CALL RecordConvert(VendorHandle camera, void *dst, const void *src, uint32_t width, uint32_t height,
                                   uint32_t pixelDepth, const ConversionRecord *conversion) {
  const uint32_t ok = (g_saved.*Entry)(camera, dst, src, width, height, pixelDepth, conversion);
  if (ok != 0) Record(g_converted, dst, g_convertedBytes);
  return ok;
}

// Unlike the other recorders this one copies whatever the call answered, and it computes its own
// length: 3 bytes a pixel, so 64 x 48 gives 9216. ExpectedImage relies on that when the conversion
// before it failed.
uint32_t VENDOR_CALL RecordFinish12(void *buffer, uint32_t width, uint32_t height) {
  const uint32_t ok = g_saved.finishFormat12(buffer, width, height);
  Record(g_finished, buffer, size_t{width} * height * 3);
  return ok;
}

// The whole table is saved before any entry is replaced. Calling this again without first putting
// g_saved back would save the recorders themselves, and each would then forward to itself without
// end.
void InstallRecorders() {
  VendorApi &vendor = Vendor();
  g_saved = vendor;
  vendor.readFrames = RecordReadFrames;
  vendor.takeTriggeredFrame = RecordTakeTriggered;
  vendor.convertTo2 = RecordConvert<&VendorApi::convertTo2>;
  vendor.convertTo3 = RecordConvert<&VendorApi::convertTo3>;
  vendor.convertTo8 = RecordConvert<&VendorApi::convertTo8>;
  vendor.convertTo10 = RecordConvert<&VendorApi::convertTo10>;
  vendor.convertTo11 = RecordConvert<&VendorApi::convertTo11>;
  vendor.finishFormat12 = RecordFinish12;
}

// ---------------------------------------------------------------------------
// Scalar references of the post-passes.

void ShiftReference(Bytes &b, uint32_t bits, bool shiftOnly) {
  // Works on whole 16-bit words, so an odd last byte stays as it is. With 12 bits the bytes AB C0
  // read as 0xABC0, become 0x0ABC after the shift by 4 and are stored low byte first as BC 0A.
  // With shiftOnly the input C0 AB gives the same result. The pass covers all of b, including
  // bytes beyond the image.
  for (size_t i = 0; i + 1 < b.size(); i += 2) {
    uint32_t word = shiftOnly ? (b[i] | b[i + 1] << 8) : (b[i + 1] | b[i] << 8);
    word >>= 16 - bits;
    b[i] = static_cast<unsigned char>(word);
    b[i + 1] = static_cast<unsigned char>(word >> 8);
  }
}

// Exchanges row i with its mirror from the bottom for the first half of the rows. With 3 rows only
// rows 0 and 2 change places and the middle row stays. Bytes after the last row are not touched.
void FlipReference(Bytes &b, size_t rowBytes, size_t rows) {
  for (size_t i = 0; i < rows / 2; ++i) {
    for (size_t k = 0; k < rowBytes; ++k) std::swap(b[i * rowBytes + k], b[(rows - 1 - i) * rowBytes + k]);
  }
}

// A pixel is three 2-byte samples. Both bytes of the first sample are exchanged with those of the
// third, so the byte order inside a sample is kept and the middle sample at offsets 2 and 3 never
// moves.
void SwapOuterReference(Bytes &b, size_t pixels) {
  for (size_t i = 0; i < pixels; ++i) {
    std::swap(b[6 * i], b[6 * i + 4]);
    std::swap(b[6 * i + 1], b[6 * i + 5]);
  }
}

// Byte i depends on i alone, modulo 256, so ExpectGuardIntact can rebuild the same bytes later
// from nothing but the length, and neighbouring bytes always differ, which makes a moved or
// shifted byte show up.
Bytes Pattern(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(i * 31 + 7);
  return b;
}

// ---------------------------------------------------------------------------

class CaptureTest : public SimFixture {
 protected:
  void SetUp() override {
    SimFixture::SetUp();
    Attach(kCameras);
  }
  // The guard is checked while storage_ still holds the last frame. The vendor table is global, so
  // it is restored before the base class tears down. A null readFrames means the test never
  // installed recorders and there is nothing to put back. Clearing g_saved and the scratch
  // allocator keeps one test's wrappers and failing allocator out of the next.
  void TearDown() override {
    ExpectGuardIntact();
    if (g_saved.readFrames != nullptr) Vendor() = g_saved;
    g_saved = VendorApi{};
    SetScratchAllocator(nullptr);
    SimFixture::TearDown();
  }

  // Opens a camera, gives camera and record the frame format, starts the
  // stream and installs the recorders.
  void Start(uint32_t number, uint32_t pixelDepth = 0, uint16_t binX = 1, uint16_t binY = 1) {
    // The format goes to the camera and is read back into the current record before the stream
    // starts, so the two agree. An ASSERT in this helper leaves only the helper, not the calling
    // test, so a failure here shows up again as follow-on failures in the test.
    handle_ = Open(number);
    entry_ = FindEntry(handle_);
    ASSERT_NE(entry_, nullptr);
    FrameFormat format = entry_->current.format;
    format.pixelDepth = pixelDepth;
    format.binX = binX;
    format.binY = binY;
    ASSERT_NE(Vendor().writeFrameFormat(handle_, &format, 1250000.0f), 0u);
    ASSERT_NE(Vendor().readFrameFormat(handle_, &entry_->current.format, &entry_->current.formatRate), 0u);
    ASSERT_EQ(SetStreamState(handle_, 1), Orlo_Success);
    // Integer division on each axis, so a remainder is dropped: 1000 pixels binned by 3 give 333.
    w_ = entry_->current.format.width / binX;
    h_ = entry_->current.format.height / binY;
    // Two bytes a sample at depth 1, otherwise one: the 64 x 48 colour camera gives 6144 or 3072
    // bytes.
    g_rawBytes = size_t{w_} * h_ * (pixelDepth == 1 ? 2 : 1);
    // The recorders go in after the set-up calls, and the log is cleared last, so that what a test
    // reads from the log is what its capture did.
    InstallRecorders();
    ClearLog();
  }

  // A descriptor over the first `bytes` of storage_ (bytes of Pattern) with
  // the untouched fields marked. The guard bytes after bufferSize must
  // survive every capture; they are checked when the next frame is made and
  // at the end of each test.
  Orlo_Frame &Frame(size_t bytes) {
    // The old guard has to be checked before storage_ is replaced. The same frame_ object is
    // returned each time, so a reference from an earlier call now sees the new descriptor, and a
    // test that needs the old values must copy them first.
    ExpectGuardIntact();
    storage_ = Pattern(bytes + kGuard);
    imageBytes_ = bytes;
    // Marks the whole descriptor before the two buffer fields are set, so any field a capture
    // leaves alone still reads as 0xC5 bytes.
    std::memset(&frame_, 0xC5, sizeof frame_);
    frame_.buffer = storage_.data();
    frame_.bufferSize = static_cast<uint32_t>(bytes);
    return frame_;
  }

  // The caller's part of the buffer: its first bufferSize bytes.
  Bytes Image() const { return Bytes(storage_.begin(), storage_.begin() + static_cast<std::ptrdiff_t>(imageBytes_)); }

  // Compares from imageBytes_ to the end of storage_ only, since the part before it is the image
  // and is expected to change. Empty storage means that Frame has not been called yet.
  void ExpectGuardIntact() const {
    if (storage_.empty()) return;
    const Bytes pattern = Pattern(storage_.size());
    EXPECT_TRUE(std::equal(storage_.begin() + static_cast<std::ptrdiff_t>(imageBytes_), storage_.end(),
                           pattern.begin() + static_cast<std::ptrdiff_t>(imageBytes_)))
        << "bytes written past bufferSize " << imageBytes_;
  }

  // Only result may have changed in frame_ and nothing in the buffer.
  void ExpectOnlyResult(Orlo_Result result, const Orlo_Frame &before, const Bytes &bufferBefore) {
    // The result is checked on its own and then set back in a copy, so that one comparison of the
    // whole structure covers every other field without naming them.
    EXPECT_EQ(frame_.result, result);
    Orlo_Frame copy = frame_;
    copy.result = before.result;
    EXPECT_EQ(std::memcmp(&copy, &before, sizeof copy), 0);
    EXPECT_EQ(Image(), bufferBefore);
  }

  // The buffer boundary: one byte short of `required` is refused before any
  // vendor call, with nothing changed but the result; exactly `required` is
  // taken and the frame reports `size`. The log then holds the capture's calls.
  void ExpectExactSizeTakenAndOneByteLessRefused(size_t required, size_t size) {
    // The descriptor and the buffer are copied before the call because frame_ is changed by it,
    // and again by the second Frame call below.
    Orlo_Frame &shortFrame = Frame(required - 1);
    const Orlo_Frame before = shortFrame;
    const Bytes bufferBefore = Image();
    EXPECT_EQ(CaptureFrame(&shortFrame, handle_), Orlo_ErrBufferTooSmall);
    ExpectOnlyResult(Orlo_ErrBufferTooSmall, before, bufferBefore);
    EXPECT_TRUE(Log().empty());

    Orlo_Frame &exact = Frame(required);
    EXPECT_EQ(CaptureFrame(&exact, handle_), Orlo_Success);
    EXPECT_EQ(exact.size, size);
  }

  // A capture that must refuse: its result, and nothing changed but result.
  void ExpectRefused(Orlo_Handle camera, Orlo_Result result) {
    // Uses the frame last made by Frame, which the caller must have called first. The camera is a
    // parameter rather than handle_ so that bad handles can be tried as well.
    const Orlo_Frame before = frame_;
    const Bytes bufferBefore = Image();
    EXPECT_EQ(CaptureFrame(&frame_, camera), result);
    ExpectOnlyResult(result, before, bufferBefore);
  }

  // Holds for a failed conversion as much as for a success: the descriptor is completed either way
  // and only the result differs. The words of reservedC must still carry the mark that Frame put
  // there.
  void ExpectFinished(Orlo_Result result) {
    EXPECT_EQ(frame_.result, result);
    EXPECT_EQ(frame_.camera, handle_);
    EXPECT_EQ(frame_.captureMark, 3u);
    EXPECT_EQ(frame_.reservedA, 0u);
    EXPECT_EQ(frame_.reservedB, 0u);
    for (uint32_t word : frame_.reservedC) EXPECT_EQ(word, 0xC5C5C5C5u);
  }

  Orlo_Handle handle_ = 0;
  CameraEntry *entry_ = nullptr;
  uint32_t w_ = 0, h_ = 0;
  static constexpr size_t kGuard = 64;
  Bytes storage_;  // the caller's buffer and the guard after it
  size_t imageBytes_ = 0;
  Orlo_Frame frame_{};
};

// ---------------------------------------------------------------------------
// The conversion table, row by row.

enum class Post { None, Shift, Flip, ShiftSwap, Finish12 };

// One expected row of the conversion table. The sizes and bits are written here by hand instead of
// being read from the table under test, so a wrong entry there cannot agree with itself.
struct RowCase {
  const char *name;
  uint32_t outputFormat;
  uint32_t pixelDepth;
  // Differs from outputFormat only for formats without a layout, such as 6 or 99, which are
  // delivered as format 0.
  uint32_t deliveredFormat;
  uint32_t bytesPerPixel;
  // When true the frame reports the camera's 12 significant bits, otherwise 8.
  bool cameraBits;
  uint32_t ordinal;  // conversion ordinal, 0 for a raw copy
  Post post;
};

// Several formats appear with both pixel depths to show that the reported size follows the output
// format and not the raw frame. Raw0From16Bit reports 3072 bytes although 6144 are written, and
// Bayer5From8Bit reports 6144 although the raw frame fills only 3072.
const RowCase kRows[] = {
    {"Raw0", 0, 0, 0, 1, false, 0, Post::None},
    {"Raw0From16Bit", 0, 1, 0, 1, false, 0, Post::None},
    {"Bayer4", 4, 0, 4, 1, false, 0, Post::None},
    {"Raw1", 1, 1, 1, 2, true, 0, Post::Shift},
    {"Bayer5", 5, 1, 5, 2, true, 0, Post::Shift},
    {"Bayer5From8Bit", 5, 0, 5, 2, true, 0, Post::Shift},
    {"Mono2", 2, 0, 2, 1, false, 160, Post::None},
    {"Mono2From16Bit", 2, 1, 2, 1, false, 160, Post::None},
    {"Mono3", 3, 1, 3, 2, true, 158, Post::Shift},
    {"Rgb8", 8, 0, 8, 3, false, 162, Post::Flip},
    {"Rgb8From16Bit", 8, 1, 8, 3, false, 162, Post::Flip},
    {"Rgb10", 10, 1, 10, 6, true, 166, Post::ShiftSwap},
    {"Rgba11", 11, 0, 11, 4, false, 164, Post::Flip},
    {"Rgb12", 12, 0, 12, 3, false, 162, Post::Finish12},
    {"Other6", 6, 1, 0, 1, false, 0, Post::None},
    {"Other7", 7, 0, 0, 1, false, 0, Post::None},
    {"Other9", 9, 1, 0, 1, false, 0, Post::None},
    {"Other13", 13, 0, 0, 1, false, 0, Post::None},
    {"Other99", 99, 1, 0, 1, false, 0, Post::None},
};

// GoogleTest calls this when it prints the parameter, so a failure shows the case's name instead
// of a dump of the structure's bytes.
void PrintTo(const RowCase &c, std::ostream *os) { *os << c.name; }

class CaptureRowTest : public CaptureTest, public ::testing::WithParamInterface<RowCase> {
 protected:
  // Start has to come first, because it finds entry_ and sets w_, h_ and g_rawBytes, which the
  // lines below use. g_convertedBytes must be set before the capture so that the conversion
  // recorder copies a whole image.
  void SetUpRow() {
    const RowCase &c = GetParam();
    Start(kColour, c.pixelDepth);
    entry_->current.convert = 1;
    entry_->current.outputFormat = c.outputFormat;
    entry_->current.prop64 = 1;
    entry_->current.prop65 = 77;
    expected_ = size_t{w_} * h_ * c.bytesPerPixel;
    g_convertedBytes = expected_;
    // A raw copy writes the raw size even when the row's size is smaller.
    required_ = c.ordinal == 0 ? std::max(expected_, g_rawBytes) : expected_;
  }

  // The image the row must deliver into a buffer that held `before`; after a
  // failed conversion call only the post-pass has touched the buffer.
  Bytes ExpectedImage(const Bytes &before, bool conversionWrote = true) const {
    // The source is the recording made by the last vendor call that wrote the image: the finishing
    // call for format 12, the capture for a raw copy, otherwise the conversion. It covers only its
    // own length, so a longer buffer keeps its old bytes after it.
    const RowCase &c = GetParam();
    Bytes image = before;
    const Bytes &source = c.post == Post::Finish12 ? g_finished : c.ordinal == 0 ? g_delivered : g_converted;
    // After a failed conversion nothing is copied and the post-pass below starts from the old
    // buffer. Format 12 is the exception: its pass is a vendor call whose recording already holds
    // the old buffer as finished.
    if (conversionWrote || c.post == Post::Finish12) std::copy(source.begin(), source.end(), image.begin());
    // The significant bits of the colour camera in kCameras, the one that SetUpRow opens.
    const uint32_t bits = 12;
    switch (c.post) {
      // The shift runs over the whole buffer and so changes the bytes after the image too, whereas
      // the flip and the sample swap below are limited to the image by w_ and h_.
      case Post::Shift:
        ShiftReference(image, bits, false);
        break;
      case Post::Flip:
        FlipReference(image, size_t{w_} * c.bytesPerPixel, h_);
        break;
      // Format 10 is shifted without exchanging bytes whatever the camera's flags say, and its
      // outer samples are swapped afterwards.
      case Post::ShiftSwap:
        ShiftReference(image, bits, true);
        SwapOuterReference(image, size_t{w_} * h_);
        break;
      default:
        break;
    }
    return image;
  }

  size_t expected_ = 0, required_ = 0;
};

TEST_P(CaptureRowTest, DeliversTheRowsSizeFormatBitsAndPostPass) {
  SetUpRow();
  const RowCase &c = GetParam();
  // The extra bytes tell a size taken from the row from one taken from bufferSize, and show how
  // far each post-pass reaches. The length is even, so the 16-bit pass has no odd byte left over.
  constexpr size_t kTail = 10;  // a buffer longer than the image
  Orlo_Frame &frame = Frame(required_ + kTail);
  const Bytes before = Image();
  ASSERT_EQ(CaptureFrame(&frame, handle_), Orlo_Success);
  EXPECT_EQ(frame.format, c.deliveredFormat);
  EXPECT_EQ(frame.width, w_);
  EXPECT_EQ(frame.height, h_);
  // This is the row's size even where a raw copy wrote more: Raw0From16Bit needs room for 6144
  // bytes and still reports 3072.
  EXPECT_EQ(frame.size, expected_);
  EXPECT_EQ(frame.bits, c.cameraBits ? 12u : 8u);
  EXPECT_EQ(frame.bayerPattern, 0u);
  ExpectFinished(Orlo_Success);

  const std::vector<vendorcam_sim_call> log = Log();
  std::vector<uint32_t> ordinals = {277};
  if (c.ordinal != 0) ordinals.push_back(c.ordinal);
  if (c.post == Post::Finish12) ordinals.push_back(157);
  // Has to be an ASSERT, because the checks below index the log at 0, 1 and 2 on the strength of
  // this list.
  ASSERT_EQ(test::OrdinalsOf(log), ordinals);
  // A vendor conversion reads the raw frame from a temporary buffer; a raw
  // copy's frame is captured straight into the caller's buffer.
  if (c.ordinal != 0) {
    EXPECT_NE(log[0].arg[2], reinterpret_cast<uintptr_t>(storage_.data()));
  } else {
    EXPECT_EQ(log[0].arg[2], reinterpret_cast<uintptr_t>(storage_.data()));
  }
  if (c.ordinal != 0) {
    const vendorcam_sim_call &convert = log[1];
    EXPECT_EQ(convert.arg[0], handle_);
    EXPECT_EQ(convert.arg[1], reinterpret_cast<uintptr_t>(storage_.data()));
    // The conversion must read from the very address that call 277 wrote to.
    EXPECT_EQ(convert.arg[2], log[0].arg[2]);
    EXPECT_EQ(convert.arg[3], w_);
    EXPECT_EQ(convert.arg[4], h_);
    EXPECT_EQ(convert.arg[5], c.pixelDepth);
  }
  if (c.post == Post::Finish12) {
    EXPECT_EQ(log[2].arg[0], reinterpret_cast<uintptr_t>(storage_.data()));
    EXPECT_EQ(log[2].arg[1], w_);
    EXPECT_EQ(log[2].arg[2], h_);
  }
  ASSERT_EQ(g_delivered.size(), g_rawBytes);
  EXPECT_EQ(Image(), ExpectedImage(before));
}

// For a raw copy the limit is the larger of the raw size and the row's size. With Raw0From16Bit a
// buffer of 6143 bytes is refused although the frame would report only 3072.
TEST_P(CaptureRowTest, ABufferOfExactlyTheSizeIsTakenAndOneByteLessIsRefused) {
  SetUpRow();
  ExpectExactSizeTakenAndOneByteLessRefused(required_, expected_);
}

INSTANTIATE_TEST_SUITE_P(Formats, CaptureRowTest, ::testing::ValuesIn(kRows),
                         [](const auto &info) { return std::string(info.param.name); });

// A failed conversion call: the descriptor is filled as on success, bits and
// the post-pass still run (over what the buffer held), the result is 26.
std::vector<RowCase> VendorRows() {
  // Keeps only the rows that make a conversion call, since a raw copy has none that could be made
  // to fail.
  std::vector<RowCase> rows;
  for (const RowCase &row : kRows) {
    if (row.ordinal != 0) rows.push_back(row);
  }
  return rows;
}

// A suite of its own so that it can run on the filtered rows. It takes over SetUpRow and
// ExpectedImage, but tests defined with TEST_P on the base class are not repeated for it.
class CaptureConversionFailureTest : public CaptureRowTest {};

TEST_P(CaptureConversionFailureTest, IsFrameFailedWithTheDescriptorFilledAndThePostPassRun) {
  SetUpRow();
  const RowCase &c = GetParam();
  vendorcam_sim_fail(c.ordinal, VENDORCAM_SIM_FAIL_ONCE, 1, 21);
  Orlo_Frame &frame = Frame(required_ + 6);
  const Bytes before = Image();
  EXPECT_EQ(CaptureFrame(&frame, handle_), Orlo_ErrFrameFailed);
  // Ordinal 192 is the error query that follows the failed conversion. For format 12 the finishing
  // call 157 still comes after it.
  std::vector<uint32_t> ordinals = {277, c.ordinal, 192};
  if (c.post == Post::Finish12) ordinals.push_back(157);
  EXPECT_EQ(Ordinals(), ordinals);
  EXPECT_EQ(frame.format, c.deliveredFormat);
  EXPECT_EQ(frame.width, w_);
  EXPECT_EQ(frame.height, h_);
  EXPECT_EQ(frame.size, expected_);
  EXPECT_EQ(frame.bits, c.cameraBits ? 12u : 8u);
  EXPECT_EQ(frame.bayerPattern, 0u);
  ExpectFinished(Orlo_ErrFrameFailed);
  EXPECT_EQ(Image(), ExpectedImage(before, false));
}

INSTANTIATE_TEST_SUITE_P(Formats, CaptureConversionFailureTest, ::testing::ValuesIn(VendorRows()),
                         [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Known pixel patterns through each post-pass. The capture and conversion
// calls are replaced by fakes that deliver hand-made bytes into a 4 x 3
// frame; the expected bytes are written out from the rules, not from a
// reference pass.

Bytes g_fakeRaw;        // what the fake 277 writes
Bytes g_fakeConverted;  // what a fake conversion writes

// Writes the prepared bytes whatever count it is given, so the target must have room for all of
// g_fakeRaw. The test asserts that this is exactly one raw frame.
uint32_t VENDOR_CALL FakeReadFrames(VendorHandle, uint32_t, void *buffer) {
  std::memcpy(buffer, g_fakeRaw.data(), g_fakeRaw.size());
  return 1;
}

// Ignores the source pointer, so the raw frame cannot influence the result and the expected bytes
// depend only on the post-pass.
uint32_t VENDOR_CALL FakeConvert(VendorHandle, void *dst, const void *, uint32_t, uint32_t, uint32_t,
                                 const ConversionRecord *) {
  std::memcpy(dst, g_fakeConverted.data(), g_fakeConverted.size());
  return 1;
}

// Format 12's finishing call, faked as "every byte inverted".
uint32_t VENDOR_CALL FakeFinish12(void *buffer, uint32_t width, uint32_t height) {
  // Inverting is easy to tell from a flip or from no pass at all, and it leaves each byte in its
  // place, so a wrongly added row flip would show.
  auto *p = static_cast<unsigned char *>(buffer);
  for (size_t i = 0; i < size_t{width} * height * 3; ++i) p[i] = static_cast<unsigned char>(~p[i]);
  return 1;
}

// An odd number of rows gives the flip a middle row that has to stay where it is.
constexpr uint32_t kKnownW = 4, kKnownH = 3, kKnownPixels = kKnownW * kKnownH;

// Sample i of a 12-bit image: distinct in every nibble position.
uint16_t Sample12(size_t i) { return static_cast<uint16_t>((0xA5 + 0x111 * i) & 0xFFF); }

// Appends 0x0A50 as 0A 50 in big-endian order and as 50 0A in little-endian order.
void PutWord(Bytes &b, uint16_t word, bool bigEndian) {
  b.push_back(static_cast<unsigned char>(bigEndian ? word >> 8 : word));
  b.push_back(static_cast<unsigned char>(bigEndian ? word : word >> 8));
}

// 12-bit samples aligned to the top of big- or little-endian words, as the
// camera sends them, and the samples as the caller gets them.
Bytes TopAlignedSamples(size_t count, bool bigEndian) {
  // Sample 0 is 0x0A5, moved up by 4 to 0x0A50 and sent big-endian as 0A 50. After the exchange
  // and the shift the caller must find A5 00, which is what Samples produces for it. The largest
  // of the twelve samples is 0xC60, so none wraps.
  Bytes b;
  for (size_t i = 0; i < count; ++i) PutWord(b, static_cast<uint16_t>(Sample12(i) << 4), bigEndian);
  return b;
}
Bytes Samples(size_t count) {
  Bytes b;
  for (size_t i = 0; i < count; ++i) PutWord(b, Sample12(i), false);
  return b;
}
Bytes BigEndianSamples() { return TopAlignedSamples(kKnownPixels, true); }
Bytes LittleEndianSamples() { return TopAlignedSamples(kKnownPixels, false); }
Bytes PlainSamples() { return Samples(kKnownPixels); }

// Byte k of row r is 32 r + k; flipped, row r holds what row (height - 1 - r) held.
Bytes Rows(size_t bytesPerPixel, bool flipped) {
  // A row has 12 or 16 bytes, fewer than the step of 32, so no value occurs in two rows. With 3
  // bytes a pixel the rows hold 0 to 11, 32 to 43 and 64 to 75, and the flipped image therefore
  // begins with 64.
  Bytes b;
  const size_t rowBytes = kKnownW * bytesPerPixel;
  for (size_t r = 0; r < kKnownH; ++r) {
    const size_t from = flipped ? kKnownH - 1 - r : r;
    for (size_t k = 0; k < rowBytes; ++k) b.push_back(static_cast<unsigned char>(32 * from + k));
  }
  return b;
}
Bytes Rgb24Rows() { return Rows(3, false); }
Bytes Rgb24Flipped() { return Rows(3, true); }
Bytes Rgba32Rows() { return Rows(4, false); }
Bytes Rgba32Flipped() { return Rows(4, true); }

// 6-byte pixels of three top-aligned 12-bit samples (first 0xA.., second
// 0xB.., third 0xC..); delivered with first and third exchanged and shifted down.
Bytes Rgb48(bool delivered) {
  // Pixel 0 is sent as A000, B000, C000 in little-endian words and must arrive as 0C00, 0B00,
  // 0A00. The top digit names the sample and the low byte the pixel, so a swap inside a pixel and
  // a mix-up between pixels look different.
  Bytes b;
  for (size_t i = 0; i < kKnownPixels; ++i) {
    const uint16_t first = static_cast<uint16_t>(0xA00 + i), second = static_cast<uint16_t>(0xB00 + i),
                   third = static_cast<uint16_t>(0xC00 + i);
    if (delivered) {
      for (uint16_t s : {third, second, first}) PutWord(b, s, false);
    } else {
      for (uint16_t s : {first, second, third}) PutWord(b, static_cast<uint16_t>(s << 4), false);
    }
  }
  return b;
}
Bytes Rgb48Camera() { return Rgb48(false); }
Bytes Rgb48Delivered() { return Rgb48(true); }

// The longest use has 36 bytes and ends at 106, so no value wraps and no two bytes are equal.
Bytes Counting(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(3 * i + 1);
  return b;
}
Bytes Counting8Bit() { return Counting(kKnownPixels); }
Bytes Counting16Bit() { return Counting(2 * kKnownPixels); }
Bytes CountingRgb() { return Counting(3 * kKnownPixels); }
Bytes CountingRgbInverted() {
  // Has to match what FakeFinish12 does to the bytes, so the two must be changed together.
  Bytes b = CountingRgb();
  for (auto &byte : b) byte = static_cast<unsigned char>(~byte);
  return b;
}

struct KnownCase {
  const char *name;
  uint32_t convert;
  uint32_t outputFormat;
  uint32_t pixelDepth;
  uint32_t patternFlags;  // the current record's colourPatternFlags
  Bytes (*delivered)();   // what the fake capture (raw copy, no conversion) or conversion delivers
  Bytes (*image)();       // what the caller must find in the buffer
};

// The same value that the third entry of kCameras sets through flags.80. Here it is put into the
// record directly, so that the colour camera can play both byte orders.
constexpr uint32_t kShiftOnly = 0x80000000u;

const KnownCase kKnownCases[] = {
    {"NoConversion16BitExchangesAndShifts", 0, 0, 1, 0, BigEndianSamples, PlainSamples},
    {"NoConversion16BitLittleEndianOnlyShifts", 0, 0, 1, kShiftOnly, LittleEndianSamples, PlainSamples},
    {"NoConversion8BitAsDelivered", 0, 0, 0, 0, Counting8Bit, Counting8Bit},
    {"Raw0Copied", 1, 0, 0, 0, Counting8Bit, Counting8Bit},
    {"Raw0From16BitCopiesTheRawSize", 1, 0, 1, 0, Counting16Bit, Counting16Bit},
    {"Raw1ExchangesAndShifts", 1, 1, 1, 0, BigEndianSamples, PlainSamples},
    {"Raw5LittleEndianOnlyShifts", 1, 5, 1, kShiftOnly, LittleEndianSamples, PlainSamples},
    {"Other9CopiesTheRawSize", 1, 9, 1, 0, Counting16Bit, Counting16Bit},
    {"Mono2AsConverted", 1, 2, 1, 0, Counting8Bit, Counting8Bit},
    {"Mono3ExchangesAndShifts", 1, 3, 1, 0, BigEndianSamples, PlainSamples},
    {"Mono3LittleEndianOnlyShifts", 1, 3, 1, kShiftOnly, LittleEndianSamples, PlainSamples},
    {"Rgb8RowsFlipped", 1, 8, 0, 0, Rgb24Rows, Rgb24Flipped},
    {"Rgba11RowsFlipped", 1, 11, 0, 0, Rgba32Rows, Rgba32Flipped},
    {"Rgb10ShiftedWithoutExchangeThenOuterSamplesSwapped", 1, 10, 1, 0, Rgb48Camera, Rgb48Delivered},
    {"Rgb12FinishedNotFlipped", 1, 12, 0, 0, CountingRgb, CountingRgbInverted},
};

void PrintTo(const KnownCase &c, std::ostream *os) { *os << c.name; }

class CaptureKnownPatternTest : public CaptureTest, public ::testing::WithParamInterface<KnownCase> {};

TEST_P(CaptureKnownPatternTest, DeliversTheExpectedBytes) {
  const KnownCase &c = GetParam();
  // Start opens a real simulated camera to get a valid entry and a running stream. Only the record
  // is then cut down to 4 x 3, the camera keeps its own format, and so the vendor calls have to be
  // replaced before the capture.
  Start(kColour, c.pixelDepth);
  SettingsRecord &rec = entry_->current;
  rec.format.width = kKnownW;  // the fakes deliver a 4 x 3 frame
  rec.format.height = kKnownH;
  rec.convert = c.convert;
  rec.outputFormat = c.outputFormat;
  rec.colourPatternFlags = c.patternFlags;
  const size_t rawBytes = size_t{kKnownPixels} * (c.pixelDepth == 1 ? 2 : 1);
  // Decides which fake delivers the case's bytes. Without conversion, or with a raw copy, they
  // come from the capture call, otherwise from the conversion call.
  const bool rawCopy = c.convert == 0 || ConversionRowOf(c.outputFormat).step == ConversionStep::RawCopy;
  // For converted cases the raw frame is filled with a constant that would stand out in the image
  // if it reached the caller's buffer.
  g_fakeRaw = rawCopy ? c.delivered() : Bytes(rawBytes, 0xEE);
  g_fakeConverted = rawCopy ? Bytes{} : c.delivered();
  ASSERT_EQ(g_fakeRaw.size(), rawBytes);
  // These fakes replace the recorders that Start installed. g_saved still holds the bound table,
  // so TearDown puts the right entries back.
  VendorApi &vendor = Vendor();
  vendor.readFrames = FakeReadFrames;
  vendor.convertTo2 = vendor.convertTo3 = vendor.convertTo8 = vendor.convertTo10 = vendor.convertTo11 = FakeConvert;
  vendor.finishFormat12 = FakeFinish12;

  const Bytes image = c.image();
  Orlo_Frame &frame = Frame(image.size());  // exactly what the data stage writes
  ASSERT_EQ(CaptureFrame(&frame, handle_), Orlo_Success);
  EXPECT_EQ(Image(), image);
  EXPECT_EQ(frame.width, kKnownW);
  EXPECT_EQ(frame.height, kKnownH);
}

INSTANTIATE_TEST_SUITE_P(Passes, CaptureKnownPatternTest, ::testing::ValuesIn(kKnownCases),
                         [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Frames that are not converted.

TEST_F(CaptureTest, AMonochromeCameraDeliversFormat2Or3WhateverTheCameraFormat) {
  for (uint32_t depth : {0u, 1u}) {
    Start(kMono, depth);
    entry_->current.convert = 0;
    // A value that must have no effect on a monochrome camera. The delivered format depends on the
    // pixel depth alone: 2 for 8-bit samples and 3 for 16-bit ones.
    entry_->current.cameraFormat = 5;
    Orlo_Frame &frame = Frame(g_rawBytes + 4);
    Bytes expected = Image();
    ASSERT_EQ(CaptureFrame(&frame, handle_), Orlo_Success);
    EXPECT_EQ(frame.format, depth == 1 ? 3u : 2u);
    EXPECT_EQ(frame.bits, depth == 1 ? 10u : 8u);
    EXPECT_EQ(frame.size, g_rawBytes);
    EXPECT_EQ(frame.bayerPattern, 4u);
    ExpectFinished(Orlo_Success);
    EXPECT_EQ(Log()[0].arg[2], reinterpret_cast<uintptr_t>(storage_.data()));  // straight into the caller's buffer
    std::copy(g_delivered.begin(), g_delivered.end(), expected.begin());
    // The expected image includes the 4 bytes after the frame, because the shift pass runs to the
    // end of the buffer.
    if (depth == 1) ShiftReference(expected, 10, false);
    EXPECT_EQ(Image(), expected);
    if (depth == 1) {
      const Bytes image = Image();
      for (size_t i = 0; i + 1 < g_rawBytes; i += 2) ASSERT_LT(image[i] | image[i + 1] << 8, 1 << 10) << i;
    }
    // The second depth needs a fresh camera. The bound entries have to be back in the table before
    // Start installs the recorders again, or g_saved would end up holding the recorders.
    Orlo_ReleaseDriver();
    Vendor() = g_saved;
    vendorcam_sim_reset();
    Attach(kCameras);
  }
}

TEST_F(CaptureTest, AColourCameraKeepsItsCameraFormat) {
  Start(kColour, 0);
  entry_->current.convert = 0;
  entry_->current.cameraFormat = 4;
  Orlo_Frame &frame = Frame(g_rawBytes);
  ASSERT_EQ(CaptureFrame(&frame, handle_), Orlo_Success);
  EXPECT_EQ(frame.format, 4u);
  EXPECT_EQ(frame.bits, 8u);
  EXPECT_EQ(Image(), g_delivered);
}

TEST_F(CaptureTest, LittleEndianSamplesAreOnlyShifted) {
  Start(kLittleEndian, 1);
  // Makes sure that the flag from kCameras reached the record when the camera was opened.
  // Otherwise the test would be checking the other byte order.
  ASSERT_EQ(entry_->current.colourPatternFlags, 0x80000000u);
  entry_->current.convert = 0;
  entry_->current.cameraFormat = 5;
  Orlo_Frame &frame = Frame(g_rawBytes);
  ASSERT_EQ(CaptureFrame(&frame, handle_), Orlo_Success);
  EXPECT_EQ(frame.format, 5u);
  EXPECT_EQ(frame.bits, 12u);
  Bytes expected = g_delivered;
  ShiftReference(expected, 12, true);
  EXPECT_EQ(Image(), expected);
  const Bytes image = Image();
  for (size_t i = 0; i + 1 < image.size(); i += 2) ASSERT_LT(image[i] | image[i + 1] << 8, 1 << 12) << i;
}

TEST_F(CaptureTest, BinningTruncatesEachAxisOnItsOwn) {
  // 1000 / 3 is cut to 333 and 12 / 2 is 6, so the frame has 1998 bytes. Dividing the whole area
  // by 6 would give 2000, so a size worked out that way fails here.
  Start(kMono, 0, 3, 2);  // a 1000 x 12 sensor
  entry_->current.convert = 0;
  Orlo_Frame &frame = Frame(333 * 6);
  ASSERT_EQ(CaptureFrame(&frame, handle_), Orlo_Success);
  EXPECT_EQ(frame.width, 333u);
  EXPECT_EQ(frame.height, 6u);
  EXPECT_EQ(frame.size, 333u * 6u);
}

TEST_F(CaptureTest, TheSnapshotStreamTakesItsFrameWithOrdinal273) {
  Start(kColour, 0);
  // The stream is stopped, the trigger flag is set and the stream is started again. The assertion
  // on the state then confirms that the capture below meets the snapshot stream and not the
  // ordinary one.
  ASSERT_EQ(SetStreamState(handle_, 0), Orlo_Success);
  entry_->current.softTrigger = 1;
  ASSERT_EQ(SetStreamState(handle_, 1), Orlo_Success);
  ASSERT_EQ(ReadStreamState(*entry_), uint32_t{kStreamSnapshot});
  entry_->current.convert = 0;
  ClearLog();
  Orlo_Frame &frame = Frame(g_rawBytes);
  ASSERT_EQ(CaptureFrame(&frame, handle_), Orlo_Success);
  const std::vector<vendorcam_sim_call> log = Log();
  ASSERT_EQ(test::OrdinalsOf(log), (std::vector<uint32_t>{273}));
  EXPECT_EQ(log[0].arg[1], reinterpret_cast<uintptr_t>(storage_.data()));
  EXPECT_EQ(Image(), g_delivered);
  EXPECT_EQ(frame.width, w_);
}

// ---------------------------------------------------------------------------
// The scaled capture.

struct ScaleCase {
  // The factor enters the reported width, height and size as it stands, even when it is 0. The
  // delivered factor says how much is really written, so the two differ only in the first case.
  uint32_t factor;
  uint32_t code;
  uint32_t delivered;  // the factor the code delivers
};

class CaptureScaledTest : public CaptureTest, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(CaptureScaledTest, CapturesStraightIntoTheBufferWithTheFactorsCode) {
  const ScaleCase c = GetParam();
  Start(kColour, 0);
  entry_->current.mode24 = 2;
  entry_->current.factor41 = c.factor;
  entry_->current.convert = 1;
  // Size is what the frame reports and written is what lands in the buffer. On 64 x 48, factor 2
  // makes both 36864 bytes. Factor 0 reports a size of 0 while 9216 bytes are written, so the
  // buffer needs the larger of the two.
  const size_t size = size_t{c.factor} * c.factor * w_ * h_ * 3;
  const size_t written = size_t{c.delivered} * c.delivered * w_ * h_ * 3;
  Orlo_Frame &frame = Frame(std::max(size, written));
  ASSERT_EQ(CaptureFrame(&frame, handle_), Orlo_Success);
  const std::vector<vendorcam_sim_call> log = Log();
  // The record asks for conversion, yet the scaled capture must make this one call and nothing
  // else.
  ASSERT_EQ(test::OrdinalsOf(log), (std::vector<uint32_t>{147}));
  EXPECT_EQ(log[0].arg[1], reinterpret_cast<uintptr_t>(&entry_->current.format));
  EXPECT_EQ(log[0].arg[2], reinterpret_cast<uintptr_t>(storage_.data()));
  EXPECT_EQ(log[0].arg[3], c.code);
  EXPECT_EQ(frame.width, c.factor * w_);
  EXPECT_EQ(frame.height, c.factor * h_);
  EXPECT_EQ(frame.size, size);
  EXPECT_EQ(frame.bits, 8u);
  ExpectFinished(Orlo_Success);
}

TEST_P(CaptureScaledTest, ABufferShortOfWhatTheCodeDeliversIsRefused) {
  const ScaleCase c = GetParam();
  Start(kColour, 0);
  entry_->current.mode24 = 2;
  entry_->current.factor41 = c.factor;
  // The limit follows what the code delivers and not the reported size, so with factor 0 a buffer
  // of 9215 bytes is still refused.
  const size_t written = size_t{c.delivered} * c.delivered * w_ * h_ * 3;
  Orlo_Frame &frame = Frame(written - 1);
  EXPECT_EQ(CaptureFrame(&frame, handle_), Orlo_ErrBufferTooSmall);
  EXPECT_TRUE(Log().empty());
}

INSTANTIATE_TEST_SUITE_P(Factors, CaptureScaledTest,
                         ::testing::Values(ScaleCase{0, 1, 1}, ScaleCase{1, 1, 1}, ScaleCase{2, 2, 2},
                                           ScaleCase{3, 4, 3}, ScaleCase{4, 8, 4}));

TEST_F(CaptureTest, TheScaledCaptureWhileTheSoftwareTriggerIsSetIsAnInvalidState) {
  Start(kColour, 0);
  entry_->current.mode24 = 2;
  entry_->current.factor41 = 1;
  // Only the record changes and the stream keeps running as it was started. The buffer below is
  // large enough for factor 1, so a lack of room cannot be the cause of the refusal.
  entry_->current.softTrigger = 1;
  Frame(size_t{w_} * h_ * 3);
  ExpectRefused(handle_, Orlo_ErrInvalidState);
  EXPECT_TRUE(Log().empty());
}

// ---------------------------------------------------------------------------
// Failures.

TEST_F(CaptureTest, BadHandlesAndANullFrameAreRefused) {
  Start(kColour, 0);
  // With no descriptor to write to, the result can only be returned. For the bad handles below it
  // must also be stored in the frame.
  EXPECT_EQ(CaptureFrame(nullptr, handle_), Orlo_ErrInvalidHandle);
  for (Orlo_Handle bad : {Orlo_Handle{0}, handle_ + 100}) {
    Frame(g_rawBytes);
    ExpectRefused(bad, Orlo_ErrInvalidHandle);
  }
  EXPECT_TRUE(Log().empty());
}

TEST_F(CaptureTest, AnIdleCameraIsNotStreaming) {
  Start(kColour, 0);
  ASSERT_EQ(SetStreamState(handle_, 0), Orlo_Success);
  // Removes the calls made by stopping the stream, so that an empty log at the end speaks for the
  // capture alone.
  ClearLog();
  Frame(g_rawBytes);
  ExpectRefused(handle_, Orlo_ErrNotStreaming);
  EXPECT_TRUE(Log().empty());
}

TEST_F(CaptureTest, AZeroBinningFactorIsBadSettingsAndCapturesNothing) {
  Start(kColour, 0);
  // Each pass sets one axis to zero and restores the record afterwards, so that the second pass
  // fails because of binY alone.
  for (int axis = 0; axis < 2; ++axis) {
    SettingsRecord saved = entry_->current;
    (axis == 0 ? entry_->current.format.binX : entry_->current.format.binY) = 0;
    Frame(g_rawBytes);
    ExpectRefused(handle_, Orlo_ErrBadSettings);
    entry_->current = saved;
  }
  EXPECT_TRUE(Log().empty());
}

TEST_F(CaptureTest, ATemporaryBufferThatCannotBeAllocatedIsOutOfMemory) {
  Start(kColour, 0);
  entry_->current.convert = 1;
  entry_->current.outputFormat = 8;
  // The buffer below is large enough for the converted image, so the failing allocation is the
  // only reason left to refuse. TearDown removes this allocator again.
  SetScratchAllocator([](size_t) -> void * { return nullptr; });
  Frame(size_t{w_} * h_ * 3);
  ExpectRefused(handle_, Orlo_ErrOutOfMemory);
  EXPECT_TRUE(Log().empty());
}

// Raw copies (formats 0, 1, 4, 5 and those without a layout) need no
// temporary buffer: they capture even when no memory can be had.
TEST_F(CaptureTest, ARawCopyCapturesWithoutATemporaryBuffer) {
  Start(kColour, 1);
  entry_->current.convert = 1;
  SetScratchAllocator([](size_t) -> void * { return nullptr; });
  // At 16 bits the raw frame is at least as large as the row's size for each of these formats, so
  // one buffer of g_rawBytes is enough for all of them.
  for (uint32_t format : {0u, 1u, 4u, 5u, 6u, 9u}) {
    SCOPED_TRACE(format);
    entry_->current.outputFormat = format;
    Orlo_Frame &frame = Frame(g_rawBytes);
    ClearLog();
    EXPECT_EQ(CaptureFrame(&frame, handle_), Orlo_Success);
    EXPECT_EQ(test::OrdinalsOf(Log()), (std::vector<uint32_t>{277}));
  }
}

TEST_F(CaptureTest, ANullBufferCountsAsNoRoom) {
  Start(kColour, 0);
  Orlo_Frame &frame = Frame(g_rawBytes);
  // bufferSize still claims enough room, so the null pointer alone must cause the refusal.
  frame.buffer = nullptr;
  EXPECT_EQ(CaptureFrame(&frame, handle_), Orlo_ErrBufferTooSmall);
  EXPECT_TRUE(Log().empty());
}

// Unconverted frames are written straight into the caller's buffer at their
// raw size: exactly that is taken, one byte less is refused before capturing.
class CaptureUnconvertedSizeTest : public CaptureTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(CaptureUnconvertedSizeTest, ABufferOfExactlyTheRawSizeIsTakenAndOneByteLessIsRefused) {
  Start(kColour, GetParam());
  entry_->current.convert = 0;
  ExpectExactSizeTakenAndOneByteLessRefused(g_rawBytes, g_rawBytes);
  // The refused attempt left the log empty, so this single call belongs to the capture that was
  // accepted.
  EXPECT_EQ(test::OrdinalsOf(Log()), (std::vector<uint32_t>{277}));
}

INSTANTIATE_TEST_SUITE_P(Depths, CaptureUnconvertedSizeTest, ::testing::Values(0u, 1u), [](const auto &info) {
  return info.param == 1 ? std::string("Samples16") : std::string("Samples8");
});

// Every path out of a capture releases the temporary buffer it allocated.

enum class Fault { None, ShortBuffer, CaptureCall, SnapshotCall, ConversionCall };

struct ScratchCase {
  const char *name;
  uint32_t convert;
  uint32_t outputFormat;
  uint32_t mode24;
  Fault fault;
  Orlo_Result expected;
  // The exact number matters: comparing only released with allocated would also pass if nothing
  // had been allocated at all.
  size_t allocations;
};

// A converting capture counts one allocation even when the caller's buffer is too small, because
// the temporary buffer is obtained before the room is tested. Raw copies, unconverted frames and
// scaled captures count none.
const ScratchCase kScratchCases[] = {
    {"ConvertedFrame", 1, 8, 0, Fault::None, Orlo_Success, 1},
    {"RawCopiedFrame", 1, 0, 0, Fault::None, Orlo_Success, 0},
    {"BufferTooSmall", 1, 8, 0, Fault::ShortBuffer, Orlo_ErrBufferTooSmall, 1},
    {"RawCopyBufferTooSmall", 1, 4, 0, Fault::ShortBuffer, Orlo_ErrBufferTooSmall, 0},
    {"RawCopyCaptureCallFailedTwice", 1, 6, 0, Fault::CaptureCall, Orlo_ErrTimeout, 0},
    {"CaptureCallFailedTwice", 1, 8, 0, Fault::CaptureCall, Orlo_ErrTimeout, 1},
    {"SnapshotCallFailed", 1, 11, 0, Fault::SnapshotCall, Orlo_ErrTimeout, 1},
    {"ConversionCallFailed", 1, 10, 0, Fault::ConversionCall, Orlo_ErrFrameFailed, 1},
    {"Unconverted", 0, 8, 0, Fault::None, Orlo_Success, 0},
    {"Scaled", 1, 8, 2, Fault::None, Orlo_Success, 0},
};

void PrintTo(const ScratchCase &c, std::ostream *os) { *os << c.name; }

class CaptureScratchTest : public CaptureTest, public ::testing::WithParamInterface<ScratchCase> {};

TEST_P(CaptureScratchTest, ReleasesEveryTemporaryBufferItAllocates) {
  const ScratchCase &c = GetParam();
  Start(kColour, 1);
  // Ordinal 273 is called only on the snapshot stream, so the stream is restarted with the trigger
  // flag set before the fault is planted.
  if (c.fault == Fault::SnapshotCall) {
    ASSERT_EQ(SetStreamState(handle_, 0), Orlo_Success);
    entry_->current.softTrigger = 1;
    ASSERT_EQ(SetStreamState(handle_, 1), Orlo_Success);
  }
  entry_->current.convert = c.convert;
  entry_->current.outputFormat = c.outputFormat;
  entry_->current.mode24 = c.mode24;
  entry_->current.factor41 = 1;
  // Call 277 is repeated once after a failure, so it has to keep failing to produce a timeout.
  // Call 273 is not repeated, and a single failure is enough.
  if (c.fault == Fault::CaptureCall) vendorcam_sim_fail(277, VENDORCAM_SIM_FAIL_FROM, 1, 21);
  if (c.fault == Fault::SnapshotCall) vendorcam_sim_fail(273, VENDORCAM_SIM_FAIL_ONCE, 1, 21);
  if (c.fault == Fault::ConversionCall) vendorcam_sim_fail(166, VENDORCAM_SIM_FAIL_ONCE, 1, 21);
  const size_t room = size_t{w_} * h_ * 6;  // enough for every case's image
  // The short buffer has 3071 bytes, below the 6144 of a raw copy and the 9216 of format 8.
  Orlo_Frame &frame = Frame(c.fault == Fault::ShortBuffer ? size_t{w_} * h_ - 1 : room);
  test::ScratchCounts counts;
  {
    // The counts are copied out while the counting scope is still alive and compared after it has
    // ended.
    test::CountingScratchScope counting;
    EXPECT_EQ(CaptureFrame(&frame, handle_), c.expected);
    counts = counting.counts();
  }
  EXPECT_EQ(counts.allocated, c.allocations);
  EXPECT_EQ(counts.released, counts.allocated);
}

INSTANTIATE_TEST_SUITE_P(Paths, CaptureScratchTest, ::testing::ValuesIn(kScratchCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct CaptureFailureCase {
  const char *name;
  bool converting;
  bool scaled;
  bool snapshot;
  uint32_t failOrdinal;
  uint32_t failures;  // 1: the next call fails; 2: every call fails
  Orlo_Result expected;
  // The exact sequence expected. Each failed capture call is followed by the error query 192, and
  // a repeat comes only after that query.
  std::vector<uint32_t> ordinals;
};

void PrintTo(const CaptureFailureCase &c, std::ostream *os) { *os << c.name; }

class CaptureFailureTest : public CaptureTest, public ::testing::WithParamInterface<CaptureFailureCase> {};

TEST_P(CaptureFailureTest, FailedCaptureCallsFollowTheirRetryAndResult) {
  const CaptureFailureCase &c = GetParam();
  Start(kColour, 0);
  if (c.snapshot) {
    ASSERT_EQ(SetStreamState(handle_, 0), Orlo_Success);
    entry_->current.softTrigger = 1;
    ASSERT_EQ(SetStreamState(handle_, 1), Orlo_Success);
  }
  entry_->current.convert = c.converting ? 1 : 0;
  // Matters only when the case converts. Cases that never get a raw frame must not show a
  // conversion call in the log.
  entry_->current.outputFormat = 2;
  if (c.scaled) {
    entry_->current.mode24 = 2;
    entry_->current.factor41 = 1;
  }
  vendorcam_sim_fail(c.failOrdinal, c.failures == 1 ? VENDORCAM_SIM_FAIL_ONCE : VENDORCAM_SIM_FAIL_FROM, 1, 21);
  // Drops the calls made while the stream was set up, since the whole log is compared with the
  // case's sequence.
  ClearLog();
  Orlo_Frame &frame = Frame(size_t{w_} * h_ * 3);
  const Orlo_Frame before = frame;
  const Bytes bufferBefore = Image();
  EXPECT_EQ(CaptureFrame(&frame, handle_), c.expected);
  EXPECT_EQ(Ordinals(), c.ordinals);
  if (c.expected == Orlo_ErrTimeout) ExpectOnlyResult(Orlo_ErrTimeout, before, bufferBefore);
  if (c.expected == Orlo_Success) ExpectFinished(Orlo_Success);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, CaptureFailureTest,
    ::testing::Values(
        CaptureFailureCase{"ReadOnceThenRepeat", false, false, false, 277, 1, Orlo_Success, {277, 192, 277}},
        CaptureFailureCase{"ReadTwice", false, false, false, 277, 2, Orlo_ErrTimeout, {277, 192, 277, 192}},
        CaptureFailureCase{"ReadTwiceConverting", true, false, false, 277, 2, Orlo_ErrTimeout, {277, 192, 277, 192}},
        CaptureFailureCase{"Snapshot", true, false, true, 273, 1, Orlo_ErrTimeout, {273, 192}},
        CaptureFailureCase{"Scaled", false, true, false, 147, 1, Orlo_ErrTimeout, {147, 192}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CaptureTest, AFailedConversionStillFillsTheDescriptorAndRunsThePostPass) {
  Start(kColour, 0);
  entry_->current.convert = 1;
  entry_->current.outputFormat = 8;
  vendorcam_sim_fail(162, VENDORCAM_SIM_FAIL_ONCE, 1, 21);
  Orlo_Frame &frame = Frame(size_t{w_} * h_ * 3);
  // Taken before the capture, because the flip is expected to run over these old bytes when the
  // conversion has written nothing.
  Bytes expected = Image();
  EXPECT_EQ(CaptureFrame(&frame, handle_), Orlo_ErrFrameFailed);
  EXPECT_EQ(Ordinals(), (std::vector<uint32_t>{277, 162, 192}));
  EXPECT_EQ(frame.format, 8u);
  EXPECT_EQ(frame.size, size_t{w_} * h_ * 3);
  EXPECT_EQ(frame.width, w_);
  EXPECT_EQ(frame.bits, 8u);
  ExpectFinished(Orlo_ErrFrameFailed);
  FlipReference(expected, size_t{w_} * 3, h_);  // the untouched buffer, flipped
  EXPECT_EQ(Image(), expected);
}

TEST_F(CaptureTest, TheGrabsCompositionSkipsTheErrorQueryAfterAFailedConversion) {
  Start(kColour, 0);
  entry_->current.convert = 1;
  entry_->current.outputFormat = 2;
  vendorcam_sim_fail(160, VENDORCAM_SIM_FAIL_ONCE, 1, 21);
  Orlo_Frame &frame = Frame(size_t{w_} * h_);
  // Runs the steps one by one in the order they depend on: the plan fixes the sizes and obtains
  // the temporary buffer, the room is tested, the raw frame is captured and the frame is finished.
  // Passing false at the end leaves out call 192, and the plan's buffer must be released although
  // the conversion failed.
  FramePlan plan;
  ASSERT_EQ(PlanFrame(*entry_, frame, plan), Orlo_Success);
  EXPECT_EQ(plan.rawSize, size_t{w_} * h_);
  ASSERT_NE(plan.scratch, nullptr);
  ASSERT_EQ(TestFrameBuffer(frame, plan), Orlo_Success);
  ASSERT_EQ(CaptureRaw(*entry_, frame, plan), Orlo_Success);
  EXPECT_EQ(FinishFrame(*entry_, frame, plan, false), Orlo_ErrFrameFailed);
  EXPECT_EQ(plan.scratch, nullptr);  // released
  EXPECT_EQ(Ordinals(), (std::vector<uint32_t>{277, 160}));
  ExpectFinished(Orlo_ErrFrameFailed);
}

// ---------------------------------------------------------------------------
// bayerPattern.

TEST(BayerPattern, TruncatesThePatternValueTowardZero) {
  // Values that truncate to 8, 9, 10 or 11 give 0 to 3 and everything else gives 4. So 9.9 becomes
  // 9 and then 1, while 7.99 becomes 7 and gives 4. The huge value, NaN and infinity do not fit an
  // integer, and converting them unchecked would be undefined behaviour.
  const struct {
    float value;
    uint32_t pattern;
  } cases[] = {{8.0f, 0},
               {8.9f, 0},
               {9.9f, 1},
               {10.0f, 2},
               {11.99f, 3},
               {12.0f, 4},
               {0.0f, 4},
               {7.99f, 4},
               {-8.0f, 4},
               {-9.5f, 4},
               {1e30f, 4},
               {std::nanf(""), 4},
               {std::numeric_limits<float>::infinity(), 4}};
  for (const auto &c : cases) EXPECT_EQ(BayerPatternOf(c.value), c.pattern) << c.value;
}

TEST_F(CaptureTest, TheDescriptorCarriesTheCurrentRecordsPattern) {
  Start(kColour, 0);
  entry_->current.convert = 0;
  // The camera itself was configured with pattern 8, which would give 0. The expected 1 can
  // therefore only come from the record.
  entry_->current.colourPattern = 9.9f;
  Orlo_Frame &frame = Frame(g_rawBytes);
  ASSERT_EQ(CaptureFrame(&frame, handle_), Orlo_Success);
  EXPECT_EQ(frame.bayerPattern, 1u);
}

}  // namespace
}  // namespace orlo
