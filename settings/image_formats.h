// image_formats.h: what each image-format code means for sizes.
#pragma once

#include <cstdint>

namespace orlo {

// Bytes per pixel of an image-format code (codes without a layout count 1).
constexpr uint32_t BytesPerPixel(uint32_t format) {
  switch (format) {
    case 1: case 3: case 5: return 2;
    case 8: case 12: return 3;
    case 11: return 4;
    case 10: return 6;
    default: return 1;
  }
}

}  // namespace orlo
