// png_none.cpp: the PNG writer of a build that has neither libpng nor
// stb_image_write: it says so and points to the PGM/PPM writer.
#if !defined(ORLO_HOST_PNG_LIBPNG) && !defined(ORLO_HOST_PNG_STB)
#include "image_writer.h"

namespace orlo::host {

bool WritePng(FILE *, const std::string &path, const Image &, std::string &error) {
  error = "this build of orlocam has no PNG writer; cannot write " + path + " (name the file .pgm or .ppm)";
  return false;
}

}  // namespace orlo::host
#endif
