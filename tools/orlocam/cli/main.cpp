// main.cpp: orlocam's entry point: parse the command line, load the module and
// the vendor library, run one verb, print the trace, release the driver.
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "module_api.h"
#include "names.h"
#include "options.h"
#include "os_console.h"
#include "os_files.h"
#include "report.h"
#include "vendor_link.h"
#include "verbs.h"

namespace orlocam {
using namespace orlo::host;
namespace {

// orlocam's own version first, so that it shows even without a module.
int PrintVersion(const Options &options) {
  std::printf("orlocam %s\n", kToolVersion);
  ModuleApi api;
  std::string error;
  if (!LoadModule(options.modulePath, api, error)) {
    std::printf("module: not loaded: %s\n", error.c_str());
    return kExitOk;
  }
  uint16_t major = 0, minor = 0, build = 0;
  if (api.LibVersion == nullptr) {
    std::printf("module %s: no Orlo_LibVersion\n", api.path.c_str());
    return kExitOk;
  }
  Orlo_Result r = api.LibVersion(&major, &minor, &build);
  if (r != Orlo_Success) {
    std::fprintf(stderr, "orlocam: Orlo_LibVersion failed: %s\n", ResultName(r).c_str());
    return kExitFailed;
  }
  std::printf("module %s %u.%u.%u\n", api.path.c_str(), static_cast<unsigned>(major), static_cast<unsigned>(minor),
              static_cast<unsigned>(build));
  return kExitOk;
}

// Runs the verb with the module and the vendor library loaded; the trace, when
// asked, covers only the verb's own calls.
int RunLoaded(const Verb &verb, const Options &options) {
  ModuleApi api;
  std::string error;
  Step("loading the module %s", options.modulePath.empty() ? "beside orlocam" : options.modulePath.c_str());
  if (!LoadModule(options.modulePath, api, error)) {
    std::fprintf(stderr, "orlocam: %s\n", error.c_str());
    return kExitMissing;
  }
  Step("loaded the module %s", api.path.c_str());
  VendorLink vendor;
  // Any export locates the module's folder, where the vendor library lies beside it.
  const void *inModule = api.ListCameras != nullptr ? reinterpret_cast<const void *>(api.ListCameras)
                                                    : reinterpret_cast<const void *>(api.LibVersion);
  if (!LoadVendor(inModule, vendor, error)) {
    std::fprintf(stderr, "orlocam: %s\n", error.c_str());
    return kExitMissing;
  }
  Step("found the vendor library %s%s", vendor.path.c_str(), vendor.logCount ? " (the simulated cameras)" : "");
  if (options.trace) StartTrace(vendor);
  Context ctx{api, options, &vendor};
  int rc = verb.run(ctx);
  // Releasing the table ends the module's work before the trace is read.
  if (api.ReleaseDriver != nullptr) api.ReleaseDriver();
  if (options.trace) PrintTrace(vendor, TextOut());
  return rc;
}

int Main(int argc, char **argv) {
  UseUtf8Console();
  // Output beyond a file-size limit fails as a write (reported, the partial
  // file removed) rather than ending orlocam by SIGXFSZ.
  IgnoreFileSizeSignal();
  Options options;
  std::string error;
  if (!ParseCommandLine(argc, argv, options, error)) {
    std::fprintf(stderr, "orlocam: %s\n", error.c_str());
    return kExitUsage;
  }
  SetVerbose(options.verbose);
  if (options.version && !options.help) return PrintVersion(options);
  if (options.verb.empty()) {
    if (options.help) {
      PrintUsage(stdout);
      return kExitOk;
    }
    std::fprintf(stderr, "orlocam: no verb given (see orlocam --help)\n");
    return kExitUsage;
  }
  const Verb *verb = FindVerb(options.verb);
  if (verb == nullptr) {
    std::fprintf(stderr, "orlocam: unknown verb '%s'%s (see orlocam --help)\n", options.verb.c_str(),
                 DidYouMeanVerb(options.verb).c_str());
    return kExitUsage;
  }
  if (options.help) {
    PrintVerbHelp(*verb, stdout);
    return kExitOk;
  }
  if (!CheckVerbArguments(*verb, options, error)) {
    std::fprintf(stderr, "orlocam: %s\n", error.c_str());
    return kExitUsage;
  }
  // The JSON document has standard output to itself.
  ReportTextToStderr(options.json);
  if (verb->run == RunInfo && NamesImageFile(options.positional[0])) return RunInfoFile(options);
  return RunLoaded(*verb, options);
}

}  // namespace
}  // namespace orlocam

int main(int argc, char **argv) {
  try {
    std::vector<std::string> words = orlo::host::Utf8Arguments(argc, argv);
    std::vector<char *> pointers;
    for (std::string &word : words) pointers.push_back(word.data());
    pointers.push_back(nullptr);
    return orlocam::Main(static_cast<int>(words.size()), pointers.data());
  } catch (const std::exception &e) {
    std::fprintf(stderr, "orlocam: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "orlocam: unexpected failure\n");
  }
  return orlocam::kExitFailed;
}
