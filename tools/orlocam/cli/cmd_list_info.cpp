// cmd_list_info.cpp: the verbs list (with --watch) and info.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>
#include <vector>
#include "frame_metadata.h"

#include "camera_list.h"
#include "camera_session.h"
#include "commands.h"
#include "names.h"
#include "os_console.h"
#include "stream_stats.h"

namespace orlocam {
using namespace orlo::host;

namespace {

// How often --watch asks the module for the cameras.
constexpr std::chrono::seconds kWatchPeriod{1};

// Folds the result of one read into ok, which the caller starts as true. After a failure the &&
// skips the remaining module calls and their values stay 0, so a caller can read several keys and
// test ok once at the end.
uint32_t Info(const ModuleApi &api, Orlo_Handle handle, uint32_t key, bool &ok) {
  uint32_t value = 0;
  ok = ok && api.GetInfo(handle, key, &value) == Orlo_Success;
  return value;
}

// The dash keeps a camera whose size was not read from showing a number that looks like a
// measurement.
std::string SensorText(const CameraRow &row) {
  return row.described ? std::to_string(row.width) + "x" + std::to_string(row.height) : "-";
}

// The vendor's models are read once per call and shared by all rows; without a vendor the map is
// empty and no row gets a model from it.
std::vector<CameraRow> DescribeAll(const Context &ctx, const std::vector<Orlo_CameraListEntry> &list) {
  const std::map<uint32_t, uint32_t> models = ctx.vendor ? VendorModels(*ctx.vendor) : std::map<uint32_t, uint32_t>{};
  std::vector<CameraRow> rows;
  rows.reserve(list.size());
  for (const Orlo_CameraListEntry &e : list) rows.push_back(DescribeCamera(ctx.api, e, models));
  return rows;
}

// With no cameras only the count line appears, without a heading over nothing.
void PrintList(const std::vector<CameraRow> &rows) {
  Say("%s\n", Counted(rows.size(), "camera", "cameras").c_str());
  if (!rows.empty()) Say("  %s\n", CameraHeading().c_str());
  for (const CameraRow &row : rows) Say("  %s\n", CameraLine(row).c_str());
}

// Sleeps a watch period; false when an interrupt came meanwhile.
bool WaitAPeriod() {
  // The steady clock keeps the period right when the system time is changed, and the short sleeps
  // let Ctrl-C take effect within about 20 ms instead of a whole second.
  const auto due = std::chrono::steady_clock::now() + kWatchPeriod;
  while (std::chrono::steady_clock::now() < due) {
    if (InterruptSignal() != 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Asked once more because a signal may have come during the last sleep, after the loop's own
  // check.
  return InterruptSignal() == 0;
}

// The list is the baseline of the first comparison, taken by value because each round replaces it.
int Watch(const Context &ctx, std::vector<Orlo_CameraListEntry> list) {
  Say("watching for cameras arriving and leaving (Ctrl-C ends)\n");
  std::fflush(TextOut());
  while (WaitAPeriod()) {
    std::vector<Orlo_CameraListEntry> now;
    // A listing that fails ends the watch; it is not taken for an empty list, which would report
    // every camera as gone.
    if (!ListAllCameras(ctx.api, now)) return kExitFailed;
    const CameraChanges changes = CompareLists(list, now);
    // A camera that left can no longer be opened, so its line comes from the entry kept from the
    // previous round.
    for (const Orlo_CameraListEntry &e : changes.left)
      Say("left: serial %u (was camera %u)\n", static_cast<unsigned>(e.serialNumber),
          static_cast<unsigned>(e.cameraNumber));
    // DescribeAll reads the vendor's models on each call, so it is skipped in the usual round
    // where nothing arrived.
    if (!changes.arrived.empty()) {
      for (const CameraRow &row : DescribeAll(ctx, changes.arrived)) Say("arrived: %s\n", CameraLine(row).c_str());
    }
    // Flushed each round, so that a reader on a pipe sees a change when it happens and not when
    // the buffer fills.
    std::fflush(TextOut());
    // Without the new baseline the same arrival would be reported again every period.
    list = now;
  }
  Say("stopped by %s\n", InterruptName(InterruptSignal()));
  // The shell's convention for an end by signal: SIGINT is 2, which gives 130.
  return 128 + InterruptSignal();
}

}  // namespace

// Takes what it can from the list entry, then opens the camera briefly for the sensor facts. Each
// path that cannot read them leaves its reason in problem, so a row always comes back and one bad
// camera does not spoil the list.
CameraRow DescribeCamera(const ModuleApi &api, const Orlo_CameraListEntry &e,
                         const std::map<uint32_t, uint32_t> &models) {
  CameraRow row;
  row.number = e.cameraNumber, row.serial = e.serialNumber, row.type = e.cameraType, row.open = e.isOpen != 0;
  const auto model = models.find(e.serialNumber);
  if (model != models.end()) row.model = model->second;
  // A camera already open is not opened a second time; its row keeps the facts of the entry alone.
  if (row.open || api.OpenCamera == nullptr || api.CloseCamera == nullptr || api.GetInfo == nullptr) {
    row.problem = row.open ? "open" : "the module cannot open cameras";
    return row;
  }
  Step("opening camera %u for its sensor size and colour", static_cast<unsigned>(e.cameraNumber));
  Orlo_Handle handle = 0;
  const Orlo_Result r = api.OpenCamera(e.cameraNumber, &handle);
  // A zero handle counts as a failure even with a success result, and then there is nothing to
  // close.
  if (r != Orlo_Success || handle == 0) {
    row.problem = "cannot be opened: " + ResultName(r);
    return row;
  }
  bool ok = true;
  row.width = Info(api, handle, InfoMaxWidth, ok);
  row.height = Info(api, handle, InfoMaxHeight, ok);
  row.colour = Info(api, handle, InfoIsColour, ok) != 0;
  // True only when all three reads succeeded: a width without a height is not shown.
  row.described = ok;
  if (!ok) row.problem = "its information cannot be read";
  // Reached after failed reads too, so the handle opened above does not stay open.
  api.CloseCamera(handle);
  return row;
}

// The column widths must match those in CameraLine, or the headings no longer stand over their
// values.
std::string CameraHeading() {
  char text[128];
  std::snprintf(text, sizeof text, "%-6s %-10s %-6s %-5s %-11s %-11s %s", "number", "serial", "model", "type", "sensor",
                "colour", "open");
  return text;
}

std::string CameraLine(const CameraRow &row) {
  char text[256];
  const std::string model = row.model ? std::to_string(row.model) : "-";
  const char *colour = !row.described ? "-" : row.colour ? "colour" : "monochrome";
  std::snprintf(text, sizeof text, "%-6u %-10u %-6s %-5u %-11s %-11s %s", static_cast<unsigned>(row.number),
                static_cast<unsigned>(row.serial), model.c_str(), static_cast<unsigned>(row.type),
                SensorText(row).c_str(), colour, row.open ? "yes" : "no");
  std::string line = text;
  // Added outside the fixed buffer, so a long reason is not cut. For an open camera the last
  // column already says it.
  if (!row.problem.empty() && !row.open) line += " (" + row.problem + ")";
  return line;
}

// An unknown model becomes null, not 0. A row has either width, height and colour or a problem, so
// a reader can tell the two cases by the keys present.
Json CameraJson(const CameraRow &row) {
  Json j{{"number", row.number},
         {"serial", row.serial},
         {"model", row.model ? Json(row.model) : Json()},
         {"type", row.type},
         {"open", row.open}};
  if (row.described) {
    j["width"] = row.width;
    j["height"] = row.height;
    j["colour"] = row.colour;
  } else {
    j["problem"] = row.problem;
  }
  return j;
}

// Cameras are matched by serial number alone, so one that merely got another camera number is in
// neither result. Serials 11, 12 before and 12, 13 after give 13 as arrived and 11 as left.
CameraChanges CompareLists(const std::vector<Orlo_CameraListEntry> &before,
                           const std::vector<Orlo_CameraListEntry> &after) {
  auto holds = [](const std::vector<Orlo_CameraListEntry> &list, uint32_t serial) {
    for (const Orlo_CameraListEntry &e : list)
      if (e.serialNumber == serial) return true;
    return false;
  };
  CameraChanges changes;
  for (const Orlo_CameraListEntry &e : after)
    if (!holds(before, e.serialNumber)) changes.arrived.push_back(e);
  for (const Orlo_CameraListEntry &e : before)
    if (!holds(after, e.serialNumber)) changes.left.push_back(e);
  return changes;
}

int RunList(const Context &ctx) {
  const ModuleApi &api = ctx.api;
  if (!ORLO_HAS(api, ListCameras)) return kExitMissing;
  if (ctx.options.watch && ctx.options.json) {
    std::fprintf(stderr, "orlocam: list --watch reports as cameras come and go; it does not take --json\n");
    return kExitUsage;
  }
  // Set before the first listing, so that a Ctrl-C while cameras are being described is kept and
  // ends the watch at its first wait.
  if (ctx.options.watch) CatchInterrupts();
  std::vector<Orlo_CameraListEntry> list;
  if (!ListAllCameras(api, list)) return kExitFailed;
  const std::vector<CameraRow> rows = DescribeAll(ctx, list);
  if (ctx.options.json) {
    Json cameras = Json::array();
    for (const CameraRow &row : rows) cameras.push_back(CameraJson(row));
    PrintJson(Json{{"count", rows.size()}, {"cameras", cameras}});
    return kExitOk;
  }
  PrintList(rows);
  // Watch starts from the list just printed: a camera that arrived while the rows were being
  // described is reported in the first round.
  return ctx.options.watch ? Watch(ctx, list) : kExitOk;
}

namespace {

// The array starts zeroed and the module is told one byte less than its size, so the text stays
// terminated even when all 63 bytes are filled. The result goes out through r; trailing line ends
// are removed so that the quoted text stays on one line.
std::string SerialText(const CameraSession &session, Orlo_Result &r) {
  char text[64] = {};
  r = session.api->GetSerialString(session.handle, text, sizeof text - 1);
  std::string shown(text);
  while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r')) shown.pop_back();
  return shown;
}

}  // namespace

// A key that cannot be read costs only its own line: the loop goes on, and the exit code tells of
// the failure at the end.
int RunInfo(const Context &ctx) {
  CameraSession session;
  if (int rc = OpenSession(ctx.api, ctx.options.positional[0], session); rc != kExitOk) return rc;
  if (!ORLO_HAS(ctx.api, GetInfo)) return kExitMissing;
  if (!ctx.options.json)
    Say("camera %u (handle 0x%x)\n", static_cast<unsigned>(session.number), static_cast<unsigned>(session.handle));
  int rc = kExitOk;
  // info maps the ids of the readable keys to values, errors maps the others to result names, and
  // keys holds a row for each key in table order, with either a value or an error.
  Json info = Json::object(), errors = Json::object(), keys = Json::array();
  for (size_t i = 0; i < kInfoKeyCount; ++i) {
    const InfoKeyName &k = kInfoKeys[i];
    uint32_t value = 0;
    Orlo_Result r = ctx.api.GetInfo(session.handle, k.key, &value);
    Json row{{"key", k.key}, {"name", k.id}, {"words", k.words}};
    if (r == Orlo_Success) {
      info[k.id] = value;
      row["value"] = value;
      const std::string shown = k.key == InfoIsColour ? (value ? "yes" : "no") : std::to_string(value);
      if (!ctx.options.json) Say("  %-22s %s\n", k.words, shown.c_str());
    } else {
      errors[k.id] = ResultName(r);
      row["error"] = ResultName(r);
      if (!ctx.options.json) Say("  %-22s %s\n", k.words, ResultName(r).c_str());
      rc = kExitFailed;
    }
    keys.push_back(row);
  }
  Json doc{{"camera", session.number},
           {"serial", session.serial},
           {"handle", session.handle},
           {"info", info},
           {"keys", keys}};
  if (!errors.empty()) doc["errors"] = errors;
  if (ORLO_HAS(ctx.api, GetSerialString)) {
    Orlo_Result r = Orlo_Success;
    const std::string text = SerialText(session, r);
    doc["serial_text"] = r == Orlo_Success ? Json(text) : Json(ResultName(r));
    if (!ctx.options.json) {
      if (r == Orlo_Success)
        Say("  %-22s \"%s\"\n", "serial text", text.c_str());
      else
        Say("  %-22s %s\n", "serial text", ResultName(r).c_str());
    }
  }
  if (ctx.options.json) PrintJson(doc);
  return rc;
}

// The camera reading wins: an argument that ParseCameraArg accepts means a camera even when a file
// has that name.
bool NamesImageFile(const std::string &argument) {
  CameraChoice choice;
  std::string error;
  if (ParseCameraArg(argument, choice, error)) return false;
  std::ifstream file(argument, std::ios::binary);
  return file.good();
}

// Works from the file alone, with no module or camera. An image without metadata is a valid
// answer, not an error: an empty object with --json, a sentence otherwise.
int RunInfoFile(const Options &options) {
  const std::string &path = options.positional[0];
  Metadata pairs;
  std::string error;
  if (!ReadImageMetadata(path, pairs, error)) {
    std::fprintf(stderr, "orlocam: %s\n", error.c_str());
    return kExitFailed;
  }
  if (options.json) {
    Json doc = Json::object();
    for (const auto &[key, value] : pairs) doc[key] = value;
    PrintJson(Json{{"file", path}, {"metadata", doc}});
    return kExitOk;
  }
  if (pairs.empty()) {
    Say("%s keeps no capture facts\n", path.c_str());
    return kExitOk;
  }
  Say("%s\n", path.c_str());
  for (const auto &[key, value] : pairs) Say("  %-22s %s\n", (key + ":").c_str(), value.c_str());
  return kExitOk;
}

}  // namespace orlocam
