// cmd_assist.cpp: the verbs autoexpose and whitebalance: the module's one-shot
// image assistance over the whole region of interest.
#include <cstdio>
#include <initializer_list>

#include "camera_session.h"
#include "commands.h"
#include "names.h"

namespace orlocam {

namespace {

using AssistFn = Orlo_Result(ORLO_CALL *)(Orlo_Settings *, uint32_t, uint32_t, uint32_t, uint32_t);

void PrintParams(const CameraSession &session, const char *when, std::initializer_list<uint32_t> params) {
  Orlo_Settings blob = session.settings;
  std::printf("%s:", when);
  for (uint32_t param : params) {
    uint32_t value = 0;
    Orlo_Result r = session.api->GetParam(&blob, param, &value);
    if (r == Orlo_Success)
      std::printf(" %s=%u", PlainParamName(param).c_str(), static_cast<unsigned>(value));
    else
      std::printf(" %s=%s", PlainParamName(param).c_str(), ResultName(r).c_str());
  }
  std::printf("\n");
}

// Opens the camera, applies and sends every --set (the module measures with
// the camera's current settings), runs the assistance and shows the
// parameters it changed before and after. The module writes the result into
// the blob and into the camera's current settings, so nothing is sent after.
int RunAssist(const Context &ctx, AssistFn fn, const char *what, std::initializer_list<uint32_t> params) {
  const ModuleApi &api = ctx.api;
  if (!ORLOCAM_HAS(api, GetParam)) return kExitMissing;
  CameraSession session;
  if (int rc = OpenSession(api, ctx.options.positional[0], session); rc != kExitOk) return rc;
  if (int rc = ReadSettings(session); rc != kExitOk) return rc;
  if (!ctx.options.sets.empty()) {
    if (int rc = ApplySets(session, ctx.options.sets); rc != kExitOk) return rc;
    if (int rc = SendSettings(session); rc != kExitOk) return rc;
  }
  PrintParams(session, "before", params);
  Orlo_Result r = fn(&session.settings, 0, 0, 0, 0);
  if (r != Orlo_Success) {
    std::fprintf(stderr, "orlocam: %s on camera %u failed: %s\n", what, static_cast<unsigned>(session.number),
                 ResultName(r).c_str());
    return kExitFailed;
  }
  PrintParams(session, "after", params);
  return kExitOk;
}

// Says which export is missing: a module without image assistance is a
// module build, not a camera fault.
bool HasAssist(const void *fn, const char *exportName, const char *what) {
  if (fn != nullptr) return true;
  std::fprintf(stderr, "orlocam: this module has no %s; %s is not available with it\n", exportName, what);
  return false;
}

}  // namespace

int RunAutoExpose(const Context &ctx) {
  if (!HasAssist(reinterpret_cast<const void *>(ctx.api.AutoExpose), "Orlo_AutoExpose", "auto-exposure"))
    return kExitMissing;
  return RunAssist(ctx, ctx.api.AutoExpose, "auto-exposure", {ParamExposure});
}

int RunWhiteBalance(const Context &ctx) {
  if (!HasAssist(reinterpret_cast<const void *>(ctx.api.WhiteBalance), "Orlo_WhiteBalance", "white balance"))
    return kExitMissing;
  return RunAssist(ctx, ctx.api.WhiteBalance, "white balance", {ParamWbGain41, ParamWbGain4344, ParamWbGain42});
}

}  // namespace orlocam
