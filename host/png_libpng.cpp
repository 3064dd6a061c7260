// png_libpng.cpp: the PNG writer over libpng (native build): 8- and 16-bit
// grey, RGB and RGBA.
#if defined(ORLO_HOST_PNG_LIBPNG)
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "image_writer.h"

namespace orlo::host {

namespace {

int ColourType(uint32_t channels) {
  if (channels == 1) return PNG_COLOR_TYPE_GRAY;
  return channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
}

// libpng reports errors by longjmp, so this function holds no object with a
// destructor; the caller owns the bytes and the text table.
bool WriteRows(FILE *file, const Image &image, const uint8_t *bytes, size_t stride, std::vector<png_text> &texts) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_compression_level(png, 3);
  png_set_IHDR(png, info, image.width, image.height, static_cast<int>(image.depth), ColourType(image.channels),
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!texts.empty()) png_set_text(png, info, texts.data(), static_cast<int>(texts.size()));
  png_write_info(png, info);
  for (uint32_t y = 0; y < image.height; ++y) png_write_row(png, bytes + y * stride);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool WritePng(FILE *file, const std::string &name, const Image &image, std::string &error) {
  std::vector<uint8_t> bytes = PackSamples(image, false);
  size_t stride = size_t(image.width) * image.channels * (image.depth == 16 ? 2 : 1);
  // The text pairs as tEXt chunks before the pixels; libpng only reads
  // through the pointers.
  std::vector<png_text> texts(image.metadata.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    texts[i].compression = PNG_TEXT_COMPRESSION_NONE;
    texts[i].key = const_cast<char *>(image.metadata[i].first.c_str());
    texts[i].text = const_cast<char *>(image.metadata[i].second.c_str());
    texts[i].text_length = image.metadata[i].second.size();
  }
  errno = 0;
  if (!WriteRows(file, image, bytes.data(), stride, texts)) {
    // The system's reason (a full disk, a file-size limit) when it gave one.
    const int code = errno;
    error = "cannot write the PNG " + name + (code != 0 ? std::string(": ") + std::strerror(code) : "");
    return false;
  }
  return true;
}

}  // namespace orlo::host
#endif
