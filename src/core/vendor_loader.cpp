// vendor_loader.cpp: binds the vendor camera library by ordinal into the
// VendorApi table, through hal's shared-library calls.
#include "core/vendor.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "hal/os.h"

namespace orlo {
namespace {

// Set by the stand-in of a missing ordinal, so that the last-error query that
// follows the failure answers 0 rather than an older error of the library.
thread_local bool t_missingOrdinalFailed = false;

// The stand-in for an operation the library does not provide: it fails with
// result 0 (a handle of 0 for the open).
template <typename Fn>
struct Missing;
template <typename R, typename... A>
struct Missing<R(VENDOR_CALL *)(A...)> {
  static R VENDOR_CALL Call(A...) {
    t_missingOrdinalFailed = true;
    return R{};
  }
};

// The last-error query of a library that lacks some ordinals: 0 right after a
// missing operation failed, else the library's own answer. Each bound library
// gets one slot holding its real ordinal 192.
using LastErrorFn = uint32_t(VENDOR_CALL *)();
constexpr int kLastErrorSlots = 4;
std::atomic<LastErrorFn> g_realLastError[kLastErrorSlots];
std::mutex g_slotMutex;

template <int N>
uint32_t VENDOR_CALL GuardedLastError() {
  if (t_missingOrdinalFailed) {
    t_missingOrdinalFailed = false;
    return 0;
  }
  return g_realLastError[N].load(std::memory_order_acquire)();
}

constexpr LastErrorFn kGuardedLastError[kLastErrorSlots] = {&GuardedLastError<0>, &GuardedLastError<1>,
                                                            &GuardedLastError<2>, &GuardedLastError<3>};

// The guarded query for real; the real one itself when every slot is taken
// (a missing operation may then be followed by an older error number).
LastErrorFn GuardLastError(LastErrorFn real) {
  std::lock_guard<std::mutex> lock(g_slotMutex);
  for (int i = 0; i < kLastErrorSlots; ++i) {
    LastErrorFn held = g_realLastError[i].load(std::memory_order_acquire);
    if (held == real) return kGuardedLastError[i];
    if (held == nullptr) {
      g_realLastError[i].store(real, std::memory_order_release);
      return kGuardedLastError[i];
    }
  }
  return real;
}

// The vendor library's name, and on platforms without export ordinals the
// prefix of its ordinal symbols.
constexpr const char *kVendorLibrary = "vendorcam";

using Library = os::Library *;
Library LoadVendor(const char *fileName) { return os::LibraryOpen(fileName); }
void *Resolve(Library lib, uint32_t ordinal) { return os::LibraryOrdinal(lib, kVendorLibrary, ordinal); }

// The stand-in of a missing last-error query answers 0 and ends what a failed
// stand-in started.
uint32_t VENDOR_CALL MissingLastError() {
  t_missingOrdinalFailed = false;
  return 0;
}

template <typename Fn>
Fn MissingOf() {
  return &Missing<Fn>::Call;
}
template <>
LastErrorFn MissingOf<LastErrorFn>() {
  return &MissingLastError;
}

template <typename Fn>
void FillMissing(Fn &field) {
  field = MissingOf<Fn>();
}

void FillAllMissing(VendorApi &table) {
#define ORLO_FILL_MISSING(ordinal, field, name, Return, parameters) FillMissing(table.field);
  VENDORCAM_ORDINALS(ORLO_FILL_MISSING)
#undef ORLO_FILL_MISSING
}

// Resolves one ordinal into field, or the stand-in; a missing ordinal's number
// is appended to missing.
template <typename Fn>
void BindOne(Library lib, uint32_t ordinal, Fn &field, std::string &missing) {
  void *address = Resolve(lib, ordinal);
  if (address == nullptr) {
    field = MissingOf<Fn>();
    char number[16];
    std::snprintf(number, sizeof number, " %u", static_cast<unsigned>(ordinal));
    missing += number;
    return;
  }
  field = reinterpret_cast<Fn>(address);
}

void Report(const std::string &line) { os::DebugOutput((line + "\n").c_str()); }

}  // namespace

const char *VendorLibraryName() {
  static const std::string name = os::LibraryFileName(kVendorLibrary);
  return name.c_str();
}

bool BindVendorLibrary(const char *fileName, VendorApi &table) {
  FillAllMissing(table);
  Library lib = LoadVendor(fileName);
  table.libraryLoaded = lib != nullptr;
  if (lib == nullptr) {
    Report(std::string("orlo: the vendor library ") + fileName + " cannot be loaded; every camera call fails");
    return false;
  }
  std::string missing;
#define ORLO_BIND_ONE(ordinal, field, name, Return, parameters) BindOne(lib, ordinal, table.field, missing);
  VENDORCAM_ORDINALS(ORLO_BIND_ONE)
#undef ORLO_BIND_ONE
  if (!missing.empty()) {
    if (table.lastError != &MissingLastError) table.lastError = GuardLastError(table.lastError);
    Report(std::string("orlo: the vendor library ") + fileName + " lacks ordinal(s)" + missing + "; those calls fail");
  }
  return true;
}

VendorApi &Vendor() {
  // Bound on the first call (never from a loader notification), once, by the
  // thread-safe initialisation of a function-local static.
  static VendorApi table = [] {
    VendorApi bound{};
    BindVendorLibrary(VendorLibraryName(), bound);
    return bound;
  }();
  return table;
}

}  // namespace orlo
