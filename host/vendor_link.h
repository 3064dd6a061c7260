// vendor_link.h: orlocam's own view of the vendor library: whether it can be
// loaded (so a missing one is named before the module reports no cameras), and
// the simulator's call log behind --trace when the library is the simulator.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "os_loader.h"
#include "vendorcam_sim.h"

namespace orlo::host {

struct VendorLink {
  LibraryHandle library = nullptr;
  std::string path;
  // The simulator's call log, resolved by name; null for another library.
  decltype(&vendorcam_sim_log_count) logCount = nullptr;
  decltype(&vendorcam_sim_log_read) logRead = nullptr;
  decltype(&vendorcam_sim_log_clear) logClear = nullptr;
  // The enumeration ordinals (206, 181), which give the model numbers that
  // the module's camera list leaves out; null when the library lacks them.
  uint32_t(ORLOCAM_VENDOR_CALL *countCameras)() = nullptr;
  uint32_t(ORLOCAM_VENDOR_CALL *enumerate)(void *records, uint32_t count) = nullptr;
};

// The model number of every attached camera by serial number, from the
// vendor library's enumeration records (word 4 the serial, word 5 the model).
std::map<uint32_t, uint32_t> VendorModels(const VendorLink &link);

// Loads the vendor library the way the module finds it: the plain file name
// (the executable's folder first on Windows, LD_LIBRARY_PATH on Linux), then
// the module's own folder (moduleAddress is any address inside the module).
// Returns false with a reason naming the places searched and how to point
// orlocam at the library.
bool LoadVendor(const void *moduleAddress, VendorLink &link, std::string &error);

// Empties the call log, so that the trace shows only the command's calls.
void StartTrace(const VendorLink &link);
// Prints every logged call to out; says so when the library has no call log.
void PrintTrace(const VendorLink &link, FILE *out);

}  // namespace orlo::host
