// param_facts.h: what the module answers about one parameter of a settings
// blob (value, limits, listed values, range, support) in the parameter's own
// unit, and where those answers contradict each other.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "module_api.h"
#include "names.h"

namespace orlo::host {

struct ParamFacts {
  const ParamName *param = nullptr;
  Orlo_Result valueResult = Orlo_ErrNotSupported;
  int64_t value = 0;  // the S32 family signed, the others as they are
  Orlo_Result minResult = Orlo_ErrNotSupported, maxResult = Orlo_ErrNotSupported;
  int64_t min = 0, max = 0;
  bool listedAnswer = false;     // the module says the values form a list
  std::vector<uint32_t> listed;  // the list it gives (plain family only)
  bool range = false;            // the module says the values form a range
  Orlo_Result supported = Orlo_ErrNotSupported;
  // The module reports region limits in sensor pixels while region values
  // count binned pixels: the limits here are divided by the binning in force.
  uint32_t limitDivisor = 1;
};

// Every answer of the module about p for the blob's camera. Needs the exports
// of HasParamExports.
ParamFacts ReadFacts(const ModuleApi &api, Orlo_Handle camera, Orlo_Settings *blob, const ParamName &p);

// True when the module has every export ReadFacts calls (names the first
// missing one on stderr otherwise).
bool HasParamExports(const ModuleApi &api);

// The value in the parameter's unit ("15000", "1.000", "rgb24").
std::string ShowFactValue(const ParamFacts &f, int64_t value);

// Sentences about answers that contradict each other: a value or a listed
// value outside the reported limits, a minimum above the maximum, a list
// announced but not given. Empty when the answers agree.
std::vector<std::string> OddAnswers(const ParamFacts &f);

// Warnings about a value about to be set: outside the limits, or not one of
// the listed values. Empty when it is neither.
std::vector<std::string> ValueWarnings(const ParamFacts &f, uint32_t value);

}  // namespace orlo::host
