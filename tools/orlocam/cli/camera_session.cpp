// camera_session.cpp: opening a camera and working on its settings blob.
#include "camera_session.h"

#include <cstdio>
#include <vector>

#include "names.h"
#include "options.h"
#include "os_loader.h"
#include "param_facts.h"
#include "report.h"
#include "suggest.h"
#include "whole_region.h"

namespace orlocam {
using namespace orlo::host;

// Does nothing while handle is 0, which is the state before OpenSession succeeds and after an
// earlier Close, so the destructor may follow an early close.
void CameraSession::Close() {
  if (handle == 0 || api == nullptr || api->CloseCamera == nullptr) return;
  Step("closing camera %u", static_cast<unsigned>(number));
  Orlo_Result r = api->CloseCamera(handle);
  if (r != Orlo_Success)
    std::fprintf(stderr, "orlocam: closing camera %u: %s\n", static_cast<unsigned>(number), ResultName(r).c_str());
  // Forgotten whether or not the close succeeded: a failure is reported once and not retried by
  // the destructor.
  handle = 0;
}

// Accepts "3" as a list number and "serial:1234" as a serial. error is written only on failure,
// but choice may be partly filled by then.
bool ParseCameraArg(const std::string &text, CameraChoice &choice, std::string &error) {
  // The lowered copy serves only to match the prefix, so "SERIAL:1234" works too; the digits are
  // cut from the original text after the prefix's 7 characters.
  const std::string lower = Lower(text);
  choice.bySerial = lower.rfind("serial:", 0) == 0;
  const std::string number = choice.bySerial ? text.substr(7) : text;
  // Zero is refused as a list number, since those start at 1, but passes as a serial.
  // ResolveChoice relies on this and checks only the upper end.
  if (ParseU32(number, choice.value) && (choice.bySerial || choice.value != 0)) return true;
  error = "CAM must be a camera number from 1 on or serial:N (see orlocam list), not '" + text + "'";
  return false;
}

// Needs ListCameras to be present; OpenSession checks that before calling. The contents of list
// are meaningful only when this returns true.
bool ListAllCameras(const ModuleApi &api, std::vector<Orlo_CameraListEntry> &list) {
  list.assign(16, Orlo_CameraListEntry{});
  uint32_t count = static_cast<uint32_t>(list.size());
  Step("listing the cameras (Orlo_ListCameras)");
  Orlo_Result r = api.ListCameras(list.data(), &count);
  // A count above the slots offered means the list was cut short. With 20 cameras the first call
  // offers 16 slots and reports 20, so the second call offers 20.
  if (r == Orlo_Success && count > list.size()) {
    list.assign(count, Orlo_CameraListEntry{});
    r = api.ListCameras(list.data(), &count);
  }
  if (r != Orlo_Success) {
    std::fprintf(stderr, "orlocam: Orlo_ListCameras failed: %s\n", ResultName(r).c_str());
    // A failed list without a camera: the module found no vendor library.
    if (r == Orlo_ErrEnumerationFailed && count == 0)
      std::fprintf(stderr, "orlocam: the module cannot load the vendor library %s\n", VendorFileName());
    return false;
  }
  // The second call may report a different count if cameras came or went in between. Taking the
  // smaller figure drops unused slots and never adds blank entries for cameras that were not
  // written.
  list.resize(count < list.size() ? count : list.size());
  return true;
}

namespace {

// The list number of the camera chosen; prints why and returns an ExitCode.
int ResolveChoice(const std::vector<Orlo_CameraListEntry> &list, const CameraChoice &choice, uint32_t &number) {
  // By number, the list only supplies the upper bound. The comma expression stores the number and
  // then returns kExitOk.
  if (!choice.bySerial) {
    if (choice.value <= list.size()) return number = choice.value, kExitOk;
    std::fprintf(stderr, "orlocam: there is no camera %u (%u attached)\n", static_cast<unsigned>(choice.value),
                 static_cast<unsigned>(list.size()));
    return kExitFailed;
  }
  // Serials are collected while searching, so that a miss can tell the user which ones are
  // attached.
  std::string serials;
  for (const Orlo_CameraListEntry &e : list) {
    if (e.serialNumber == choice.value) return number = e.cameraNumber, kExitOk;
    serials += (serials.empty() ? "" : ", ") + std::to_string(e.serialNumber);
  }
  std::fprintf(stderr, "orlocam: no camera has serial %u (attached: %s)\n", static_cast<unsigned>(choice.value),
               serials.empty() ? "none" : serials.c_str());
  return kExitFailed;
}

}  // namespace

// Keeps a pointer to api, which must outlive the session because the destructor closes through it.
// The handle is stored last, so a failure on the way leaves a session whose Close does nothing.
int OpenSession(const ModuleApi &api, const std::string &cameraArg, CameraSession &session) {
  session.api = &api;
  CameraChoice choice;
  std::string error;
  if (!ParseCameraArg(cameraArg, choice, error)) {
    std::fprintf(stderr, "orlocam: %s\n", error.c_str());
    return kExitUsage;
  }
  // CloseCamera is required up front, before a camera is opened that would need it.
  if (!ORLO_HAS(api, ListCameras) || !ORLO_HAS(api, OpenCamera) || !ORLO_HAS(api, CloseCamera)) return kExitMissing;
  std::vector<Orlo_CameraListEntry> list;
  if (!ListAllCameras(api, list)) return kExitFailed;
  if (int rc = ResolveChoice(list, choice, session.number); rc != kExitOk) return rc;
  // Numbers count from 1 and entries from 0, so camera 3 is list[2]. For a camera found by serial
  // this expects its cameraNumber to match its place in the list.
  session.serial = list[session.number - 1].serialNumber;
  Step("opening camera %u, serial %u (Orlo_OpenCamera)", static_cast<unsigned>(session.number),
       static_cast<unsigned>(session.serial));
  Orlo_Handle handle = 0;
  Orlo_Result r = api.OpenCamera(session.number, &handle);
  // Handle 0 is the session's mark for "not open", so a success that returns it is treated as a
  // failure.
  if (r != Orlo_Success || handle == 0) {
    std::fprintf(stderr, "orlocam: cannot open camera %u: %s\n", static_cast<unsigned>(session.number),
                 ResultName(r).c_str());
    return kExitFailed;
  }
  session.handle = handle;
  uint32_t colour = 0;
  // A camera that does not answer about colour still opens; session.colour then keeps its previous
  // value.
  if (api.GetInfo != nullptr && api.GetInfo(handle, InfoIsColour, &colour) == Orlo_Success) session.colour = colour;
  return kExitOk;
}

// Overwrites the whole blob, so changes made by SetParam and not yet sent are lost.
int ReadSettings(CameraSession &session) {
  const ModuleApi &api = *session.api;
  if (!ORLO_HAS(api, ReadSettingsFromCam)) return kExitMissing;
  Step("reading the settings of camera %u (Orlo_ReadSettingsFromCam)", static_cast<unsigned>(session.number));
  Orlo_Result r = api.ReadSettingsFromCam(session.handle, &session.settings);
  if (r != Orlo_Success) {
    std::fprintf(stderr, "orlocam: cannot read the settings of camera %u: %s\n", static_cast<unsigned>(session.number),
                 ResultName(r).c_str());
    return kExitFailed;
  }
  return kExitOk;
}

namespace {

// Rows of other families are passed over even when their number matches. The result points into
// kParamNames, or is null for a number with no plain row.
const ParamName *PlainRow(uint32_t number) {
  for (size_t i = 0; i < kParamNameCount; ++i)
    if (kParamNames[i].family == ParamFamily::Plain && kParamNames[i].number == number) return &kParamNames[i];
  return nullptr;
}

// The answers about the parameter, when orlocam knows it and the module can
// give them; warnings and reports are shown only then.
bool Facts(CameraSession &session, uint32_t param, ParamFacts &facts) {
  // The functions are tested directly, not demanded: without them SetParam still works, just
  // without warnings. facts is left alone when this returns false.
  const ParamName *row = PlainRow(param);
  const ModuleApi &api = *session.api;
  if (row == nullptr || api.GetParamMin == nullptr || api.GetParamMax == nullptr || api.IsSparseTable == nullptr ||
      api.GetParamSparseTable == nullptr || api.IsRangeTable == nullptr || api.IsParamSupported == nullptr)
    return false;
  facts = ReadFacts(api, session.handle, &session.settings, *row);
  return true;
}

// Every plain parameter's value in the blob, to see what a setter changed
// besides the parameter asked (binning realigns the region, an offset
// shrinks the width, capture mode 2 forces the output format).
std::vector<uint32_t> PlainValues(const CameraSession &session) {
  // One value is pushed for each row of kParamNames, 0 for rows that are not plain, so that index
  // i means the same row in every snapshot. ReportSideEffects depends on this.
  std::vector<uint32_t> values;
  // GetParam takes a pointer to a modifiable blob while the session is const here, hence the copy.
  Orlo_Settings blob = session.settings;
  for (size_t i = 0; i < kParamNameCount; ++i) {
    uint32_t value = 0;
    if (kParamNames[i].family == ParamFamily::Plain) session.api->GetParam(&blob, kParamNames[i].number, &value);
    values.push_back(value);
  }
  return values;
}

// The label is left off for formats and triggers and where the unit has none; otherwise it follows
// the value after a space.
std::string WithUnitLabel(ParamUnit unit, uint32_t value) {
  const char *label = UnitLabel(unit);
  const bool named = unit == ParamUnit::Format || unit == ParamUnit::Trigger || label[0] == 0;
  return ShowValue(unit, value) + (named ? "" : std::string(" ") + label);
}

// The three binning parameters read the same fields: one is no news of another.
bool SameFields(uint32_t a, uint32_t b) {
  auto binning = [](uint32_t n) { return n == ParamBinning || n == ParamBinningX || n == ParamBinningY; };
  return a == b || (binning(a) && binning(b));
}

// before and after must both come from PlainValues, since they are compared by index. The
// parameter asked for is skipped because SetParam reports it itself. A row going from 640 to 320
// is printed as "640 -> 320" with its unit.
void ReportSideEffects(const std::vector<uint32_t> &before, const std::vector<uint32_t> &after, uint32_t param,
                       const std::string &what) {
  for (size_t i = 0; i < kParamNameCount && i < before.size() && i < after.size(); ++i) {
    const ParamName &p = kParamNames[i];
    if (p.family != ParamFamily::Plain || SameFields(p.number, param) || before[i] == after[i]) continue;
    Say("%s: %s changed with it, %s -> %s\n", what.c_str(), p.name, WithUnitLabel(p.unit, before[i]).c_str(),
        WithUnitLabel(p.unit, after[i]).c_str());
  }
}

}  // namespace

// The order matters: facts, the old values and the region are read before the setter runs, and the
// comparisons come after it. Only the blob in the session changes; SendSettings passes it on.
int SetParam(CameraSession &session, uint32_t param, uint32_t value, const std::string &what) {
  const ModuleApi &api = *session.api;
  if (!ORLO_HAS(api, SetParam) || !ORLO_HAS(api, GetParam)) return kExitMissing;
  ParamFacts facts;
  const bool known = Facts(session, param, facts);
  // For a parameter without facts there are no warnings, and the module's own answer decides.
  const std::vector<std::string> warnings = known ? ValueWarnings(facts, value) : std::vector<std::string>{};
  // Without force, a single warning refuses the value before the blob is touched.
  if (!warnings.empty() && !session.force) {
    for (const std::string &warning : warnings)
      std::fprintf(stderr, "orlocam: %s: %s; refused (--force sets it anyway)\n", what.c_str(), warning.c_str());
    return kExitUsage;
  }
  // Warnings reach this loop only under force; they are still shown, and the set goes ahead.
  for (const std::string &warning : warnings)
    std::fprintf(stderr, "orlocam: warning: %s: %s; set anyway (--force)\n", what.c_str(), warning.c_str());
  Step("setting %s (Orlo_SetParam %u, %u)", what.c_str(), static_cast<unsigned>(param), static_cast<unsigned>(value));
  // Has to be taken before the setter, or there would be nothing to compare with.
  const std::vector<uint32_t> before = PlainValues(session);
  RegionShape region;
  // Binning realigns the region, so its shape is noted beforehand for RestoreWholeSensor to work
  // from. For other parameters haveRegion is false and no restoring is tried.
  const bool haveRegion = IsBinningParam(param) && ReadRegionShape(api, session.handle, &session.settings, region);
  Orlo_Result r = api.SetParam(&session.settings, param, value);
  if (r != Orlo_Success) {
    std::fprintf(stderr, "orlocam: %s refused: %s%s\n", what.c_str(), ResultName(r).c_str(),
                 r == Orlo_ErrNotSupported ? " (the parameter or value does not apply to this camera)" : "");
    return kExitFailed;
  }
  uint32_t stored = 0;
  Orlo_Result read = api.GetParam(&session.settings, param, &stored);
  ParamFacts after;
  // What the camera will use, which can differ from the module's stored
  // figure (the exposure) as much as from the value asked.
  if (known && Facts(session, param, after) && after.value >= 0) stored = static_cast<uint32_t>(after.value);
  // Silent when the value was taken as asked. If 100 was asked and 96 will be used, 96 is printed,
  // with its unit when the parameter is known.
  if ((read == Orlo_Success || read == Orlo_ErrNotSupported) && stored != value)
    Say("%s: the camera will use %s\n", what.c_str(),
        WithUnitLabel(known ? facts.param->unit : ParamUnit::Number, stored).c_str());
  std::string restored;
  // Restoring works on the blob again, so the side effects are read after it: the user sees the
  // final region, not the one the binning setter left for a moment.
  if (haveRegion && RestoreWholeSensor(api, session.handle, &session.settings, region, restored)) {
    ReportSideEffects(before, PlainValues(session), param, what);
    Say("%s: %s\n", what.c_str(), restored.c_str());
    return kExitOk;
  }
  ReportSideEffects(before, PlainValues(session), param, what);
  return kExitOk;
}

// Names come in table order; ApplySetting offers them to DidYouMean when a name is unknown.
std::vector<std::string> PlainParamNames() {
  std::vector<std::string> names;
  for (size_t i = 0; i < kParamNameCount; ++i)
    if (kParamNames[i].family == ParamFamily::Plain) names.push_back(kParamNames[i].name);
  return names;
}

// where tells the user in messages which input the setting came from, such as "--set". A bad name
// or value returns kExitUsage before the blob is touched.
int ApplySetting(CameraSession &session, const std::string &name, const std::string &text, const std::string &where) {
  const ParamName *param = FindPlainParam(name);
  if (param == nullptr) {
    std::fprintf(stderr, "orlocam: %s %s=%s: unknown parameter '%s'%s (see orlocam --help)\n", where.c_str(),
                 name.c_str(), text.c_str(), name.c_str(), DidYouMean(name, PlainParamNames()).c_str());
    return kExitUsage;
  }
  uint32_t value = 0;
  std::string error;
  // The parameter's unit decides how text is read, so the name has to be resolved first.
  if (!ReadValue(param->unit, text, value, error)) {
    const char *unit = UnitLabel(param->unit);
    std::fprintf(stderr, "orlocam: %s %s=%s: %s for %s%s%s\n", where.c_str(), name.c_str(), text.c_str(), error.c_str(),
                 param->name, unit[0] ? ", in " : "", unit);
    return kExitUsage;
  }
  // The message label uses the table's spelling of the name and the user's own text for the value.
  return SetParam(session, param->number, value, std::string(param->name) + "=" + text);
}

// Items take effect one after another on the same blob, so a later one sees what an earlier one
// changed. The first failure ends the run, with the earlier items still in the blob.
int ApplySets(CameraSession &session, const std::vector<std::string> &sets) {
  for (const std::string &item : sets) {
    // Splits at the first '=', so any further '=' belongs to the value: "a=b=c" gives "a" and
    // "b=c".
    const size_t eq = item.find('=');
    if (int rc = ApplySetting(session, item.substr(0, eq), item.substr(eq + 1), "--set"); rc != kExitOk) return rc;
  }
  return kExitOk;
}

// Sends the blob as it stands, so settings gathered by several SetParam calls go out together. A
// failure leaves the session open and its blob in place.
int SendSettings(CameraSession &session) {
  const ModuleApi &api = *session.api;
  if (!ORLO_HAS(api, SendSettingsToCam)) return kExitMissing;
  Step("sending the settings to camera %u (Orlo_SendSettingsToCam)", static_cast<unsigned>(session.number));
  Orlo_Result r = api.SendSettingsToCam(session.handle, &session.settings);
  if (r != Orlo_Success) {
    std::fprintf(stderr, "orlocam: sending the settings to camera %u failed: %s\n",
                 static_cast<unsigned>(session.number), ResultName(r).c_str());
    return kExitFailed;
  }
  return kExitOk;
}

// Unlike the colour query in OpenSession, a failure here is reported. value should be read only
// after true.
bool GetInfo(const CameraSession &session, uint32_t key, uint32_t &value) {
  const ModuleApi &api = *session.api;
  if (!ORLO_HAS(api, GetInfo)) return false;
  Orlo_Result r = api.GetInfo(session.handle, key, &value);
  if (r != Orlo_Success) {
    std::fprintf(stderr, "orlocam: information key %u: %s\n", static_cast<unsigned>(key), ResultName(r).c_str());
    return false;
  }
  return true;
}

}  // namespace orlocam
