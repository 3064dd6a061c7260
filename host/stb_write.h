// stb_write.h: the header-only stb_image_write, included with its own
// warnings silenced. Its implementation is compiled once, in stb_write.cpp,
// for every writer of the build that uses it (PNG here, orlocam's JPEG).
#pragma once

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

// Not declared by the header, but defined by its implementation.
extern "C" unsigned char *stbi_zlib_compress(unsigned char *data, int data_len, int *out_len, int quality);
