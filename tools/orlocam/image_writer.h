// image_writer.h: storing an Image as a file. PNG by default; a name ending in
// .pgm, .ppm or .pnm gives a binary PGM/PPM (8 or 16 bits on every build).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frame_image.h"

namespace orlocam {

// Writes image to path. False with a reason on failure; note receives a remark
// for the user when the file holds less than the image (fewer bits, no alpha).
bool WriteImage(const std::string &path, const Image &image, std::string &error, std::string &note);

// The PNG writer of this build (libpng natively, stb_image_write on win32).
bool WritePng(const std::string &path, const Image &image, std::string &error, std::string &note);

// The rows as bytes: 8-bit samples as one byte each, 16-bit samples as two
// bytes, most significant first, or as their high byte when narrow is true.
std::vector<uint8_t> PackSamples(const Image &image, bool narrow);

}  // namespace orlocam
