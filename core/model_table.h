// model_table.h: what the module knows per vendor model number: the camera
// type reported by the enumeration and the constants written at open.
#pragma once

#include <cstdint>

namespace orlo {

struct ModelConstants {
  float modelValueA;
  float modelValueB;
  int32_t modelValueC;
};

// The constants of a model (the default row for models not listed).
ModelConstants ModelConstantsOf(uint32_t model);

}  // namespace orlo
