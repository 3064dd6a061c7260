// cmd_assist.cpp: the verbs autoexpose and whitebalance, and the --auto step
// of grab and stream: the module's one-shot image assistance over a region,
// with the values before and after in units a person reads.
#include <cstdio>
#include <string>
#include <vector>

#include "assist.h"
#include "capture_setup.h"
#include "commands.h"
#include "names.h"
#include "report.h"
#include "settings_file.h"

namespace orlocam {
using namespace orlo::host;

namespace {

using AssistFn = Orlo_Result(ORLO_CALL *)(Orlo_Settings *, uint32_t, uint32_t, uint32_t, uint32_t);

// A parameter as the assistance output shows it: the module's value divided
// by `scale`, with its unit.
struct ShownValue {
  uint32_t param;
  const char *label;
  double scale;
  const char *unit;
};

// The exposure parameter counts thousandths of the camera's exposure unit,
// which is a millisecond; the gains count thousandths of a factor. Both
// greens (43 and 44) are written through one parameter, which reads the first.
const std::vector<ShownValue> kExposureValues = {{ParamExposure, "exposure", 1000.0, " ms"}};
const std::vector<ShownValue> kGainValues = {
    {ParamWbGain41, "red", 1000.0, ""}, {ParamWbGain4344, "green", 1000.0, ""}, {ParamWbGain42, "blue", 1000.0, ""}};

struct Assist {
  AssistFn fn;
  const char *what;
  const char *exportName;
  const std::vector<ShownValue> &shown;
  bool colourOnly;
};

std::string Describe(const CameraSession &session, const std::vector<ShownValue> &shown) {
  Orlo_Settings blob = session.settings;
  std::string text;
  for (const ShownValue &v : shown) {
    uint32_t value = 0;
    const Orlo_Result r = session.api->GetParam(&blob, v.param, &value);
    char item[96];
    if (r == Orlo_Success) {
      std::snprintf(item, sizeof item, "%s %.3f%s", v.label, value / v.scale, v.unit);
    } else {
      std::snprintf(item, sizeof item, "%s %s", v.label, ResultName(r).c_str());
    }
    text += (text.empty() ? "" : ", ") + std::string(item);
  }
  return text;
}

// Says which export is missing: a module without image assistance is a
// module build, not a camera fault.
bool HasAssist(const Assist &assist) {
  if (assist.fn != nullptr) return true;
  std::fprintf(stderr, "orlocam: this module has no %s; %s is not available with it\n", assist.exportName, assist.what);
  return false;
}

// One helper on the session's settings: the values before and after. The
// module writes the result into the blob and the camera's current settings.
int RunOne(CameraSession &session, const Assist &assist, const Region &region, Orlo_Result *result = nullptr) {
  if (!HasAssist(assist)) return kExitMissing;
  const std::string before = Describe(session, assist.shown);
  Step("running %s (%s)", assist.what, assist.exportName);
  const Orlo_Result r = assist.fn(&session.settings, region.x, region.y, region.width, region.height);
  if (result != nullptr) *result = r;
  if (r == Orlo_ErrFrameFailed) {
    std::fprintf(stderr, "orlocam: %s on camera %u: %s\n", assist.what, static_cast<unsigned>(session.number),
                 kCouldNotMeasure);
    return kExitFailed;
  }
  if (r != Orlo_Success) {
    std::fprintf(stderr, "orlocam: %s on camera %u failed: %s\n", assist.what, static_cast<unsigned>(session.number),
                 ResultName(r).c_str());
    return kExitFailed;
  }
  Say("%s: %s -> %s\n", assist.what, before.c_str(), Describe(session, assist.shown).c_str());
  return kExitOk;
}

Assist AutoExposure(const ModuleApi &api) {
  return {api.AutoExpose, "auto-exposure", "Orlo_AutoExpose", kExposureValues, false};
}
Assist WhiteBalance(const ModuleApi &api) {
  return {api.WhiteBalance, "white balance", "Orlo_WhiteBalance", kGainValues, true};
}

// The verbs: open the camera, apply and send every --set (the module measures
// with the camera's current settings), run the helper and send its result.
int RunVerb(const Context &ctx, const Assist &assist) {
  const ModuleApi &api = ctx.api;
  if (!HasAssist(assist)) return kExitMissing;
  if (!ORLO_HAS(api, GetParam)) return kExitMissing;
  CameraSession session;
  if (int rc = OpenSession(api, ctx.options.positional[0], session); rc != kExitOk) return rc;
  session.force = ctx.options.force;
  // Gains where there are none would be result codes, not values.
  if (assist.colourOnly && !session.colour) {
    std::fprintf(stderr, "orlocam: camera %u is monochrome: it has no colour gains to balance\n",
                 static_cast<unsigned>(session.number));
    return kExitFailed;
  }
  if (int rc = CheckAssistRegion(session, ctx.options.region, ctx.options.force); rc != kExitOk) return rc;
  if (int rc = ReadSettings(session); rc != kExitOk) return rc;
  if (!ctx.options.sets.empty() || !ctx.options.load.empty()) {
    if (!ctx.options.load.empty()) {
      if (int rc = LoadSettingsFile(session, ctx.options.load); rc != kExitOk) return rc;
    }
    if (int rc = ApplySets(session, ctx.options.sets); rc != kExitOk) return rc;
    if (int rc = SendSettings(session); rc != kExitOk) return rc;
  }
  if (int rc = RunOne(session, assist, ctx.options.region); rc != kExitOk) return rc;
  if (int rc = SendSettings(session); rc != kExitOk) return rc;
  return ctx.options.save.empty() ? kExitOk : SaveCaptureSettings(session, ctx.options.save, ctx.options);
}

}  // namespace

const char *const kCouldNotMeasure =
    "the camera could not measure (Orlo_ErrFrameFailed); values it did read back are kept, the others are as they "
    "were";

int AutoAdjust(CameraSession &session, const Region &region) {
  if (int rc = AutoExposeOnce(session, region); rc != kExitOk) return rc;
  if (session.colour) {
    if (int rc = WhiteBalanceOnce(session, region); rc != kExitOk) return rc;
  }
  return SendSettings(session);
}

int AutoExposeOnce(CameraSession &session, const Region &region, Orlo_Result *result) {
  return RunOne(session, AutoExposure(*session.api), region, result);
}

int WhiteBalanceOnce(CameraSession &session, const Region &region, Orlo_Result *result) {
  return RunOne(session, WhiteBalance(*session.api), region, result);
}

int RunAutoExpose(const Context &ctx) { return RunVerb(ctx, AutoExposure(ctx.api)); }

int RunWhiteBalance(const Context &ctx) { return RunVerb(ctx, WhiteBalance(ctx.api)); }

}  // namespace orlocam
