// view_api.cpp: the API's checks and answers. Values go through the same
// readers as --set (names.h ReadValue) and the same limit checks
// (param_facts.h ValueWarnings), on a copy of the settings that is sent only
// when every value passed.
#include "view_api.h"

#include <cmath>
#include <cstdio>

#include "assist.h"
#include "names.h"
#include "param_facts.h"
#include "settings_file.h"
#include "suggest.h"
#include "whole_region.h"

namespace orlocam {
using namespace orlo::host;

namespace {

// The body as a JSON object; false with the reply for anything else.
bool ParseObject(const std::string &body, bool emptyAllowed, Json &object, ApiReply &reply) {
  // A body of nothing but white space counts as empty. AssistReply allows that, as its region is
  // optional; SetReply and PauseReply do not.
  if (body.find_first_not_of(" \t\r\n") == std::string::npos) {
    object = Json::object();
    if (emptyAllowed) return true;
    reply = JsonError(400, "the request needs a JSON object");
    return false;
  }
  // The parser's own message may quote the body (bytes that are not UTF-8
  // among them): the answer says only what is wrong. A number beyond a
  // double's range fails the parse too.
  object = Json::parse(body, nullptr, false);
  // With exceptions switched off, a failed parse returns a discarded value instead of throwing, so
  // this test has to come before the value is used.
  if (object.is_discarded()) {
    reply = JsonError(400, "malformed JSON: the body must be one JSON object in UTF-8");
    return false;
  }

  if (object.is_object()) return true;
  reply = JsonError(400, "the request must be a JSON object");
  return false;
}

// A JSON value as the text --set would take: numbers as written, names as
// they are, true and false for 0/1 flags.
bool ValueText(const Json &value, ParamUnit unit, std::string &text) {
  // A string goes on unchanged, so "1.5" and 1.5 reach ReadValue as the same text. null, arrays
  // and objects fall through to false, as do booleans for a parameter that is no flag.
  if (value.is_string()) return text = value.get<std::string>(), true;
  if (value.is_number_integer() || value.is_number_unsigned()) return text = value.dump(), true;
  if (value.is_number_float()) {
    const double v = value.get<double>();
    if (!std::isfinite(v)) return false;
    // Three decimals are what a factor holds; more are refused by the reader.
    char buffer[64];
    // Fixed notation avoids an exponent, and the zeros it adds are stripped: 1.5 prints as
    // "1.500000" and becomes "1.5"; 2.0 becomes "2." and then "2".
    std::snprintf(buffer, sizeof buffer, "%.6f", v);
    text = buffer;
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
    return true;
  }
  if (value.is_boolean() && unit == ParamUnit::Flag) return text = value.get<bool>() ? "1" : "0", true;
  return false;
}

// A limit that could not be read becomes JSON null, which a client can tell from a real limit of
// 0.
Json LimitJson(Orlo_Result r, int64_t value) { return r == Orlo_Success ? Json(value) : Json(); }

const char *Kind(const ParamFacts &f) {
  // The order decides: a parameter with listed values is a "list" even if it is also a flag or has
  // limits. "range" needs both limits read and room between them, so min 5 and max 5 gives
  // "fixed".
  if (!f.listed.empty()) return "list";
  if (f.param->unit == ParamUnit::Flag) return "flag";
  if (f.minResult == Orlo_Success && f.maxResult == Orlo_Success && f.min < f.max) return "range";
  return "fixed";
}

// ParamJson reports this same test and ApplyOne enforces it, so what the parameter list calls
// writable and what a set request accepts stay in step.
bool Writable(const ParamFacts &f) {
  return f.param->saved && f.supported == Orlo_Success && f.valueResult == Orlo_Success;
}

Json ParamJson(const ParamFacts &f) {
  // Stays null, rather than an empty array, for a parameter without listed values.
  Json values = Json();
  if (!f.listed.empty()) {
    values = Json::array();
    for (uint32_t v : f.listed) values.push_back({{"value", v}, {"shown", ShowFactValue(f, v)}});
  }
  // "value", "min" and "max" are raw integers and "scale" is their divisor: a factor with the raw
  // value 1500 and scale 1000 stands for 1.5. A set request, in contrast, takes the unscaled 1.5.
  return Json{{"name", f.param->name},
              {"number", f.param->number},
              {"unit", UnitLabel(f.param->unit)},
              {"scale", f.param->unit == ParamUnit::Millionths                                           ? 1000000
                        : f.param->unit == ParamUnit::Factor || f.param->unit == ParamUnit::Microseconds ? 1000
                                                                                                         : 1},
              {"value", f.value},
              {"shown", ShowFactValue(f, f.value)},
              {"min", LimitJson(f.minResult, f.min)},
              {"max", LimitJson(f.maxResult, f.max)},
              {"values", values},
              {"kind", Kind(f)},
              {"writable", Writable(f)}};
}

// The camera's current settings as the module reads them back.
bool CameraSettings(CameraSession &session, Orlo_Settings &blob) {
  return session.api->ReadSettingsFromCam(session.handle, &blob) == Orlo_Success;
}

uint32_t Info(CameraSession &session, uint32_t key) {
  // The result of GetInfo is not looked at, so value starts at 0 to be defined even if the call
  // writes nothing.
  uint32_t value = 0;
  session.api->GetInfo(session.handle, key, &value);
  return value;
}

// One "name": value of a set request, checked against the working copy and
// written into it; false with the reply that refuses it.
bool ApplyOne(CameraSession &session, Orlo_Settings &work, const std::string &name, const Json &value, Json &applied,
              ApiReply &reply) {
  const ParamName *param = FindPlainParam(name);
  if (param == nullptr) {
    reply = JsonError(404, "unknown parameter '" + name + "'" + DidYouMean(name, PlainParamNames()));
    reply.body["parameter"] = name;
    return false;
  }
  const ModuleApi &api = *session.api;
  // The facts are read against the working copy, not the camera, so the limits take account of the
  // parameters this request has already set. The outcome can therefore depend on the order in
  // which SetReply walks the names.
  const ParamFacts facts = ReadFacts(api, session.handle, &work, *param);
  if (!Writable(facts)) {
    reply = JsonError(403, std::string(param->name) + (param->saved ? " is not supported by this camera"
                                                                    : " cannot be set: it follows from others"));
    reply.body["parameter"] = param->name;
    return false;
  }
  std::string text, error;
  uint32_t raw = 0;
  const char *unit = UnitLabel(param->unit);
  // ReadValue runs only when ValueText produced a text. If ValueText fails, error is still empty,
  // and the reply then says "a value of the wrong kind".
  if (!ValueText(value, param->unit, text) || !ReadValue(param->unit, text, raw, error)) {
    reply = JsonError(400, std::string(param->name) + ": " + (error.empty() ? "a value of the wrong kind" : error) +
                               (unit[0] ? std::string(" (in ") + unit + ")" : ""));
    reply.body["parameter"] = param->name;
    return false;
  }
  // What are warnings elsewhere refuse the value here. The reply quotes the first one and adds the
  // raw limits, null where unknown, so that a client can show the allowed range.
  const std::vector<std::string> warnings = ValueWarnings(facts, raw);
  if (!warnings.empty()) {
    reply = JsonError(422, std::string(param->name) + ": " + warnings.front());
    reply.body["parameter"] = param->name;
    reply.body["min"] = LimitJson(facts.minResult, facts.min);
    reply.body["max"] = LimitJson(facts.maxResult, facts.max);
    return false;
  }
  RegionShape region;
  // The region's shape has to be read before SetParam writes the new binning into the working
  // copy. Parameters other than binning skip this, and RestoreWholeSensor then is not called for
  // them.
  const bool haveRegion = IsBinningParam(param->number) && ReadRegionShape(api, session.handle, &work, region);
  const Orlo_Result r = api.SetParam(&work, param->number, raw);
  std::string restored;
  if (r == Orlo_Success && haveRegion && RestoreWholeSensor(api, session.handle, &work, region, restored))
    applied["region"] = restored;
  if (r != Orlo_Success) {
    reply = JsonError(422, std::string(param->name) + ": the module refused " + text + ": " + ResultName(r));
    reply.body["parameter"] = param->name;
    return false;
  }
  // Reads back what the working copy now holds, so the answer shows the stored value even where it
  // differs from the one sent; raw stands in if GetParam writes nothing.
  uint32_t stored = raw;
  api.GetParam(&work, param->number, &stored);
  applied[param->name] = ShowValue(param->unit, stored);
  return true;
}

// "x", "y", "width", "height" in sensor pixels, inside the sensor.
bool ReadRegion(CameraSession &session, const Json &object, Region &region, ApiReply &reply) {
  // Without a region the caller's default stays untouched and the request goes on.
  if (!object.contains("region")) return true;
  const Json &r = object["region"];
  uint32_t *fields[] = {&region.x, &region.y, &region.width, &region.height};
  const char *names[] = {"x", "y", "width", "height"};
  for (int i = 0; i < 4; ++i) {
    // The tests build on each other: the value must be an object before contains makes sense, and
    // the key must exist before the const operator[] may read it. The cap of 0xFFFF also keeps the
    // sums below from wrapping: 65535 + 65535 is 131070, well within 32 bits.
    if (!r.is_object() || !r.contains(names[i]) || !r[names[i]].is_number_integer() || r[names[i]].get<int64_t>() < 0 ||
        r[names[i]].get<int64_t>() > 0xFFFF) {
      reply = JsonError(400, "region needs x, y, width and height as whole numbers of sensor pixels");
      return false;
    }
    *fields[i] = r[names[i]].get<uint32_t>();
  }
  const uint32_t width = Info(session, InfoMaxWidth), height = Info(session, InfoMaxHeight);
  // Touching the edge is allowed: on a sensor 1920 wide, x 1000 with width 920 ends at 1920 and
  // passes, while width 921 is refused.
  if (region.x + region.width > width || region.y + region.height > height) {
    reply = JsonError(422, "the region " + std::to_string(region.x) + "," + std::to_string(region.y) + "," +
                               std::to_string(region.width) + "," + std::to_string(region.height) +
                               " lies outside the sensor of " + std::to_string(width) + "x" + std::to_string(height));
    return false;
  }
  return true;
}

}  // namespace

ApiReply CameraReply(ViewCamera &camera) {
  CameraSession &s = camera.Session();
  Orlo_Settings blob = s.settings;
  // These values stand if a GetParam call below writes nothing; binning then reads as 1x1.
  uint32_t convert = 0, format = 0, binX = 1, binY = 1;
  s.api->GetParam(&blob, ParamConvert, &convert);
  // The convert switch chooses which parameter describes the picture: the output format when
  // conversion is on, the camera's own format when it is off. It therefore has to be read first.
  s.api->GetParam(&blob, convert ? ParamOutputFormat : ParamCameraFormat, &format);
  s.api->GetParam(&blob, ParamBinningX, &binX);
  s.api->GetParam(&blob, ParamBinningY, &binY);
  // Null until a frame has arrived; until then the bit depth comes from GetInfo and the Bayer
  // pattern is given as "none".
  const Orlo_Frame *last = camera.LastFrame();
  return JsonReply(Json{{"camera", s.number},
                        {"serial", s.serial},
                        {"name", camera.Config().cameraName},
                        {"colour", s.colour},
                        {"sensor", {{"width", Info(s, InfoMaxWidth)}, {"height", Info(s, InfoMaxHeight)}}},
                        {"image",
                         {{"width", Info(s, InfoImageWidth)},
                          {"height", Info(s, InfoImageHeight)},
                          {"format", FormatName(format)},
                          {"bits", last != nullptr ? last->bits : Info(s, InfoBitDepth)},
                          {"bayer", last != nullptr ? BayerName(last->bayerPattern) : "none"}}},
                        {"binning", {{"x", binX}, {"y", binY}}},
                        {"trigger", camera.SoftTrigger() ? "software" : "free-run"},
                        {"paused", camera.Paused()},
                        {"preview", {{"step", camera.Config().previewStep}, {"quality", camera.Config().quality}}}});
}

ApiReply ParamsReply(ViewCamera &camera) {
  CameraSession &s = camera.Session();
  Orlo_Settings blob{};
  // Reads the settings back through the module instead of using the session's copy, which
  // CameraReply and SetReply start from. If that fails the whole list is refused with 502.
  if (!CameraSettings(s, blob)) return JsonError(502, "the camera's settings cannot be read");
  Json params = Json::array();
  for (size_t i = 0; i < kParamNameCount; ++i)
    if (kParamNames[i].family == ParamFamily::Plain)
      params.push_back(ParamJson(ReadFacts(*s.api, s.handle, &blob, kParamNames[i])));
  return JsonReply(Json{{"parameters", params}});
}

ApiReply SetReply(ViewCamera &camera, const std::string &body) {
  ApiReply reply;
  Json object;
  if (!ParseObject(body, false, object, reply)) return reply;
  if (object.empty()) return JsonError(400, "the request names no parameter");
  CameraSession &s = camera.Session();
  // ApplyOne changes only this copy. If the third of four values is refused, the return below
  // drops the two already written and nothing has been sent to the camera.
  Orlo_Settings work = s.settings;
  Json applied = Json::object();
  for (const auto &[name, value] : object.items())
    if (!ApplyOne(s, work, name, value, applied, reply)) return reply;
  const Orlo_Result r = camera.SendChanged(work);
  if (r != Orlo_Success) return JsonError(502, "the camera did not take the settings: " + ResultName(r));
  // Reached only once the camera has taken the settings; a refused request does not count as a
  // change.
  camera.NoteChange();
  return JsonReply(Json{{"ok", true}, {"applied", applied}});
}

ApiReply AssistReply(ViewCamera &camera, bool whiteBalance, const std::string &body) {
  ApiReply reply;
  Json object;
  if (!ParseObject(body, true, object, reply)) return reply;
  Region region;
  // Checked before anything is measured, so a bad region costs no camera time. An empty body
  // leaves the default region in place.
  if (!ReadRegion(camera.Session(), object, region, reply)) return reply;
  if (whiteBalance && !camera.Session().colour) return JsonError(409, "a monochrome camera has no white balance");
  // The module's function pointers are null where it lacks the call, so this has to be settled
  // before Measure runs the lambda. White balance on a monochrome camera has already been answered
  // with 409.
  if ((whiteBalance ? camera.Session().api->WhiteBalance : camera.Session().api->AutoExpose) == nullptr)
    return JsonError(501, whiteBalance ? "this module has no Orlo_WhiteBalance" : "this module has no Orlo_AutoExpose");
  std::string error;
  // Filled by the lambda with the module's own result. rc says only whether the step worked;
  // measured lets a failed frame be reported as kCouldNotMeasure below instead of with the text
  // Measure left in error.
  Orlo_Result measured = Orlo_Success;
  const int rc = camera.Measure(
      [&](CameraSession &s) {
        return whiteBalance ? WhiteBalanceOnce(s, region, &measured) : AutoExposeOnce(s, region, &measured);
      },
      error);
  // Called whether or not the measurement worked, unlike in SetReply, where a failure returns
  // first.
  camera.NoteChange();
  if (rc != kExitOk && measured == Orlo_ErrFrameFailed) error = kCouldNotMeasure;
  if (rc != kExitOk) return JsonError(502, (whiteBalance ? "white balance: " : "auto-exposure: ") + error);
  return JsonReply(
      Json{{"ok", true},
           {"region", {{"x", region.x}, {"y", region.y}, {"width", region.width}, {"height", region.height}}}});
}

ApiReply SnapshotReply(ViewCamera &camera) {
  const Orlo_Frame *frame = camera.LastFrame();
  if (frame == nullptr) return JsonError(409, "no frame has arrived yet");
  // The next free name, created exclusively: a file of an earlier session
  // (or one made meanwhile) is never replaced.
  OutputTarget target = camera.Config().snapshots;
  target.keepExisting = true;
  constexpr int kNamesTried = 10000;
  std::string path;
  // Each round takes a new number from the camera, so names found in use are not tried again by
  // the next snapshot. After 10000 taken names the request gives up instead of looping on.
  for (int attempt = 0;; ++attempt) {
    if (attempt == kNamesTried) return JsonError(500, "the snapshot could not be saved: no free name");
    const uint32_t number = camera.NextSnapshotNumber();
    path = FileNameOf(target, number);
    // A file that opens is already there, and the name is skipped without encoding the frame. A
    // file that appears after this test is caught by SaveFrame, which reports it through exists.
    if (FILE *there = std::fopen(path.c_str(), "rb")) {
      std::fclose(there);
      continue;
    }
    Json file;
    bool exists = false;
    if (SaveFrame(*frame, target, number, &file, &camera.Session(), &exists) == kExitOk) break;
    // Only a name that was taken leads to another round; any other failure, such as a full disk,
    // would fail again under the next number and ends the request.
    if (!exists) return JsonError(500, "the snapshot could not be saved");
  }
  ApiReply reply;
  std::string error;
  // The answer is the saved file read back, so the client receives the same bytes that are on
  // disk. This relies on SaveFrame writing to the name FileNameOf gave for the same target and
  // number.
  if (!ReadWholeFile(path, reply.bytes, error)) return JsonError(500, error);
  reply.contentType = "image/png";
  // Accepts both separators, so that only the last part reaches the client: "shots/a.png" and
  // "shots\a.png" both give "a.png".
  const size_t slash = path.find_last_of("/\\");
  reply.fileName = slash == std::string::npos ? path : path.substr(slash + 1);
  return reply;
}

ApiReply TriggerReply(ViewCamera &camera) {
  // Answered here, before Trigger is called, so that a free-running camera gets a plain reason
  // instead of a module result code.
  if (!camera.SoftTrigger()) return JsonError(409, "the camera is not in software-trigger mode");
  const Orlo_Result r = camera.Trigger();
  if (r != Orlo_Success) return JsonError(409, "Orlo_Trigger: " + ResultName(r));
  return JsonReply(Json{{"ok", true}});
}

ApiReply SettingsReply(ViewCamera &camera) {
  CameraSession &s = camera.Session();
  ApiReply reply;
  reply.bytes = FormatSettingsFile(s);
  reply.contentType = "text/plain; charset=utf-8";
  reply.fileName = "orlocam-settings-" + std::to_string(s.serial) + ".txt";
  return reply;
}

ApiReply PauseReply(ViewCamera &camera, const std::string &body) {
  ApiReply reply;
  Json object;
  if (!ParseObject(body, false, object, reply)) return reply;
  // contains has to come first: operator[] on a non-const object would insert a missing key as
  // null. Only a real boolean passes; 1 or "true" is refused.
  if (!object.contains("paused") || !object["paused"].is_boolean())
    return JsonError(400, "the request needs {\"paused\": true} or {\"paused\": false}");
  camera.SetPaused(object["paused"].get<bool>());
  // Reports the state the camera object now holds rather than echoing the request.
  return JsonReply(Json{{"ok", true}, {"paused", camera.Paused()}});
}

}  // namespace orlocam
