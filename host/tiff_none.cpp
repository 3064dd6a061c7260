// tiff_none.cpp: the TIFF writer of a build without libtiff (win32: Debian
// has no libtiff for MinGW): it refuses, and says what to use instead.
#if !defined(ORLO_HOST_TIFF_LIBTIFF)
#include "image_writer.h"

namespace orlo::host {

bool TiffAvailable() { return false; }

bool WriteTiff(const std::string &path, const Image &, std::string &error) {
  error = "this build of orlocam has no TIFF writer (no libtiff for it); cannot write " + path +
          " (name the file .png for the same 8 or 16-bit samples, or .pgm/.ppm)";
  return false;
}

}  // namespace orlo::host
#endif
