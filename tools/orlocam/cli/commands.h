// commands.h: the verbs of orlocam. Each takes the loaded module and the parsed
// command line and returns an ExitCode (options.h).
#pragma once

#include "module_api.h"
#include "options.h"
#include "vendor_link.h"

namespace orlocam {
using namespace orlo::host;

struct Context {
  const ModuleApi &api;
  const Options &options;
  const VendorLink *vendor = nullptr;  // null where no vendor library was loaded (tests)
};

int RunList(const Context &ctx);
int RunInfo(const Context &ctx);
int RunParams(const Context &ctx);
int RunGrab(const Context &ctx);
int RunStream(const Context &ctx);
int RunAutoExpose(const Context &ctx);
int RunWhiteBalance(const Context &ctx);
int RunView(const Context &ctx);

}  // namespace orlocam
