// whole_region.cpp: keeping a whole-sensor region whole across binning changes.
#include "whole_region.h"

namespace orlo::host {

namespace {

// The module aligns regions to steps of up to 8 binned pixels.
constexpr uint32_t kAlignment = 8;

}  // namespace

// The reads are chained, so the first failure skips the rest and leaves the shape partly filled;
// use it only after true. A binning of zero counts as failure because CoversSensor and
// RestoreWholeSensor divide by it.
bool ReadRegionShape(const ModuleApi &api, Orlo_Handle camera, Orlo_Settings *blob, RegionShape &s) {
  if (api.GetParam == nullptr || api.GetInfo == nullptr) return false;
  bool ok = api.GetParam(blob, ParamRoiX, &s.x) == Orlo_Success;
  ok = ok && api.GetParam(blob, ParamRoiY, &s.y) == Orlo_Success;
  ok = ok && api.GetParam(blob, ParamRoiWidth, &s.width) == Orlo_Success;
  ok = ok && api.GetParam(blob, ParamRoiHeight, &s.height) == Orlo_Success;
  ok = ok && api.GetParam(blob, ParamBinningX, &s.binX) == Orlo_Success && s.binX != 0;
  ok = ok && api.GetParam(blob, ParamBinningY, &s.binY) == Orlo_Success && s.binY != 0;
  ok = ok && api.GetInfo(camera, InfoMaxWidth, &s.sensorWidth) == Orlo_Success;
  return ok && api.GetInfo(camera, InfoMaxHeight, &s.sensorHeight) == Orlo_Success;
}

bool CoversSensor(const RegionShape &s) {
  // For a 2592-pixel sensor at binning 2 the full width is 1296: 1289 passes (1297 > 1296), 1288
  // does not. Adding the alignment, not subtracting it, avoids unsigned wraparound on small
  // quotients.
  return s.x == 0 && s.y == 0 && s.width + kAlignment > s.sensorWidth / s.binX &&
         s.height + kAlignment > s.sensorHeight / s.binY;
}

bool IsBinningParam(uint32_t param) {
  return param == ParamBinning || param == ParamBinningX || param == ParamBinningY;
}

bool RestoreWholeSensor(const ModuleApi &api, Orlo_Handle camera, Orlo_Settings *blob, const RegionShape &before,
                        std::string &said) {
  RegionShape now;
  // The caller must read before ahead of the binning change; now comes from the blob as it stands
  // after it.
  if (!CoversSensor(before) || api.SetParam == nullptr || !ReadRegionShape(api, camera, blob, now)) return false;
  const uint32_t width = now.sensorWidth / now.binX, height = now.sensorHeight / now.binY;
  if (now.x == 0 && now.y == 0 && now.width == width && now.height == height) return false;
  // The size first, then the offsets: a setter keeps an offset inside the size.
  api.SetParam(blob, ParamRoiWidth, width);
  api.SetParam(blob, ParamRoiHeight, height);
  api.SetParam(blob, ParamRoiX, 0);
  api.SetParam(blob, ParamRoiY, 0);
  RegionShape after;
  // Reads the region back because the module may have adjusted the values it was given.
  if (!ReadRegionShape(api, camera, blob, after)) return false;
  // If the setters moved nothing, the answer is false and said stays untouched, so no change is
  // announced.
  if (after.x == now.x && after.y == now.y && after.width == now.width && after.height == now.height) return false;
  said = "the region was the whole sensor, so it is again: " + std::to_string(after.width) + "x" +
         std::to_string(after.height) + " binned px";
  return true;
}

}  // namespace orlo::host
