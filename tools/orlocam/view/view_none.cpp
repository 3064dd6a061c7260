// view_none.cpp: the verb view in a build without the HTTP server and the JPEG
// encoder it needs (a machine without Boost's headers, or without both
// TurboJPEG and stb_image_write).
#include <cstdio>

#include "commands.h"

namespace orlocam {
using namespace orlo::host;

int RunView(const Context &) {
  std::fprintf(stderr,
               "orlocam: this build has no viewer: orlocam view needs Boost's headers (Beast and Asio) and\n"
               "         TurboJPEG or stb_image_write when it is built (see tools/orlocam/README.md)\n");
  return kExitMissing;
}

}  // namespace orlocam
