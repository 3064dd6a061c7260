// module_api.h: the module's exports that orlocam uses, as one table of function
// pointers typed from orlo.h and resolved by name when the module is loaded.
#pragma once

#include <string>

#include "orlo.h"
#include "orlo_ext.h"
#include "os_loader.h"

namespace orlo::host {

// Every export orlocam calls, by its name without the Orlo_ prefix.
// clang-format off
#define ORLO_HOST_MODULE_EXPORTS(X) \
  X(LibVersion) \
  X(ReleaseDriver) \
  X(ListCameras) \
  X(OpenCamera) \
  X(CloseCamera) \
  X(GetInfo) \
  X(GetSerialString) \
  X(ReadSettingsFromCam) \
  X(GetParam) \
  X(GetParamS32) \
  X(GetParam64) \
  X(SetParam) \
  X(GetParamMin) \
  X(GetParamMax) \
  X(GetParamS32Min) \
  X(GetParamS32Max) \
  X(GetParam64Min) \
  X(GetParam64Max) \
  X(GetParamSparseTable) \
  X(IsSparseTable) \
  X(IsSparseTableS32) \
  X(IsSparseTable64) \
  X(IsRangeTable) \
  X(IsRangeTableS32) \
  X(IsRangeTable64) \
  X(IsParamSupported) \
  X(IsParamS32Supported) \
  X(IsParam64Supported) \
  X(SendSettingsToCam) \
  X(SetStreaming) \
  X(GrabFrame) \
  X(QueueFrame) \
  X(Trigger) \
  X(Abort) \
  X(AutoExpose) \
  X(WhiteBalance) \
  X(QueueSettings)
// clang-format on

// One field per export, named as the export without its prefix; null when the
// module lacks it.
struct ModuleApi {
#define ORLOCAM_API_FIELD(name) decltype(&Orlo_##name) name = nullptr;
  ORLO_HOST_MODULE_EXPORTS(ORLOCAM_API_FIELD)
#undef ORLOCAM_API_FIELD
  // OrloExt_StopStreaming; null in a module that predates it.
  decltype(&OrloExt_StopStreaming) StopStreaming = nullptr;
  LibraryHandle library = nullptr;
  std::string path;  // the file that was loaded
};

// Loads the module: the path given with --module, else <exe folder>/<module
// file> and then the plain file name. Resolves every export; returns false with
// a one-line reason naming the file when no module could be loaded.
bool LoadModule(const std::string &explicitPath, ModuleApi &api, std::string &error);

// Says "orlocam: the module has no Orlo_<name>" on stderr when fn is null.
bool Has(const void *fn, const char *name);
#define ORLO_HAS(api, name) ::orlo::host::Has(reinterpret_cast<const void *>((api).name), "Orlo_" #name)

}  // namespace orlo::host
