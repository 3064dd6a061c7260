// vendor_link.cpp: loading the vendor library beside the module and printing
// the simulator's call log with the names of the ordinals.
#include "vendor_link.h"

#include <cinttypes>
#include <vector>

#include "core/vendorcam_interface.h"

namespace orlo::host {

namespace {

struct OrdinalName {
  uint32_t ordinal;
  const char *name;
};

// The vendor library's operations by ordinal.
constexpr OrdinalName kOrdinals[] = {
#define ORLOCAM_ORDINAL_NAME(ordinal, member, name, Return, parameters) {ordinal, #name},
    VENDORCAM_ORDINALS(ORLOCAM_ORDINAL_NAME)
#undef ORLOCAM_ORDINAL_NAME
};

// Scans the table from the top; a number with no row gives "unknown", so the trace still prints a
// line for that call.
const char *OrdinalNameOf(uint32_t ordinal) {
  for (const OrdinalName &row : kOrdinals)
    if (row.ordinal == ordinal) return row.name;
  return "unknown";
}

// Ordinals whose call carries a float worth showing (the value written, the
// rate sent, the value or rate read back).
bool ShowsValue(uint32_t ordinal) { return ordinal == 256 || ordinal == 255 || ordinal == 194 || ordinal == 189; }

// Fn is deduced from the field being filled, so the cast takes the type declared in VendorLink and
// cannot drift from it.
template <typename Fn>
void Bind(LibraryHandle library, const char *name, Fn &field) {
  field = reinterpret_cast<Fn>(FindSymbol(library, name));
}

void PrintCall(const vendorcam_sim_call &call, FILE *out) {
  std::fprintf(out, "  %3u %s(", static_cast<unsigned>(call.ordinal), OrdinalNameOf(call.ordinal));
  // At most seven arguments are printed, whatever argCount reports, which bounds the index into
  // arg.
  uint32_t count = call.argCount < 7 ? call.argCount : 7;
  for (uint32_t i = 0; i < count; ++i) {
    uint64_t arg = call.arg[i];
    // Values above 16 bits print in hex, smaller ones in decimal: 65535 stays 65535, while 65536
    // prints as 0x10000.
    if (arg > 0xFFFF)
      std::fprintf(out, "%s0x%" PRIx64, i ? ", " : "", arg);
    else
      std::fprintf(out, "%s%" PRIu64, i ? ", " : "", arg);
  }
  std::fprintf(out, ")");
  if (ShowsValue(call.ordinal)) std::fprintf(out, " value=%g", static_cast<double>(call.value));
  std::fprintf(out, " -> %u\n", static_cast<unsigned>(call.result));
}

}  // namespace

bool LoadVendor(const void *moduleAddress, VendorLink &link, std::string &error) {
  std::string reason;
  link.path = VendorFileName();
  link.library = OpenLibrary(link.path, reason);
  std::string folder = LibraryFolderOf(moduleAddress);
  if (link.library == nullptr && !folder.empty()) {
    std::string besideModule = JoinPath(folder, VendorFileName());
    // The second attempt gets its own string, so the error below still carries the reason the
    // plain file name failed.
    std::string ignored;
    link.library = OpenLibrary(besideModule, ignored);
    // The path changes only on success, so PrintTrace names the library that was really loaded.
    if (link.library != nullptr) link.path = besideModule;
  }
  if (link.library == nullptr) {
    error = std::string("cannot load the vendor library ") + VendorFileName() + " (" + reason + "); searched " +
            LibrarySearchText() + (folder.empty() ? "" : " and the module's folder " + folder) +
            ". The module loads it the same way: put it beside the module, or " + LibrarySearchHint();
    return false;
  }
  // None of these lookups decides the result: loading succeeds even when an entry is absent, and
  // VendorModels, StartTrace and PrintTrace test the pointers they use.
  Bind(link.library, "vendorcam_sim_log_count", link.logCount);
  link.countCameras = reinterpret_cast<decltype(link.countCameras)>(FindOrdinal(link.library, 206));
  link.enumerate = reinterpret_cast<decltype(link.enumerate)>(FindOrdinal(link.library, 181));
  Bind(link.library, "vendorcam_sim_log_read", link.logRead);
  Bind(link.library, "vendorcam_sim_log_clear", link.logClear);
  return true;
}

std::map<uint32_t, uint32_t> VendorModels(const VendorLink &link) {
  std::map<uint32_t, uint32_t> models;
  if (link.countCameras == nullptr || link.enumerate == nullptr) return models;
  const uint32_t count = link.countCameras();
  // Six words per record plus one spare record, so the buffer is never empty: two cameras give 18
  // words, none gives 6. The count is widened before the multiplication.
  std::vector<uint32_t> words(size_t(count) * 6 + 6, 0);
  const uint32_t written = link.enumerate(words.data(), count);
  // Stops at the smaller of the two counts, so a larger return value cannot index past the records
  // asked for. For the second record the serial is word 10 and the model word 11; a repeated
  // serial keeps the later model.
  for (uint32_t i = 0; i < written && i < count; ++i) models[words[i * 6 + 4]] = words[i * 6 + 5];
  return models;
}

void StartTrace(const VendorLink &link) {
  if (link.logClear != nullptr) link.logClear();
}

void PrintTrace(const VendorLink &link, FILE *out) {
  if (link.logCount == nullptr || link.logRead == nullptr) {
    std::fprintf(out, "trace: the vendor library %s has no call log\n", link.path.c_str());
    return;
  }
  uint32_t total = link.logCount();
  std::fprintf(out, "trace: %u vendor calls\n", static_cast<unsigned>(total));
  std::vector<vendorcam_sim_call> calls(1024);
  // Reads in batches of up to 1024 and advances by what arrived: with full batches, 2500 calls are
  // read from 0, 1024 and 2048.
  for (uint32_t first = 0; first < total;) {
    uint32_t got = link.logRead(first, calls.data(), static_cast<uint32_t>(calls.size()));
    // An empty batch would leave first unchanged and the loop would never end.
    if (got == 0) break;
    for (uint32_t i = 0; i < got; ++i) PrintCall(calls[i], out);
    first += got;
  }
}

}  // namespace orlo::host
