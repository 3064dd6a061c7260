// png_stb.cpp: the PNG writer over the header-only stb_image_write (win32
// build, where there is no libpng). It writes 8-bit samples only: 16-bit
// images keep their high byte, and the caller is told so.
#if defined(ORLOCAM_PNG_STB)
#include <cstdint>
#include <string>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#pragma GCC diagnostic pop

#include "image_writer.h"

namespace orlocam {

bool WritePng(const std::string &path, const Image &image, std::string &error, std::string &note) {
  std::vector<uint8_t> bytes = PackSamples(image, true);
  if (image.depth == 16)
    note = "this build writes 8-bit PNG: the 16-bit samples were cut to 8 bits (name the file .pgm or .ppm for 16 bits)";
  int stride = static_cast<int>(image.width * image.channels);
  if (stbi_write_png(path.c_str(), static_cast<int>(image.width), static_cast<int>(image.height),
                     static_cast<int>(image.channels), bytes.data(), stride) == 0) {
    error = "cannot write the PNG " + path;
    return false;
  }
  return true;
}

}  // namespace orlocam
#endif
