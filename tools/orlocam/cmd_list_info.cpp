// cmd_list_info.cpp: the verbs list and info.
#include <cstdio>
#include <vector>

#include "camera_session.h"
#include "commands.h"
#include "names.h"

namespace orlocam {

// The count passed to Orlo_ListCameras goes in as the room in the list and comes back as the
// number of cameras. With 20 cameras the first call offers 16 entries and gets 20 back, so the
// list grows to 20 and the call is repeated.
int RunList(const Context &ctx) {
  const ModuleApi &api = ctx.api;
  if (!ORLOCAM_HAS(api, ListCameras)) return kExitMissing;
  std::vector<Orlo_CameraListEntry> list(16);
  uint32_t count = static_cast<uint32_t>(list.size());
  Orlo_Result r = api.ListCameras(list.data(), &count);
  if (r == Orlo_Success && count > list.size()) {
    // More cameras than room: ask again with room for all of them.
    list.resize(count);
    r = api.ListCameras(list.data(), &count);
  }
  if (r != Orlo_Success) {
    std::fprintf(stderr, "orlocam: Orlo_ListCameras failed: %s\n", ResultName(r).c_str());
    return kExitFailed;
  }
  // The count may have grown again by the second call, so the loop is held to the entries the list
  // really has, while the heading still prints the reported count.
  uint32_t shown = count < list.size() ? count : static_cast<uint32_t>(list.size());
  std::printf("%u camera%s\n", static_cast<unsigned>(count), count == 1 ? "" : "s");
  if (shown > 0) std::printf("  %-6s %-6s %-12s %s\n", "number", "type", "serial", "open");
  for (uint32_t i = 0; i < shown; ++i) {
    const Orlo_CameraListEntry &e = list[i];
    std::printf("  %-6u %-6u %-12u %s\n", static_cast<unsigned>(e.cameraNumber), static_cast<unsigned>(e.cameraType),
                static_cast<unsigned>(e.serialNumber), e.isOpen ? "yes" : "no");
  }
  return kExitOk;
}

static void PrintSerialText(const CameraSession &session) {
  const ModuleApi &api = *session.api;
  if (!ORLOCAM_HAS(api, GetSerialString)) return;
  // Zeroed, and offered to the module as 63 bytes, so the last byte stays zero and the text ends
  // even when all 63 are filled.
  char text[64] = {};
  Orlo_Result r = api.GetSerialString(session.handle, text, sizeof text - 1);
  if (r != Orlo_Success) {
    std::printf("  %-18s %s\n", "serial text", ResultName(r).c_str());
    return;
  }
  std::string shown(text);
  while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r')) shown.pop_back();
  std::printf("  %-18s \"%s\"\n", "serial text", shown.c_str());
}

int RunInfo(const Context &ctx) {
  CameraSession session;
  if (int rc = OpenSession(ctx.api, ctx.options.positional[0], session); rc != kExitOk) return rc;
  if (!ORLOCAM_HAS(ctx.api, GetInfo)) return kExitMissing;
  std::printf("camera %u (handle 0x%x)\n", static_cast<unsigned>(session.number),
              static_cast<unsigned>(session.handle));
  // One unreadable key does not end the listing: its line shows the result name, and the exit code
  // stays kExitFailed whatever the later keys return. The serial text has no say in it.
  int rc = kExitOk;
  for (size_t i = 0; i < kInfoKeyCount; ++i) {
    uint32_t value = 0;
    Orlo_Result r = ctx.api.GetInfo(session.handle, kInfoKeys[i].key, &value);
    if (r == Orlo_Success) {
      std::printf("  %-18s %u\n", kInfoKeys[i].id, static_cast<unsigned>(value));
    } else {
      std::printf("  %-18s %s\n", kInfoKeys[i].id, ResultName(r).c_str());
      rc = kExitFailed;
    }
  }
  PrintSerialText(session);
  return rc;
}

}  // namespace orlocam
