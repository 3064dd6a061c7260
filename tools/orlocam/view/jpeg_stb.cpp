// jpeg_stb.cpp: the JPEG encoder over the header-only stb_image_write, where
// there is no libjpeg-turbo (the win32 build: Debian has none for MinGW).
// stb takes packed rows of grey or R,G,B samples, so a picture in another
// order or with padded rows is packed first.
#include <cstring>

#include "jpeg_encoder.h"

#include "stb_write.h"

namespace orlocam {

JpegEncoder::JpegEncoder() = default;

JpegEncoder::~JpegEncoder() = default;

namespace {

void Append(void *context, void *data, int size) {
  static_cast<std::string *>(context)->append(static_cast<const char *>(data), static_cast<size_t>(size));
}

}  // namespace

bool JpegEncoder::Encode(const PreviewImage &image, int quality, std::string &out, std::string &error) {
  if (image.data == nullptr) return error = "the picture holds no samples", false;
  const bool grey = image.order == PixelOrder::Grey;
  const size_t channels = grey ? 1 : 3;
  const size_t rowOut = image.width * channels;
  const uint8_t *rows = image.data;
  if (image.order != PixelOrder::Rgb || image.rowBytes != rowOut) {
    packed_.resize(rowOut * image.height);
    auto *to = reinterpret_cast<uint8_t *>(packed_.data());
    for (uint32_t y = 0; y < image.height; ++y) {
      const uint8_t *from = image.data + static_cast<size_t>(y) * image.rowBytes;
      uint8_t *row = to + y * rowOut;
      switch (image.order) {
        case PixelOrder::Grey:
        case PixelOrder::Rgb:
          std::memcpy(row, from, rowOut);
          break;
        case PixelOrder::Bgr:
        case PixelOrder::Bgrx: {
          const size_t step = image.order == PixelOrder::Bgr ? 3 : 4;
          for (uint32_t x = 0; x < image.width; ++x, from += step, row += 3) {
            row[0] = from[2];
            row[1] = from[1];
            row[2] = from[0];
          }
          break;
        }
      }
    }
    rows = to;
  }
  out.clear();
  if (stbi_write_jpg_to_func(Append, &out, static_cast<int>(image.width), static_cast<int>(image.height),
                             static_cast<int>(channels), rows, quality) == 0) {
    return error = "JPEG encoding failed", false;
  }
  return true;
}

}  // namespace orlocam
