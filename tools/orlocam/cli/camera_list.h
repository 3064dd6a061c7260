// camera_list.h: the attached cameras as list shows them (number, serial,
// model, sensor size, colour) and the changes list --watch reports.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "module_api.h"
#include "report.h"

namespace orlocam {
using namespace orlo::host;

struct CameraRow {
  uint32_t number = 0, serial = 0, type = 0;
  uint32_t model = 0;      // 0 when the vendor library does not say
  bool open = false;       // open through the module already
  bool described = false;  // sensor and colour known (the camera could be opened)
  uint32_t width = 0, height = 0;
  bool colour = false;
  std::string problem;  // why it could not be described
};

// A list entry with what opening the camera briefly tells: its largest image
// (the sensor) and its colour; the model from models (by serial).
CameraRow DescribeCamera(const ModuleApi &api, const Orlo_CameraListEntry &entry,
                         const std::map<uint32_t, uint32_t> &models);

// One row of the list's table, and the table's heading.
std::string CameraLine(const CameraRow &row);
std::string CameraHeading();
Json CameraJson(const CameraRow &row);

// The cameras that arrived in after and left from before, by serial number,
// in list order: arrived holds entries of after, left entries of before.
struct CameraChanges {
  std::vector<Orlo_CameraListEntry> arrived, left;
};
CameraChanges CompareLists(const std::vector<Orlo_CameraListEntry> &before,
                           const std::vector<Orlo_CameraListEntry> &after);

}  // namespace orlocam
