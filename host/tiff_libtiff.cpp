// tiff_libtiff.cpp: the TIFF writer over libtiff (native build): 8- and
// 16-bit grey, RGB and RGBA, uncompressed strips of whole rows, with libtiff's
// own message when it fails.
#if defined(ORLO_HOST_TIFF_LIBTIFF)
#include <tiffio.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "image_writer.h"

namespace orlo::host {

namespace {

// libtiff reports through a process-wide handler; orlocam writes one file at
// a time, from one thread.
std::string gTiffError;

void KeepError(const char *module, const char *format, va_list args) {
  char text[256];
  std::vsnprintf(text, sizeof text, format, args);
  gTiffError = std::string(module ? module : "libtiff") + ": " + text;
}

// The text pairs: every one as a "Key: value" line of the description, and
// the camera, the software and the time in their own tags as well.
bool WriteTags(TIFF *tiff, const Image &image) {
  std::string description;
  bool ok = true;
  for (const auto &[key, value] : image.metadata) {
    description += key + ": " + value + "\n";
    if (key == "Camera") ok = ok && TIFFSetField(tiff, TIFFTAG_MODEL, value.c_str()) == 1;
    if (key == "Software") ok = ok && TIFFSetField(tiff, TIFFTAG_SOFTWARE, value.c_str()) == 1;
    // "2027-01-02T01:40:00.123Z" becomes TIFF's "2027:01:02 01:40:00".
    if (key == "Creation Time" && value.size() >= 19) {
      std::string stamp = value.substr(0, 19);
      stamp[4] = stamp[7] = ':';
      stamp[10] = ' ';
      ok = ok && TIFFSetField(tiff, TIFFTAG_DATETIME, stamp.c_str()) == 1;
    }
  }
  return ok && TIFFSetField(tiff, TIFFTAG_IMAGEDESCRIPTION, description.c_str()) == 1;
}

bool WriteFields(TIFF *tiff, const Image &image) {
  bool ok = TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, image.width) == 1;
  ok = ok && TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, image.height) == 1;
  ok = ok && TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, image.channels) == 1;
  ok = ok && TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, image.depth) == 1;
  ok = ok && TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == 1;
  ok = ok &&
       TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, image.channels == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB) == 1;
  ok = ok && TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE) == 1;
  ok = ok && TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0)) == 1;
  if (ok && !image.metadata.empty()) ok = WriteTags(tiff, image);
  if (ok && image.channels == 4) {
    uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    ok = TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra) == 1;
  }
  return ok;
}

}  // namespace

bool TiffAvailable() { return true; }

bool WriteTiff(const std::string &path, const Image &image, std::string &error) {
  errno = 0;
  gTiffError.clear();
  TIFFErrorHandler previous = TIFFSetErrorHandler(KeepError);
  TIFF *tiff = TIFFOpen(path.c_str(), "w");
  bool ok = tiff != nullptr && WriteFields(tiff, image);
  // Samples in the machine's order: libtiff records it in the header.
  std::vector<uint16_t> row(size_t(image.width) * image.channels);
  std::vector<uint8_t> narrow(row.size());
  for (uint32_t y = 0; ok && y < image.height; ++y) {
    const uint16_t *samples = image.samples.data() + size_t(y) * row.size();
    void *data = nullptr;
    if (image.depth == 16) {
      row.assign(samples, samples + row.size());
      data = row.data();
    } else {
      for (size_t i = 0; i < narrow.size(); ++i) narrow[i] = static_cast<uint8_t>(samples[i]);
      data = narrow.data();
    }
    ok = TIFFWriteScanline(tiff, data, y, 0) == 1;
  }
  // The last strips reach the file in the flush: a full disk shows there.
  if (tiff != nullptr) {
    if (ok && TIFFFlush(tiff) != 1) ok = false;
    TIFFClose(tiff);
  }
  const int code = errno;
  TIFFSetErrorHandler(previous);
  if (!ok)
    error = "cannot write the TIFF " + path + (gTiffError.empty() ? "" : " (" + gTiffError + ")") +
            (code != 0 ? std::string(": ") + std::strerror(code) : "");
  return ok;
}

}  // namespace orlo::host
#endif
