// frame_metadata.h: what a stored frame says about its capture (the camera's
// model and serial, exposure, gain, binning, region, the time in UTC to the
// millisecond and the software), as the key and value pairs that PNG text
// chunks and TIFF tags hold, and read back from such a file.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "module_api.h"

namespace orlo::host {

// Key and value pairs in the order they are written.
using Metadata = std::vector<std::pair<std::string, std::string>>;

// The facts of one capture.
struct CaptureFacts {
  uint32_t model = 0;  // 0: not known
  uint32_t serial = 0;
  uint32_t exposureUs = 0;      // what the camera uses
  uint32_t gainMillionths = 0;  // 0: the camera has no gain
  uint32_t binX = 1, binY = 1;
  uint32_t roiX = 0, roiY = 0, roiWidth = 0, roiHeight = 0;  // binned pixels
  int64_t utcMs = 0;                                         // milliseconds since 1970, UTC
  std::string software;                                      // "orlocam 1.1"
};

// The facts a settings blob holds for the camera; the time is now.
CaptureFacts ReadCaptureFacts(const ModuleApi &api, Orlo_Handle camera, Orlo_Settings *blob, uint32_t model,
                              uint32_t serial, const std::string &software);

// "2027-01-02T01:40:00.123Z".
std::string UtcTimestamp(int64_t utcMs);

// The pairs a file holds: Camera, Serial, Exposure, Gain, Binning, Region,
// Creation Time, Software (PNG's registered keywords where there is one).
Metadata DescribeCapture(const CaptureFacts &facts);

// The pairs of a PNG's text chunks (tEXt, and iTXt without compression), or
// of a TIFF's tags (Model, Software, DateTime, ImageDescription lines
// "Key: value"). False with a reason for a file that is neither or cannot be
// read.
bool ReadImageMetadata(const std::string &path, Metadata &pairs, std::string &error);

}  // namespace orlo::host
