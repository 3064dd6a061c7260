// image_writer.h: storing an Image as a file of the kind its name chose
// (output_file.h): PNG, TIFF, binary PGM/PPM, or a PNG on standard output;
// and the raw bytes of a frame as delivered.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "frame_image.h"
#include "output_file.h"

namespace orlo::host {

// Writes image to path as kind (FileKind::Stdout: to standard output; path
// names it in messages). False with a reason naming the file and the
// system's error; note receives a remark for the user when the file holds
// less than the image (no alpha). The file appears whole or not at all;
// replace false: an existing file at path is kept and the write fails
// (*exists then true).
bool WriteImage(const std::string &path, FileKind kind, const Image &image, std::string &error, std::string &note,
                bool replace = true, bool *exists = nullptr);
// The same with the kind taken from the name; an unknown extension fails.
bool WriteImage(const std::string &path, const Image &image, std::string &error, std::string &note);

// The bytes as the module delivered them, nothing added; whole or not at
// all, replace as for WriteImage.
bool WriteRaw(const std::string &path, const void *bytes, size_t size, std::string &error, bool replace = true,
              bool *exists = nullptr);

// The PNG writer of this build (libpng natively, stb_image_write on win32),
// onto an open file; name is for messages.
bool WritePng(FILE *file, const std::string &name, const Image &image, std::string &error);

// The TIFF writer of this build (libtiff natively); a build without one
// refuses with a message that says so.
bool WriteTiff(const std::string &path, const Image &image, std::string &error);
// Whether this build writes TIFF files.
bool TiffAvailable();

// The rows as bytes: 8-bit samples as one byte each, 16-bit samples as two
// bytes, most significant first, or as their high byte when narrow is true.
std::vector<uint8_t> PackSamples(const Image &image, bool narrow);

}  // namespace orlo::host
