// module_api.cpp: finding and loading the module and binding its exports by name.
#include "module_api.h"

#include <cstdio>

namespace orlo::host {

namespace {

template <typename Fn>
void Bind(LibraryHandle library, const char *name, Fn &field) {
  // The pointer type is deduced from the field, so nothing checks that the export found under this
  // name really has that signature.
  field = reinterpret_cast<Fn>(FindSymbol(library, name));
}

void BindAll(ModuleApi &api) {
// One entry of the list gives both the field and the symbol: GetParam is looked up as
// "Orlo_GetParam". StopStreaming has another prefix and is therefore bound on its own.
#define ORLOCAM_BIND(name) Bind(api.library, "Orlo_" #name, api.name);
  ORLO_HOST_MODULE_EXPORTS(ORLOCAM_BIND)
#undef ORLOCAM_BIND
  Bind(api.library, "OrloExt_StopStreaming", api.StopStreaming);
}

}  // namespace

bool LoadModule(const std::string &explicitPath, ModuleApi &api, std::string &error) {
  std::string reason;
  // An explicit path is tried alone; when it fails, there is no search for another copy.
  if (!explicitPath.empty()) {
    api.path = explicitPath;
    api.library = OpenLibrary(api.path, reason);
    if (api.library == nullptr) {
      error = "cannot load the module " + api.path + " (" + reason + "), given with --module";
      return false;
    }
  } else {
    // The copy beside orlocam wins over whatever the library search would
    // find; when neither loads, the message names both places.
    std::string folder = ExecutableFolder();
    std::string beside = folder.empty() ? ModuleFileName() : JoinPath(folder, ModuleFileName());
    api.path = beside;
    api.library = OpenLibrary(api.path, reason);
    std::string searched;
    // With no folder known, beside is already the plain file name, so a second attempt would only
    // repeat the first.
    if (api.library == nullptr && !folder.empty()) {
      api.library = OpenLibrary(ModuleFileName(), searched);
      if (api.library != nullptr) api.path = ModuleFileName();
    }
    if (api.library == nullptr) {
      error = "cannot load the module " + beside + " (" + reason + "); searched beside orlocam and " +
              LibrarySearchText() + (searched.empty() ? "" : " (" + searched + ")") +
              ". Give its path with --module PATH, put " + ModuleFileName() + " beside orlocam, or " +
              LibrarySearchHint();
      return false;
    }
  }
  // Exports that were not found do not fail the load, so callers must test a field, for instance
  // with ORLO_HAS, before they call through it.
  BindAll(api);
  return true;
}

bool Has(const void *fn, const char *name) {
  if (fn != nullptr) return true;
  std::fprintf(stderr, "orlocam: the module has no %s\n", name);
  return false;
}

}  // namespace orlo::host
