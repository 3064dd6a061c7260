// image_writer.cpp: choosing the file type by name, the PGM/PPM writer and the
// sample packing that the writers share.
#include "image_writer.h"

#include <cstdio>

namespace orlocam {

namespace {

// Chooses a writer by the end of the path: .pgm, .ppm and .pnm go to WriteNetpbm, other names to
// WritePng. The path's capitals are folded before comparing, so "A.PGM" matches, while the tail
// must be passed in lower case. WriteNetpbm drops alpha if there is one and takes its file bytes
// from PackSamples. Failures return false with a reason in error.
bool EndsWith(const std::string &text, const char *tail) {
  std::string t(tail);
  if (text.size() < t.size()) return false;
  for (size_t i = 0; i < t.size(); ++i) {
    char c = text[text.size() - t.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != t[i]) return false;
  }
  return true;
}

// Binary PGM (grey) or PPM (RGB; an alpha channel is left out).
bool WriteNetpbm(const std::string &path, const Image &image, std::string &error, std::string &note) {
  Image rgb;
  const Image *src = &image;
  if (image.channels == 4) {
    rgb = image;
    rgb.channels = 3;
    rgb.samples.clear();
    // Four samples make a pixel, so the count must be a multiple of 4. Samples 0 to 7 give 0, 1,
    // 2, 4, 5, 6.
    for (size_t i = 0; i < image.samples.size(); i += 4)
      rgb.samples.insert(rgb.samples.end(), image.samples.begin() + i, image.samples.begin() + i + 3);
    src = &rgb;
    note = "PPM has no alpha channel; alpha left out";
  }
  FILE *file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return error = "cannot create " + path, false;
  std::vector<uint8_t> bytes = PackSamples(*src, false);
  std::fprintf(file, "P%c\n%u %u\n%u\n", src->channels == 1 ? '5' : '6', static_cast<unsigned>(src->width),
               static_cast<unsigned>(src->height), src->depth == 16 ? 65535u : 255u);
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Closing flushes buffered bytes, so a full disk may show up here first. With &= the file is
  // closed even after a short write.
  ok &= std::fclose(file) == 0;
  if (!ok) error = "cannot write " + path;
  return ok;
}

}  // namespace

std::vector<uint8_t> PackSamples(const Image &image, bool narrow) {
  bool two = image.depth == 16 && !narrow;
  std::vector<uint8_t> bytes;
  bytes.reserve(image.samples.size() * (two ? 2 : 1));
  for (uint16_t s : image.samples) {
    if (image.depth != 16) {
      bytes.push_back(static_cast<uint8_t>(s));
    } else if (narrow) {
      // 0x1234 becomes 0x12 when narrow, otherwise 0x12 then 0x34, the byte order Netpbm expects
      // for a maximum of 65535.
      bytes.push_back(static_cast<uint8_t>(s >> 8));
    } else {
      bytes.push_back(static_cast<uint8_t>(s >> 8));
      bytes.push_back(static_cast<uint8_t>(s & 0xFF));
    }
  }
  return bytes;
}

bool WriteImage(const std::string &path, const Image &image, std::string &error, std::string &note) {
  if (EndsWith(path, ".pgm") || EndsWith(path, ".ppm") || EndsWith(path, ".pnm"))
    return WriteNetpbm(path, image, error, note);
  return WritePng(path, image, error, note);
}

}  // namespace orlocam
