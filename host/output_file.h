// output_file.h: where a frame goes, chosen by the name a person gives: the
// file type by its extension, numbered names from a pattern, standard output
// for "-", and the check that the place can be written before the camera is
// touched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace orlo::host {

enum class FileKind {
  Png,     // .png: 8 or 16 bits, grey, RGB or RGBA
  Tiff,    // .tif, .tiff: 8 or 16 bits (where the build has libtiff)
  Pgm,     // .pgm: one channel only
  Ppm,     // .ppm: three channels (RGBA without its alpha)
  Pnm,     // .pnm: PGM or PPM as the channels are
  Raw,     // .raw: the bytes as delivered
  Stdout,  // "-": a PNG on standard output
};

struct OutputTarget {
  std::string name;  // as given, the pattern when numbered
  FileKind kind = FileKind::Png;
  bool numbered = false;      // holds one %d-style field
  bool keepExisting = false;  // a file already there is never replaced
};

// The target for a name. False with a reason for an extension orlocam does
// not write (before anything is grabbed) or a pattern with a conversion other
// than one %d, %Nd or %0Nd (and %% for a percent sign).
bool ParseOutput(const std::string &name, OutputTarget &target, std::string &error);

// The file name of frame index (from 1): the pattern's field filled in, or
// the name itself when it is not numbered.
std::string FileNameOf(const OutputTarget &target, uint32_t index);

// "PNG", "TIFF", ... for messages.
const char *KindName(FileKind kind);

// Whether a file of this kind holds an image of these channels: a .pgm only
// 1, a .ppm 3 (or 4, whose alpha is left out), the others any; why says what
// to name the file instead when it does not.
bool KindHoldsChannels(FileKind kind, uint32_t channels, std::string &why);

// Whether path can be written, without leaving a file behind that was not
// there: opens it for appending (an existing file is not changed) and
// removes it again when the check created it. False with the system's reason.
bool CheckWritable(const std::string &path, std::string &error);

// The whole file into text, or its first limit bytes; false with the
// system's reason naming the file.
bool ReadWholeFile(const std::string &path, std::string &text, std::string &error, size_t limit = SIZE_MAX);

}  // namespace orlo::host
