// names.h: the readable names orlocam prints and accepts: result codes,
// parameters, information keys, image formats and Bayer arrangements.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "orlo.h"

namespace orlocam {

// "Orlo_ErrBusy (21)"; an unknown code gives "unknown result (N)".
std::string ResultName(Orlo_Result result);

// The parameter families and their rows.
enum class ParamFamily { Plain, S32, Wide64 };
struct ParamName {
  ParamFamily family;
  uint32_t number;
  const char *name;  // what --set and the tables use, e.g. "exposure"
  const char *id;    // the header's name, e.g. "ParamExposure"
};
extern const ParamName kParamNames[];
extern const size_t kParamNameCount;
// The plain-family row of a readable name or of a decimal number; null if none.
const ParamName *FindPlainParam(const std::string &nameOrNumber);
// The readable name of a plain parameter number, or "param-N".
std::string PlainParamName(uint32_t number);

struct InfoKeyName {
  uint32_t key;
  const char *id;
};
extern const InfoKeyName kInfoKeys[];
extern const size_t kInfoKeyCount;

// Image formats by code: "rgb24"; unknown codes give "format-N".
std::string FormatName(uint32_t code);
// Bayer arrangement of Orlo_Frame::bayerPattern: "RGGB" ... "none".
const char *BayerName(uint32_t pattern);

// Parses a decimal or 0x-hex unsigned 32-bit number; false for anything else.
bool ParseU32(const std::string &text, uint32_t &value);

}  // namespace orlocam
