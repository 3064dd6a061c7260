// view_none.cpp: the verb view in a build without the HTTP server and the JPEG
// encoder it needs (the win32 build: Debian has neither for MinGW).
#include <cstdio>

#include "commands.h"

namespace orlocam {
using namespace orlo::host;

int RunView(const Context &) {
  std::fprintf(stderr,
               "orlocam: this build has no viewer: orlocam view needs cpp-httplib and libjpeg-turbo, which the\n"
               "         native Linux build has (see tools/orlocam/README.md)\n");
  return kExitMissing;
}

}  // namespace orlocam
