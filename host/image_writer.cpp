// image_writer.cpp: choosing the writer by file kind, opening and closing
// the file with the system's reason for a failure, the PGM/PPM writer and the
// sample packing that the writers share.
#include "image_writer.h"

#include <cerrno>
#include <cstring>

#include "os_console.h"
#include "os_files.h"

namespace orlo::host {

namespace {

std::string Reason(const std::string &what, const std::string &path) {
  return what + " " + path + ": " + std::strerror(errno);
}

// Binary PGM (grey) or PPM (RGB; an alpha channel is left out).
bool WriteNetpbm(FILE *file, const Image &image, std::string &note) {
  Image rgb;
  const Image *src = &image;
  if (image.channels == 4) {
    rgb = image;
    rgb.channels = 3;
    rgb.samples.clear();
    for (auto pixel = image.samples.begin(); image.samples.end() - pixel >= 4; pixel += 4)
      rgb.samples.insert(rgb.samples.end(), pixel, pixel + 3);
    src = &rgb;
    note = "PPM has no alpha channel; alpha left out";
  }
  std::vector<uint8_t> bytes = PackSamples(*src, false);
  std::fprintf(file, "P%c\n%u %u\n%u\n", src->channels == 1 ? '5' : '6', static_cast<unsigned>(src->width),
               static_cast<unsigned>(src->height), src->depth == 16 ? 65535u : 255u);
  return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

bool WriteToStdout(const std::string &name, const Image &image, std::string &error) {
  SetStdoutBinary();
  if (!WritePng(stdout, name, image, error)) return false;
  if (std::fflush(stdout) != 0) return error = Reason("cannot write", name), false;
  return true;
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
      bytes.push_back(static_cast<uint8_t>(s >> 8));
    } else {
      bytes.push_back(static_cast<uint8_t>(s >> 8));
      bytes.push_back(static_cast<uint8_t>(s & 0xFF));
    }
  }
  return bytes;
}

bool WriteImage(const std::string &path, FileKind kind, const Image &image, std::string &error, std::string &note,
                bool replace, bool *exists) {
  if (!KindHoldsChannels(kind, image.channels, error)) return false;
  if (kind == FileKind::Stdout) return WriteToStdout(path, image, error);
  if (kind == FileKind::Raw) return error = "a raw file holds the delivered bytes, not an image", false;
  // Written under a temporary name and put in place whole: a failed write
  // (a full disk, a file-size limit) leaves no partial file that looks like
  // output.
  std::string temporary;
  FILE *file = CreateBeside(path, temporary, error);
  if (file == nullptr) return false;
  if (kind == FileKind::Tiff) {
    std::fclose(file);
    if (!WriteTiff(temporary, image, error)) {
      DiscardFile(temporary);
      if (error.find(temporary) != std::string::npos) error.replace(error.find(temporary), temporary.size(), path);
      return false;
    }
    return PublishFile(temporary, path, replace, error, exists);
  }
  bool ok = kind == FileKind::Png ? WritePng(file, path, image, error) : WriteNetpbm(file, image, note);
  if (!ok && error.empty()) error = Reason("cannot write", path);
  return FinishFile(file, ok, temporary, path, replace, error, exists);
}

bool WriteImage(const std::string &path, const Image &image, std::string &error, std::string &note) {
  OutputTarget target;
  if (!ParseOutput(path, target, error)) return false;
  return WriteImage(path, target.kind, image, error, note);
}

bool WriteRaw(const std::string &path, const void *bytes, size_t size, std::string &error, bool replace, bool *exists) {
  return WriteWholeFile(path, bytes, size, replace, error, exists);
}

}  // namespace orlo::host
