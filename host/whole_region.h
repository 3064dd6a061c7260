// whole_region.h: the region of interest that covers the whole sensor, kept
// whole across a change of binning. The module's setters align a region to
// its steps when the binning changes, so binning 2 then 1 would leave rows
// out; a host that saw the whole sensor before wants it whole again.
#pragma once

#include <cstdint>
#include <string>

#include "module_api.h"

namespace orlo::host {

// The region and binning of a settings blob, and the camera's sensor.
struct RegionShape {
  uint32_t x = 0, y = 0, width = 0, height = 0;  // binned pixels
  uint32_t binX = 1, binY = 1;
  uint32_t sensorWidth = 0, sensorHeight = 0;  // sensor pixels
};

// Reads the shape; false when the module cannot say.
bool ReadRegionShape(const ModuleApi &api, Orlo_Handle camera, Orlo_Settings *blob, RegionShape &shape);

// True when the region starts at the corner and reaches the sensor's far
// edges up to the module's alignment (8 binned pixels).
bool CoversSensor(const RegionShape &shape);

// True for the parameters that set the binning.
bool IsBinningParam(uint32_t param);

// After a binning change: when the region covered the sensor before, sets
// the whole sensor at the new binning again. True when it changed the
// region, with what it did in said ("the whole sensor again: 2592x1944").
bool RestoreWholeSensor(const ModuleApi &api, Orlo_Handle camera, Orlo_Settings *blob, const RegionShape &before,
                        std::string &said);

}  // namespace orlo::host
