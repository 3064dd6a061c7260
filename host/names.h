// names.h: the readable names orlocam prints and accepts: result codes,
// parameters, information keys, image formats and Bayer arrangements.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "orlo.h"

namespace orlo::host {

// "Orlo_ErrBusy (21)"; an unknown code gives "unknown result (N)".
std::string ResultName(Orlo_Result result);

// The parameter families and their rows.
enum class ParamFamily { Plain, S32, Wide64 };

// The unit a parameter's value counts in, as a person reads and writes it.
// The module counts the exposure in thousandths of the camera's exposure
// unit, a millisecond, so in microseconds (the 64-bit family in millionths:
// nanoseconds), shown in milliseconds; the white-balance gains in
// thousandths of a factor and the gain in millionths, both shown as the
// factor; the region in binned pixels.
enum class ParamUnit {
  Number,        // a count or a code, as it is
  Microseconds,  // exposure: shown in ms ("15.000"), taken as 20ms, 20000us, 0.02s or ms
  Nanoseconds,   // exposure, 64-bit family
  Factor,        // thousandths of a factor, shown as the factor (1.000)
  Millionths,    // the gain: millionths of a factor, shown as the factor (1.000000)
  BinnedPixels,  // region
  Format,        // an image-format code, by name (rgb24)
  Trigger,       // 0 free-run, 5 software
  Flag,          // 0 or 1
};

struct ParamName {
  ParamFamily family;
  uint32_t number;
  const char *name;   // what --set and the tables use, e.g. "exposure", "gain"
  const char *id;     // the header's name, e.g. "ParamExposure"
  const char *alias;  // an older name --set still takes ("property40"), or null
  ParamUnit unit;
  bool saved;  // written by params --save (not a constant or a copy of another row)
};
extern const ParamName kParamNames[];
extern const size_t kParamNameCount;
// The plain-family row of a readable name or of a decimal number; null if none.
const ParamName *FindPlainParam(const std::string &nameOrNumber);
// The readable name of a plain parameter number, or "param-N".
std::string PlainParamName(uint32_t number);

struct InfoKeyName {
  uint32_t key;
  const char *id;     // the header's name, e.g. "InfoMaxWidth"
  const char *words;  // what info prints, e.g. "sensor width"
};
extern const InfoKeyName kInfoKeys[];
extern const size_t kInfoKeyCount;

// Image formats by code: "rgb24"; unknown codes give "format-N".
std::string FormatName(uint32_t code);
// The code of a format name, any case ("RGB24"), or of "format-N"; false if none.
bool FindFormatCode(const std::string &name, uint32_t &code);
// Every format name, for messages and suggestions.
std::string FormatNameList();
// Bayer arrangement of Orlo_Frame::bayerPattern: "RGGB" ... "none".
const char *BayerName(uint32_t pattern);

// Parses a decimal or 0x-hex unsigned 32-bit number; false for anything else.
bool ParseU32(const std::string &text, uint32_t &value);

// The label of a unit for tables and comments ("ms", "factor"); "" for none.
const char *UnitLabel(ParamUnit unit);
// The unit of the module's own figure, as JSON documents give it: "µs" for
// the exposure, "millionths" for the gain, otherwise UnitLabel.
const char *ValueUnitLabel(ParamUnit unit);
// A value as a person reads it in its unit: "15000", "1.250", "rgb24",
// "software"; a code without a name as its number.
std::string ShowValue(ParamUnit unit, uint64_t value);
// A value a person wrote in the unit: whole numbers (decimal or 0x hex);
// factors with up to three decimals (the gain six); an exposure in ms, or
// with its unit (20ms, 20000us, 20000µs, 0.02s); formats and trigger modes by
// name in any case or by number. False with a reason ("is too large for ...")
// otherwise.
bool ReadValue(ParamUnit unit, const std::string &text, uint32_t &value, std::string &error);

// Lower case, for names compared without regard to case.
std::string Lower(const std::string &text);
// text padded with spaces to width characters (UTF-8 aware, so that "µs"
// counts two), for table columns.
std::string Pad(const std::string &text, size_t width);

}  // namespace orlo::host
