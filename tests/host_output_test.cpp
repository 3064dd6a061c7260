// orlocam_output_test.cpp: output names (file type by extension, numbered
// patterns, standard output), the check that a place can be written, the
// channels a file type holds, and TIFF and PNG files read back with libtiff
// and libpng where the build has them (the win32 build refuses TIFF).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

// orlocam_lib passes on which libraries its writers use.
#if defined(ORLO_HOST_TIFF_LIBTIFF) && defined(ORLO_HOST_PNG_LIBPNG)
#include <png.h>
#include <tiffio.h>
#endif

#include "image_writer.h"
#include "output_file.h"

namespace orlo::host {
namespace {

// Checks how an output name is turned into a file type and a numbered file name, whether a place
// can be written, and whether written files read back unchanged. Names go through ParseOutput into
// an OutputTarget, which FileNameOf then fills with a number. Image tests write the shapes of
// kShapes and compare the decoded samples with those that went in. In a name case, kind and
// numbered count when ok is true, and errorPart when it is false.
struct NameCase {
  const char *name;
  bool ok;
  FileKind kind;
  bool numbered;
  const char *errorPart;
};

class OrlocamOutputName : public ::testing::TestWithParam<NameCase> {};

TEST_P(OrlocamOutputName, ChoosesTheFileTypeByExtension) {
  const NameCase &c = GetParam();
  OutputTarget target;
  std::string error;
  // An ASSERT, so that a wrong verdict ends the case before the target or the message is examined.
  ASSERT_EQ(ParseOutput(c.name, target, error), c.ok) << c.name << ": " << error;
  if (c.ok) {
    EXPECT_EQ(target.kind, c.kind) << c.name;
    EXPECT_EQ(target.numbered, c.numbered) << c.name;
  } else {
    EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
  }
}

// In "100%%-%d.raw" the doubled percent sign is a literal one, which leaves a single number field.
// Two fields, %s, or a percent sign with no conversion are refused. The FileKind in a refused case
// is a filler that is not compared.
INSTANTIATE_TEST_SUITE_P(Cases, OrlocamOutputName,
                         ::testing::Values(NameCase{"a.png", true, FileKind::Png, false, ""},
                                           NameCase{"A.PNG", true, FileKind::Png, false, ""},
                                           NameCase{"a.tif", true, FileKind::Tiff, false, ""},
                                           NameCase{"a.tiff", true, FileKind::Tiff, false, ""},
                                           NameCase{"a.pgm", true, FileKind::Pgm, false, ""},
                                           NameCase{"a.ppm", true, FileKind::Ppm, false, ""},
                                           NameCase{"a.pnm", true, FileKind::Pnm, false, ""},
                                           NameCase{"a.raw", true, FileKind::Raw, false, ""},
                                           NameCase{"-", true, FileKind::Stdout, false, ""},
                                           NameCase{"f-%04d.png", true, FileKind::Png, true, ""},
                                           NameCase{"100%%-%d.raw", true, FileKind::Raw, true, ""},
                                           NameCase{"a.jpg", false, FileKind::Png, false, "cannot tell what to write"},
                                           NameCase{"frame", false, FileKind::Png, false, ".png, .tif"},
                                           NameCase{"f-%d-%d.png", false, FileKind::Png, false, "one number field"},
                                           NameCase{"f-%s.png", false, FileKind::Png, false, "one number field"},
                                           NameCase{"f-%.png", false, FileKind::Png, false, "one number field"}));

TEST(OrlocamOutputName, NumberedNamesFillTheirField) {
  OutputTarget target;
  std::string error;
  ASSERT_TRUE(ParseOutput("f-%04d.png", target, error));
  // The width is a minimum: 7 is padded to 0007, while 12345 keeps all its digits.
  EXPECT_EQ(FileNameOf(target, 7), "f-0007.png");
  EXPECT_EQ(FileNameOf(target, 12345), "f-12345.png");
  ASSERT_TRUE(ParseOutput("%3d%%.pgm", target, error));
  // Without a leading zero the padding is spaces, and %% comes out as one percent sign.
  EXPECT_EQ(FileNameOf(target, 5), "  5%.pgm");
  ASSERT_TRUE(ParseOutput("%d.raw", target, error));
  EXPECT_EQ(FileNameOf(target, 42), "42.raw");
  // The same target is used again, so parsing a plain name has to replace the numbered pattern
  // before it; the number passed below is then ignored.
  ASSERT_TRUE(ParseOutput("plain.png", target, error));
  EXPECT_EQ(FileNameOf(target, 3), "plain.png");
}

TEST(OrlocamOutputName, FileTypesHoldTheirChannels) {
  std::string why;
  EXPECT_TRUE(KindHoldsChannels(FileKind::Pgm, 1, why));
  EXPECT_FALSE(KindHoldsChannels(FileKind::Pgm, 3, why));
  // The refusal points to the file type that would fit three channels.
  EXPECT_NE(why.find("name it .ppm"), std::string::npos) << why;
  EXPECT_FALSE(KindHoldsChannels(FileKind::Ppm, 1, why));
  EXPECT_TRUE(KindHoldsChannels(FileKind::Ppm, 3, why));
  EXPECT_TRUE(KindHoldsChannels(FileKind::Ppm, 4, why));  // alpha left out, with a note
  EXPECT_TRUE(KindHoldsChannels(FileKind::Png, 4, why));
  EXPECT_TRUE(KindHoldsChannels(FileKind::Pnm, 1, why));
}

std::string TempPath(const std::string &name) { return ::testing::TempDir() + "orlocam_output_test_" + name; }

// Tells whether the file can be opened for reading, so a file that exists but cannot be read
// counts as absent.
bool Exists(const std::string &path) {
  FILE *file = std::fopen(path.c_str(), "rb");
  if (file != nullptr) std::fclose(file);
  return file != nullptr;
}

TEST(OrlocamOutputName, TheWritableCheckLeavesNothingBehindAndChangesNothing) {
  const std::string fresh = TempPath("fresh.png");
  // Clears a leftover from an earlier run; otherwise the check would find an existing file and the
  // next expectation would fail for the wrong reason.
  std::remove(fresh.c_str());
  std::string error;
  EXPECT_TRUE(CheckWritable(fresh, error)) << error;
  EXPECT_FALSE(Exists(fresh)) << "the check removes the file it created";

  const std::string kept = TempPath("kept.png");
  FILE *file = std::fopen(kept.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  // The file needs some content, because an empty one would not show that the check had truncated
  // it.
  std::fputs("abc", file);
  std::fclose(file);
  EXPECT_TRUE(CheckWritable(kept, error)) << error;
  file = std::fopen(kept.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  // Zero-filled, so the three bytes read below are terminated for the string comparison. Asking
  // for eight bytes also shows if the file has grown.
  char text[8] = {};
  EXPECT_EQ(std::fread(text, 1, sizeof text, file), 3u);
  std::fclose(file);
  EXPECT_STREQ(text, "abc");
  std::remove(kept.c_str());

  EXPECT_FALSE(CheckWritable(TempPath("no_such_folder/x.png"), error));
  // The message joins the full path and the system's reason.
  EXPECT_NE(error.find("no_such_folder/x.png: No such file or directory"), std::string::npos) << error;
}

// Makes a repeatable pattern in which neighbouring samples differ. At depth 16 it starts 3, 7922,
// 15841; at depth 8 the same numbers modulo 256 give 3, 242, 225.
Image TestImage(uint32_t width, uint32_t height, uint32_t channels, uint32_t depth) {
  Image image;
  image.width = width;
  image.height = height;
  image.channels = channels;
  image.depth = depth;
  const uint32_t top = depth == 16 ? 65535 : 255;
  for (uint32_t i = 0; i < width * height * channels; ++i)
    image.samples.push_back(static_cast<uint16_t>((i * 7919u + 3u) % (top + 1)));
  return image;
}

struct Shape {
  const char *name;
  uint32_t width, height, channels, depth;
};

// Shared by the TIFF and the PNG test, so a shape added here must be one that both writers hold.
const Shape kShapes[] = {{"grey8", 5, 3, 1, 8},
                         {"grey16", 4, 2, 1, 16},
                         {"rgb8", 7, 4, 3, 8},
                         {"rgb16", 3, 5, 3, 16},
                         {"rgba8", 2, 2, 4, 8}};

#if defined(ORLO_HOST_TIFF_LIBTIFF) && defined(ORLO_HOST_PNG_LIBPNG)

TEST(OrlocamTiff, ReadsBackWithLibtiff) {
  for (const Shape &s : kShapes) {
    const Image image = TestImage(s.width, s.height, s.channels, s.depth);
    const std::string path = TempPath(std::string(s.name) + ".tif");
    std::string error, note;
    ASSERT_TRUE(WriteImage(path, image, error, note)) << error;
    TIFF *tiff = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tiff, nullptr) << s.name;
    uint32_t width = 0, height = 0;
    // TIFFGetField takes untyped pointers, so the variable sizes must match the tags: 32 bits for
    // width and height, 16 bits for channels and depth. A wrong size would not be caught by the
    // compiler.
    uint16_t channels = 0, depth = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &channels);
    TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &depth);
    EXPECT_EQ(width, s.width) << s.name;
    EXPECT_EQ(height, s.height) << s.name;
    EXPECT_EQ(channels, s.channels) << s.name;
    EXPECT_EQ(depth, s.depth) << s.name;
    std::vector<uint16_t> decoded;
    // The scanline size is in bytes, so a 16-bit row takes two per sample.
    std::vector<uint8_t> row(TIFFScanlineSize(tiff));
    for (uint32_t y = 0; y < height; ++y) {
      ASSERT_EQ(TIFFReadScanline(tiff, row.data(), y, 0), 1);
      // Takes width * channels samples from one scanline, which needs the channels stored
      // interleaved. libtiff delivers 16-bit samples in host order, so the row can be read as
      // uint16_t directly.
      for (size_t i = 0; i < size_t(width) * channels; ++i)
        decoded.push_back(depth == 16 ? reinterpret_cast<const uint16_t *>(row.data())[i] : row[i]);
    }
    TIFFClose(tiff);
    EXPECT_EQ(decoded, image.samples) << s.name;
    std::remove(path.c_str());
  }
}

TEST(OrlocamPng, ReadsBackWithLibpng) {
  for (const Shape &s : kShapes) {
    const Image image = TestImage(s.width, s.height, s.channels, s.depth);
    const std::string path = TempPath(std::string(s.name) + ".png");
    std::string error, note;
    ASSERT_TRUE(WriteImage(path, image, error, note)) << error;
    png_image png{};
    // libpng's simplified interface requires a zeroed structure with the version set before the
    // first call.
    png.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_file(&png, path.c_str()), 0) << s.name;
    EXPECT_EQ(png.width, s.width) << s.name;
    EXPECT_EQ(png.height, s.height) << s.name;
    EXPECT_EQ(PNG_IMAGE_SAMPLE_CHANNELS(png.format), s.channels) << s.name;
    EXPECT_EQ(PNG_IMAGE_SAMPLE_COMPONENT_SIZE(png.format) * 8, s.depth) << s.name;
    // Read as stored (linear 16-bit for deep files), to compare every sample.
    std::vector<uint16_t> decoded(image.samples.size());
    // Two buffers, because libpng writes one byte per sample for shallow files and two for deep
    // ones; just the one matching the depth is filled.
    std::vector<uint8_t> narrow(image.samples.size());
    const bool deep = s.depth == 16;
    // The format is left as the header gave it, so no channels are added or dropped. A row stride
    // of 0 means rows without padding, which matches the layout of the samples.
    ASSERT_NE(
        png_image_finish_read(&png, nullptr, deep ? static_cast<void *>(decoded.data()) : narrow.data(), 0, nullptr), 0)
        << png.message;
    // Widens the bytes so that one comparison serves both depths.
    if (!deep) decoded.assign(narrow.begin(), narrow.end());
    EXPECT_EQ(decoded, image.samples) << s.name;
    std::remove(path.c_str());
  }
}

#else

TEST(OrlocamTiff, ThisBuildRefusesWithAClearMessage) {
  EXPECT_FALSE(TiffAvailable());
  std::string error, note;
  EXPECT_FALSE(WriteImage(TempPath("x.tif"), TestImage(2, 2, 1, 8), error, note));
  EXPECT_NE(error.find("no TIFF writer"), std::string::npos) << error;
  // Besides refusing, the message has to name a file type that can be used instead.
  EXPECT_NE(error.find(".png"), std::string::npos) << error;
}

#endif

TEST(OrlocamRaw, HoldsTheBytesAsDelivered) {
  const std::string path = TempPath("frame.raw");
  // The data begins with a zero and contains 255, so writing it as text or stopping at a zero byte
  // would show.
  const uint8_t bytes[] = {0, 1, 2, 250, 255, 7};
  std::string error;
  ASSERT_TRUE(WriteRaw(path, bytes, sizeof bytes, error)) << error;
  FILE *file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  // Larger than the six bytes written, so surplus bytes in the file would raise the count above
  // sizeof bytes.
  uint8_t back[16] = {};
  EXPECT_EQ(std::fread(back, 1, sizeof back, file), sizeof bytes);
  std::fclose(file);
  EXPECT_EQ(std::vector<uint8_t>(back, back + sizeof bytes), std::vector<uint8_t>(bytes, bytes + sizeof bytes));
  std::remove(path.c_str());
  // A missing folder must be reported as a failure, with the path in the message.
  EXPECT_FALSE(WriteRaw(TempPath("no_such_folder/f.raw"), bytes, sizeof bytes, error));
  EXPECT_NE(error.find("no_such_folder"), std::string::npos) << error;
}

}  // namespace
}  // namespace orlo::host
