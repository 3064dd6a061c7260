// orlocam_image_test.cpp: frames into images (every delivered layout) and the
// image files orlocam writes, read back with an independent PNG decoder.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
#pragma GCC diagnostic pop

#if defined(ORLO_HOST_PNG_LIBPNG)
#include <png.h>
#endif
#if defined(ORLO_HOST_TIFF_LIBTIFF)
#include <tiffio.h>
#endif

#include "frame_image.h"
#include "frame_metadata.h"
#include "image_writer.h"

namespace orlo::host {
namespace {

// Builds small frames and images in memory and checks what the conversion, packing, writing and
// metadata functions make of them. Frame tests wrap a byte vector in a frame, pass it to
// FrameToImage and compare the resulting samples. Writer tests make a patterned image, write it
// under the temporary folder, read it back with stb_image, libpng, libtiff or as plain bytes, and
// remove the file at the end. A failed ASSERT leaves the test at once, so its file can then stay
// behind.
Orlo_Frame FrameOver(std::vector<uint8_t> &bytes, uint32_t format, uint32_t width, uint32_t height, uint16_t bits) {
  Orlo_Frame frame{};
  // The frame borrows the vector's storage, so the vector must outlive the frame and must not grow
  // while the frame is in use.
  frame.buffer = bytes.data();
  // Both sizes start as the true length, which makes the frame complete; the bad-frame test
  // overwrites them afterwards.
  frame.bufferSize = static_cast<uint32_t>(bytes.size());
  frame.size = static_cast<uint32_t>(bytes.size());
  frame.format = format;
  frame.width = width;
  frame.height = height;
  frame.bits = bits;
  return frame;
}

// Lays each word out low byte first whatever the host's own order is: 0x1234 becomes 0x34, 0x12.
std::vector<uint8_t> Le16(std::initializer_list<uint16_t> words) {
  std::vector<uint8_t> bytes;
  for (uint16_t w : words) {
    bytes.push_back(static_cast<uint8_t>(w & 0xFF));
    bytes.push_back(static_cast<uint8_t>(w >> 8));
  }
  return bytes;
}

TEST(OrlocamFrameImage, Rgb24IsBgrBroughtToRgb) {
  std::vector<uint8_t> bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};  // 2x2, B,G,R
  Image image;
  std::string error;
  ASSERT_TRUE(FrameToImage(FrameOver(bytes, Orlo_FormatRgb24, 2, 2, 8), image, error)) << error;
  EXPECT_EQ(image.channels, 3u);
  EXPECT_EQ(image.depth, 8u);
  // The first and third byte of each pixel change places, so 1, 2, 3 comes out as 3, 2, 1. The 12
  // bytes are exactly 2 x 2 x 3, with no padding between rows.
  EXPECT_EQ(image.samples, (std::vector<uint16_t>{3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}));
}

TEST(OrlocamFrameImage, Rgba32KeepsAlphaLast) {
  std::vector<uint8_t> bytes{10, 20, 30, 255};
  Image image;
  std::string error;
  ASSERT_TRUE(FrameToImage(FrameOver(bytes, Orlo_FormatRgba32, 1, 1, 8), image, error)) << error;
  EXPECT_EQ(image.channels, 4u);
  // Colour bytes are reversed but the fourth stays put. Reversing all four would give 255, 30, 20,
  // 10.
  EXPECT_EQ(image.samples, (std::vector<uint16_t>{30, 20, 10, 255}));
}

TEST(OrlocamFrameImage, FinishedRgbIsTakenAsItLies) {
  std::vector<uint8_t> bytes{10, 20, 30};
  Image image;
  std::string error;
  ASSERT_TRUE(FrameToImage(FrameOver(bytes, Orlo_FormatRgb24Finished, 1, 1, 8), image, error)) << error;
  // Nothing in the bytes tells this layout from Orlo_FormatRgb24; the format value alone decides
  // that the order is kept.
  EXPECT_EQ(image.samples, (std::vector<uint16_t>{10, 20, 30}));
}

TEST(OrlocamFrameImage, Rgb48SamplesAreWidenedToSixteenBits) {
  // 12 significant bits: full scale becomes 65535, half scale about half,
  // an out-of-range sample saturates.
  std::vector<uint8_t> bytes = Le16({0x0FFF, 0x0800, 0x0000, 0xFFFF, 0x0001, 0x0000});
  Image image;
  std::string error;
  ASSERT_TRUE(FrameToImage(FrameOver(bytes, Orlo_FormatRgb48, 2, 1, 12), image, error)) << error;
  EXPECT_EQ(image.depth, 16u);
  EXPECT_EQ(image.channels, 3u);
  // Scaling is sample * 65535 / 4095, rounded down: 0x0800 gives 32775 and 1 gives 16. Multiplying
  // first matters, as 2048 * (65535 / 4095) would be 32768. The sample 0xFFFF lies above 4095 and
  // is held at 65535 instead of wrapping.
  EXPECT_EQ(image.samples, (std::vector<uint16_t>{65535, 0x0800 * 65535u / 4095, 0, 65535, 65535 / 4095, 0}));
}

TEST(OrlocamFrameImage, SixteenBitMonoWithSixteenBitsIsUnchanged) {
  std::vector<uint8_t> bytes = Le16({0x1234, 0xFEDC});
  Image image;
  std::string error;
  ASSERT_TRUE(FrameToImage(FrameOver(bytes, Orlo_FormatMono16, 2, 1, 16), image, error)) << error;
  EXPECT_EQ(image.channels, 1u);
  // With 16 significant bits the scale factor is 1. The values also show that samples are read low
  // byte first, since Le16 stored 0x1234 as 0x34, 0x12.
  EXPECT_EQ(image.samples, (std::vector<uint16_t>{0x1234, 0xFEDC}));
}

TEST(OrlocamFrameImage, RawAndBayerDataBecomeGrey) {
  // All three formats share one expectation: one channel with the bytes in their delivered order.
  // A Bayer frame is therefore not interpolated to colour here.
  for (uint32_t format : {uint32_t(Orlo_FormatRaw8), uint32_t(Orlo_FormatBayer8), uint32_t(Orlo_FormatMono8)}) {
    std::vector<uint8_t> bytes{7, 8, 9, 10, 11, 12};
    Image image;
    std::string error;
    ASSERT_TRUE(FrameToImage(FrameOver(bytes, format, 3, 2, 8), image, error)) << format << error;
    EXPECT_EQ(image.channels, 1u);
    EXPECT_EQ(image.samples, (std::vector<uint16_t>{7, 8, 9, 10, 11, 12})) << format;
  }
}

// One frame that must be refused. The sizes are what the frame claims, not what is allocated, and
// errorPart needs to occur somewhere in the message, not to equal it.
struct BadFrame {
  const char *what;
  uint32_t format, width, height;
  uint32_t size, bufferSize;
  bool nullBuffer;
  const char *errorPart;
};

class OrlocamBadFrame : public ::testing::TestWithParam<BadFrame> {};

TEST_P(OrlocamBadFrame, IsRefusedWithoutReadingPastTheData) {
  const BadFrame &c = GetParam();
  // The storage is 64 bytes in every case, so a refusal has to come from what the frame claims and
  // not from the real allocation.
  std::vector<uint8_t> bytes(64, 0);
  Orlo_Frame frame = FrameOver(bytes, c.format, c.width, c.height, 8);
  // These replace the lengths FrameOver took from the vector, so that the two can disagree with
  // each other.
  frame.size = c.size;
  frame.bufferSize = c.bufferSize;
  if (c.nullBuffer) frame.buffer = nullptr;
  Image image;
  std::string error;
  EXPECT_FALSE(FrameToImage(frame, image, error)) << c.what;
  EXPECT_NE(error.find(c.errorPart), std::string::npos) << c.what << ": " << error;
}

// A 4x2 image of three bytes per pixel needs 24 bytes, so 23 is one short. It is given once as
// size and once as bufferSize, because either limit alone must cause the refusal. A width of 0
// needs no bytes at all and must still be refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, OrlocamBadFrame,
    ::testing::Values(BadFrame{"unknown format", 7, 2, 2, 64, 64, false, "format-7"},
                      BadFrame{"size short of the image", Orlo_FormatRgb24, 4, 2, 23, 64, false, "short"},
                      BadFrame{"buffer short of the size", Orlo_FormatRgb24, 4, 2, 64, 23, false, "short"},
                      BadFrame{"no buffer", Orlo_FormatMono8, 2, 2, 64, 64, true, "short"},
                      BadFrame{"empty image", Orlo_FormatMono8, 0, 2, 64, 64, false, "short"}));

TEST(OrlocamImageWriter, PackSamplesBigEndianOrNarrowed) {
  Image wide;
  wide.depth = 16;
  wide.samples = {0x1234, 0xABCD};
  // The flag asks for narrowing to eight bits. Without it a deep sample gives two bytes, high byte
  // first; with it just the high byte remains, so 0x1234 becomes 0x12.
  EXPECT_EQ(PackSamples(wide, false), (std::vector<uint8_t>{0x12, 0x34, 0xAB, 0xCD}));
  EXPECT_EQ(PackSamples(wide, true), (std::vector<uint8_t>{0x12, 0xAB}));
  Image narrow;
  narrow.depth = 8;
  narrow.samples = {1, 255};
  EXPECT_EQ(PackSamples(narrow, false), (std::vector<uint8_t>{1, 255}));
}

// Fills the image with a repeatable pattern in which neighbouring samples differ, so swapped
// channels, rows or bytes show up in a comparison. At depth 16 it starts 13, 990, 1967; at depth 8
// the same numbers modulo 256 give 13, 222, 175. The metadata is left as constructed.
Image TestImage(uint32_t width, uint32_t height, uint32_t channels, uint32_t depth) {
  Image image;
  image.width = width;
  image.height = height;
  image.channels = channels;
  image.depth = depth;
  uint32_t top = depth == 16 ? 65535 : 255;
  for (uint32_t i = 0; i < width * height * channels; ++i)
    image.samples.push_back(static_cast<uint16_t>((i * 977u + 13u) % (top + 1)));
  return image;
}

// The prefix differs from the one in host_output_test.cpp, so the two test files do not overwrite
// each other's files in a shared temporary folder.
std::string TempPath(const std::string &name) { return ::testing::TempDir() + "orlocam_image_test_" + name; }

// The name serves as file name and as test name suffix, so it must be unique and hold just
// letters, digits and underscores, as GoogleTest requires.
struct PngCase {
  const char *name;
  uint32_t width, height, channels, depth;
};

class OrlocamPngRoundTrip : public ::testing::TestWithParam<PngCase> {};

TEST_P(OrlocamPngRoundTrip, DecodesToTheSameSamples) {
  const PngCase &c = GetParam();
  Image image = TestImage(c.width, c.height, c.channels, c.depth);
  std::string path = TempPath(std::string(c.name) + ".png");
  std::string error, note;
  ASSERT_TRUE(WriteImage(path, image, error, note)) << error;
  // PNG can hold all of the listed shapes, so nothing is left out and there is nothing to note.
  EXPECT_TRUE(note.empty()) << note;

  int w = 0, h = 0, n = 0;
  FILE *file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  // The stored depth is asked for separately, because each stb_image loader converts to its own
  // sample width whatever the file holds.
  EXPECT_EQ(stbi_is_16_bit_from_file(file) != 0, c.depth == 16);
  std::fclose(file);
  std::vector<uint16_t> decoded;
  if (c.depth == 16) {
    // The final 0 asks for the file's own channel count; any other number would convert the pixels
    // and hide a wrong count.
    stbi_us *pixels = stbi_load_16(path.c_str(), &w, &h, &n, 0);
    ASSERT_NE(pixels, nullptr) << stbi_failure_reason();
    // Starting with size_t makes the whole product size_t instead of int.
    decoded.assign(pixels, pixels + size_t(w) * h * n);
    stbi_image_free(pixels);
  } else {
    stbi_uc *pixels = stbi_load(path.c_str(), &w, &h, &n, 0);
    ASSERT_NE(pixels, nullptr) << stbi_failure_reason();
    decoded.assign(pixels, pixels + size_t(w) * h * n);
    stbi_image_free(pixels);
  }
  EXPECT_EQ(uint32_t(w), c.width);
  EXPECT_EQ(uint32_t(h), c.height);
  EXPECT_EQ(uint32_t(n), c.channels);
  EXPECT_EQ(decoded, image.samples);
  std::remove(path.c_str());
}

// Widths that differ from heights, such as 33x17, reveal the two being swapped, and the single
// pixel is the smallest image.
INSTANTIATE_TEST_SUITE_P(Cases, OrlocamPngRoundTrip,
                         ::testing::Values(PngCase{"grey8", 5, 3, 1, 8}, PngCase{"rgb8", 7, 4, 3, 8},
                                           PngCase{"rgba8", 3, 3, 4, 8}, PngCase{"grey16", 5, 3, 1, 16},
                                           PngCase{"rgb16", 33, 17, 3, 16}, PngCase{"rgba16", 2, 5, 4, 16},
                                           PngCase{"one_pixel16", 1, 1, 3, 16}),
                         [](const ::testing::TestParamInfo<PngCase> &info) { return std::string(info.param.name); });

// The tests compare the whole list, so order, keys and texts must all survive a file. The TIFF
// test also relies on Exposure standing directly before Gain.
const Metadata kFacts = {{"Camera", "model 485"},
                         {"Serial", "48501"},
                         {"Exposure", "15.000 ms"},
                         {"Gain", "2.000"},
                         {"Binning", "2x2"},
                         {"Region", "0,0 1296x968 binned px"},
                         {"Creation Time", "2027-01-02T01:40:00.123Z"},
                         {"Software", "orlocam 1.1"}};

#if defined(ORLO_HOST_PNG_LIBPNG)
// The text chunks as libpng reads them.
Metadata LibpngText(const std::string &path) {
  Metadata pairs;
  FILE *file = std::fopen(path.c_str(), "rb");
  // An unopened file gives an empty list, which then fails the comparison with kFacts.
  if (file == nullptr) return pairs;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back to this point, where setjmp then returns nonzero.
  // Reading is skipped and the cleanup below still runs.
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    // This reads up to the first image data, so text chunks are found here if they stand before
    // the pixels.
    png_read_info(png, info);
    png_textp texts = nullptr;
    const int count = png_get_text(png, info, &texts, nullptr);
    // The texts belong to info and have to be taken before png_destroy_read_struct frees them.
    for (int i = 0; i < count; ++i) pairs.push_back({texts[i].key, texts[i].text});
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return pairs;
}
#endif

TEST(OrlocamImageMetadata, PngTextChunksHoldTheCaptureFacts) {
  for (uint32_t depth : {8u, 16u}) {
    Image image = TestImage(9, 5, 3, depth);
    image.metadata = kFacts;
    const std::string path = TempPath("facts" + std::to_string(depth) + ".png");
    std::string error, note;
    ASSERT_TRUE(WriteImage(path, image, error, note)) << error;
    // The pixels still decode around the chunks.
    int w = 0, h = 0, n = 0;
    // Loading at 16 bits works for both depths, since stb_image widens 8-bit files; the sample
    // values are not compared here.
    stbi_us *pixels = stbi_load_16(path.c_str(), &w, &h, &n, 0);
    ASSERT_NE(pixels, nullptr) << stbi_failure_reason();
    stbi_image_free(pixels);
    EXPECT_EQ(w, 9);
#if defined(ORLO_HOST_PNG_LIBPNG)
    EXPECT_EQ(LibpngText(path), kFacts) << "libpng reads other text";
#endif
    Metadata read;
    ASSERT_TRUE(ReadImageMetadata(path, read, error)) << error;
    EXPECT_EQ(read, kFacts);
    std::remove(path.c_str());
  }
}

#if defined(ORLO_HOST_TIFF_LIBTIFF)
TEST(OrlocamImageMetadata, TiffTagsHoldTheCaptureFacts) {
  Image image = TestImage(9, 5, 1, 16);
  image.metadata = kFacts;
  const std::string path = TempPath("facts.tif");
  std::string error, note;
  ASSERT_TRUE(WriteImage(path, image, error, note)) << error;
  TIFF *tiff = TIFFOpen(path.c_str(), "r");
  ASSERT_NE(tiff, nullptr);
  // libtiff hands out pointers into its own storage, so these strings must be used before
  // TIFFClose.
  char *model = nullptr, *software = nullptr, *stamp = nullptr, *description = nullptr;
  ASSERT_EQ(TIFFGetField(tiff, TIFFTAG_MODEL, &model), 1);
  ASSERT_EQ(TIFFGetField(tiff, TIFFTAG_SOFTWARE, &software), 1);
  ASSERT_EQ(TIFFGetField(tiff, TIFFTAG_DATETIME, &stamp), 1);
  ASSERT_EQ(TIFFGetField(tiff, TIFFTAG_IMAGEDESCRIPTION, &description), 1);
  EXPECT_STREQ(model, "model 485");
  EXPECT_STREQ(software, "orlocam 1.1");
  // The TIFF date field has whole seconds, so the .123 is missing from it. The comparison of the
  // full list below still expects the milliseconds, which therefore have to come from elsewhere in
  // the file.
  EXPECT_STREQ(stamp, "2027:01:02 01:40:00");
  // The description holds one "key: value" line per fact, in list order.
  EXPECT_NE(std::string(description).find("Exposure: 15.000 ms\nGain: 2.000\n"), std::string::npos) << description;
  TIFFClose(tiff);
  Metadata read;
  ASSERT_TRUE(ReadImageMetadata(path, read, error)) << error;
  EXPECT_EQ(read, kFacts);
  std::remove(path.c_str());
}
#endif

TEST(OrlocamFrameImage, ClippedShareIsOfTheChannelWithMostAtFullScale) {
  Image rgb;
  rgb.width = 4, rgb.height = 1, rgb.channels = 3, rgb.depth = 8;
  // Red clips in two of four pixels, blue in one.
  rgb.samples = {255, 0, 0, 255, 10, 255, 3, 4, 5, 6, 7, 8};
  // The result is the largest share of a single channel: red 2 of 4, blue 1 of 4, green none. An
  // average over all samples would give 3 of 12, or 0.25.
  EXPECT_DOUBLE_EQ(ClippedShare(rgb), 0.5);
  Image rgba = rgb;
  rgba.channels = 4, rgba.width = 3;  // alpha at full scale is no clipping
  rgba.samples = {1, 2, 3, 255, 1, 2, 3, 255, 255, 2, 3, 255};
  // Red is full in one of three pixels. Alpha is full in all three and would give 1.0 if it
  // counted.
  EXPECT_DOUBLE_EQ(ClippedShare(rgba), 1.0 / 3.0);
  Image deep;
  deep.width = 2, deep.height = 1, deep.channels = 1, deep.depth = 16;
  // Full scale follows the depth, so 255 is no clipping in a 16-bit image.
  deep.samples = {65535, 255};
  EXPECT_DOUBLE_EQ(ClippedShare(deep), 0.5);
  // An image without pixels gives 0 instead of dividing by zero.
  EXPECT_DOUBLE_EQ(ClippedShare(Image{}), 0.0);
}

TEST(OrlocamImageMetadata, TimesAreUtcToTheMillisecond) {
  EXPECT_EQ(UtcTimestamp(0), "1970-01-01T00:00:00.000Z");
  // The argument counts milliseconds since 1970, and its last three digits become the fraction.
  EXPECT_EQ(UtcTimestamp(1798853400123), "2027-01-02T01:30:00.123Z");
}

TEST(OrlocamImageMetadata, OtherFilesAreRefused) {
  const std::string path = TempPath("not-an-image.txt");
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is read.
  std::ofstream(path) << "P5 1 1 255\n";
  Metadata read;
  std::string error;
  EXPECT_FALSE(ReadImageMetadata(path, read, error));
  EXPECT_NE(error.find("neither a PNG nor a TIFF"), std::string::npos) << error;
  EXPECT_FALSE(ReadImageMetadata(TempPath("missing.png"), read, error));
  std::remove(path.c_str());
}

// Reads in binary mode so that no line ends are translated. A missing file gives an empty vector,
// which the size checks of the callers catch.
std::vector<uint8_t> ReadAll(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(OrlocamImageWriter, PgmKeepsSixteenBitsBigEndian) {
  Image image = TestImage(3, 2, 1, 16);
  std::string path = TempPath("grey16.pgm");
  std::string error, note;
  ASSERT_TRUE(WriteImage(path, image, error, note)) << error;
  std::vector<uint8_t> bytes = ReadAll(path);
  std::string header = "P5\n3 2\n65535\n";
  // 3 x 2 samples of two bytes make 12. This must be an ASSERT, because the ranges below would run
  // past a shorter vector.
  ASSERT_EQ(bytes.size(), header.size() + 12);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + header.size()), header);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + header.size(), bytes.end()), PackSamples(image, false));
  std::remove(path.c_str());
}

TEST(OrlocamImageWriter, PpmLeavesAlphaOutAndSaysSo) {
  Image image = TestImage(2, 1, 4, 8);
  // The upper-case extension also checks that the file type is chosen without regard to case.
  std::string path = TempPath("rgba.PPM");
  std::string error, note;
  ASSERT_TRUE(WriteImage(path, image, error, note)) << error;
  EXPECT_NE(note.find("alpha"), std::string::npos);
  std::vector<uint8_t> bytes = ReadAll(path);
  std::string header = "P6\n2 1\n255\n";
  ASSERT_EQ(bytes.size(), header.size() + 6);
  // Samples 3 and 7 are the alpha values and are skipped, which leaves six bytes for two pixels.
  std::vector<uint8_t> expected{uint8_t(image.samples[0]), uint8_t(image.samples[1]), uint8_t(image.samples[2]),
                                uint8_t(image.samples[4]), uint8_t(image.samples[5]), uint8_t(image.samples[6])};
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + header.size(), bytes.end()), expected);
  std::remove(path.c_str());
}

TEST(OrlocamImageWriter, UnwritablePathIsReported) {
  Image image = TestImage(2, 2, 1, 8);
  // One PNG and one PGM path, so that the failure is checked for both file types; the message has
  // to name the path.
  for (const char *name : {"no_such_folder/x.png", "no_such_folder/x.pgm"}) {
    std::string error, note;
    EXPECT_FALSE(WriteImage(TempPath(name), image, error, note)) << name;
    EXPECT_NE(error.find("no_such_folder"), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace orlo::host
