// vendor.h: the vendor camera library as one table of typed operations, bound
// by ordinal on first use. Callers never see the loader; a test may replace
// single entries of the table.
#pragma once

#include <cstdint>

#include "core/settings_record.h"
#include "core/vendorcam_interface.h"

#define VENDOR_CALL VENDORCAM_CALL

namespace orlo {

using VendorHandle = uint32_t;  // 0 names no camera

// The vendor's enumeration record: six words; word 4 the serial number, word 5
// the model number.
struct EnumRecord {
  uint32_t word[6];
};
static_assert(sizeof(EnumRecord) == 24);

// The two-word conversion record handed to the conversion ordinals.
struct ConversionRecord {
  uint32_t prop64;
  uint32_t prop65;
};

// The bound operations, one typed field per ordinal (vendorcam_interface.h
// lists them with what each returns). A test may replace single entries.
#define VC_ENUM_RECORD EnumRecord
#define VC_FRAME_FORMAT FrameFormat
#define VC_CAPTURE_REQUEST CaptureRequest
#define VC_CONVERSION ConversionRecord
struct VendorApi {
#define ORLO_VENDOR_FIELD(ordinal, member, name, Return, parameters) Return(VENDOR_CALL *member) parameters;
  VENDORCAM_ORDINALS(ORLO_VENDOR_FIELD)
#undef ORLO_VENDOR_FIELD
  // False when the library file could not be loaded: an empty camera count
  // then means "cannot tell", not "no camera".
  bool libraryLoaded = true;
  using ConvertFn = decltype(convertTo8);  // every conversion call has this type
};
#undef VC_ENUM_RECORD
#undef VC_FRAME_FORMAT
#undef VC_CAPTURE_REQUEST
#undef VC_CONVERSION

// The rate sent with every frame-format write (ordinal 255).
constexpr float kFormatWriteRate = 1250000.0f;

// The camera properties by name: kPropExposure is 20, and so on.
enum VendorProperty : uint32_t {
#define ORLO_VENDOR_PROPERTY(number, name, field) kProp##name = number,
  VENDORCAM_PROPERTIES(ORLO_VENDOR_PROPERTY)
#undef ORLO_VENDOR_PROPERTY
};

// The settings record's field that property P feeds, as a member pointer:
// PropertyField<kPropWbGain41>::member is &SettingsRecord::wbGain41.
template <uint32_t P>
struct PropertyField;
#define ORLO_PROPERTY_FIELD(number, name, field)           \
  template <>                                              \
  struct PropertyField<number> {                           \
    static constexpr auto member = &SettingsRecord::field; \
  };
VENDORCAM_PROPERTIES(ORLO_PROPERTY_FIELD)
#undef ORLO_PROPERTY_FIELD

// The bound table. The first call loads the library (once, thread-safely) and
// resolves every ordinal; a missing library or ordinal leaves an entry that
// fails (result 0, last error 0) and writes one line to the debugger output.
VendorApi &Vendor();

// Binds a table from the named library file; used by Vendor() with the
// platform's library name, and by tests with other files. Returns false when
// the library cannot be loaded (every entry then fails).
bool BindVendorLibrary(const char *fileName, VendorApi &table);

// The platform's file name of the vendor library.
const char *VendorLibraryName();

}  // namespace orlo
