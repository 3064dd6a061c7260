// cmd_capture.cpp: placeholder runners of the capture and assistance verbs.
#include <cstdio>

#include "commands.h"

namespace orlocam {

static int NotBuilt(const char *verb) {
  std::fprintf(stderr, "orlocam: %s is not built yet\n", verb);
  return kExitFailed;
}

int RunGrab(const Context &) { return NotBuilt("grab"); }
int RunStream(const Context &) { return NotBuilt("stream"); }
int RunAutoExpose(const Context &) { return NotBuilt("autoexpose"); }
int RunWhiteBalance(const Context &) { return NotBuilt("whitebalance"); }

}  // namespace orlocam
