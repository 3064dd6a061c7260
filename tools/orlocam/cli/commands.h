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
// info FILE: the capture facts a PNG or TIFF that orlocam wrote keeps (its
// text chunks or tags); needs no module. True when FILE is no CAM but a file.
bool NamesImageFile(const std::string &argument);
int RunInfoFile(const Options &options);
int RunParams(const Context &ctx);
int RunGrab(const Context &ctx);
int RunStream(const Context &ctx);
int RunRecord(const Context &ctx);
int RunAutoExpose(const Context &ctx);
int RunWhiteBalance(const Context &ctx);
int RunView(const Context &ctx);

}  // namespace orlocam
