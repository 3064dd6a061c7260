// image_formats.h: what each image-format code means for sizes.
#pragma once

#include <cstdint>

#include "orlo.h"

namespace orlo {

// Bytes per pixel of an image-format code (codes without a layout count 1):
// the public header's rule, which hosts size their buffers by.
constexpr uint32_t BytesPerPixel(uint32_t format) { return ORLO_BYTES_PER_PIXEL(format); }

}  // namespace orlo
