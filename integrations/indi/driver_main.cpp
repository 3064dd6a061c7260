// driver_main.cpp: indi_orlo_ccd, the INDI driver process. The framework's
// main reads the server's messages and calls the IS* functions below; on the
// first of them the driver loads the module (as a host does, by name at run
// time), lists the cameras and makes one device per camera, named by model
// and serial. A periodic list notices cameras unplugged and returning, and
// makes a device for a camera attached since; it runs only while no camera
// has queued work, as the module requires.
#include <libindi/indidevapi.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "module_api.h"
#include "orlo_ccd.h"
#include "os_loader.h"
#include "vendor_link.h"

namespace {

using orlo::indi::OrloCCD;

constexpr int kHotPlugPeriodMs = 1000;

struct Driver {
  orlo::host::ModuleApi api;
  orlo::host::VendorLink vendor;  // for the model numbers; no library when it could not be loaded
  orlo::indi::SimHooks sim;
  bool simOffered = false;
  std::vector<std::unique_ptr<OrloCCD>> devices;
  bool started = false;
};

Driver &TheDriver() {
  static Driver driver;
  return driver;
}

// Lists the cameras; false when the list cannot be had.
bool ListCameras(Driver &driver, std::vector<Orlo_CameraListEntry> &entries) {
  entries.assign(32, Orlo_CameraListEntry{});
  uint32_t count = static_cast<uint32_t>(entries.size());
  if (driver.api.ListCameras(entries.data(), &count) != Orlo_Success) return false;
  entries.resize(std::min<size_t>(count, entries.size()));
  return true;
}

OrloCCD *DeviceOf(Driver &driver, uint32_t serial) {
  for (const auto &device : driver.devices) {
    if (device->Serial() == serial) return device.get();
  }
  return nullptr;
}

// Makes a device for every listed camera that has none yet, named by model
// and serial. Model numbers come from the vendor library's enumeration
// records, which the module's list leaves out; without them the camera type
// names it. Returns the devices made.
std::vector<OrloCCD *> AddDevices(Driver &driver, const std::vector<Orlo_CameraListEntry> &entries) {
  std::vector<OrloCCD *> added;
  std::map<uint32_t, uint32_t> models;
  for (const Orlo_CameraListEntry &entry : entries) {
    if (DeviceOf(driver, entry.serialNumber) != nullptr) continue;
    if (models.empty() && driver.vendor.library != nullptr) models = orlo::host::VendorModels(driver.vendor);
    auto model = models.find(entry.serialNumber);
    const std::string name =
        "Orlo " + (model != models.end() ? std::to_string(model->second) : "type " + std::to_string(entry.cameraType)) +
        " " + std::to_string(entry.serialNumber);
    driver.devices.push_back(
        std::make_unique<OrloCCD>(driver.api, entry, name, driver.simOffered ? &driver.sim : nullptr));
    added.push_back(driver.devices.back().get());
  }
  return added;
}

void PollHotPlug(void *) {
  Driver &driver = TheDriver();
  for (const auto &device : driver.devices) {
    if (device->Busy()) return;
  }
  std::vector<Orlo_CameraListEntry> entries;
  if (!ListCameras(driver, entries)) return;
  for (const auto &device : driver.devices) {
    const Orlo_CameraListEntry *found = nullptr;
    for (const Orlo_CameraListEntry &entry : entries) {
      if (entry.serialNumber == device->Serial()) found = &entry;
    }
    device->ListedAs(found);
  }
  // A camera attached since: its device is announced to the clients at once.
  for (OrloCCD *device : AddDevices(driver, entries)) {
    IDLog("indi_orlo_ccd: camera %u attached\n", device->Serial());
    device->ISGetProperties(nullptr);
  }
}

void Start() {
  Driver &driver = TheDriver();
  if (driver.started) return;
  driver.started = true;
  std::string error;
  if (!orlo::host::LoadModule("", driver.api, error)) {
    IDLog("indi_orlo_ccd: %s\n", error.c_str());
    return;
  }
  std::vector<Orlo_CameraListEntry> entries;
  if (!ListCameras(driver, entries)) {
    IDLog("indi_orlo_ccd: the camera list failed\n");
    return;
  }
  orlo::host::VendorLink &vendor = driver.vendor;
  if (orlo::host::LoadVendor(reinterpret_cast<const void *>(driver.api.ListCameras), vendor, error)) {
    const char *wanted = std::getenv("ORLO_INDI_SIM_CONTROL");
    driver.sim.setCameras = reinterpret_cast<decltype(driver.sim.setCameras)>(
        orlo::host::FindSymbol(vendor.library, "vendorcam_sim_set_cameras"));
    driver.sim.logCount = vendor.logCount;
    driver.sim.logRead = vendor.logRead;
    driver.simOffered = wanted != nullptr && std::strcmp(wanted, "1") == 0 && driver.sim.setCameras != nullptr &&
                        driver.sim.logCount != nullptr && driver.sim.logRead != nullptr;
  }
  AddDevices(driver, entries);
  if (entries.empty()) IDLog("indi_orlo_ccd: no camera attached\n");
  IEAddPeriodicTimer(kHotPlugPeriodMs, PollHotPlug, nullptr);
}

// Messages for one device go to it; messages for none go to every device.
template <typename Call>
void ForDevices(const char *dev, Call call) {
  Start();
  for (const auto &device : TheDriver().devices) {
    if (dev == nullptr || std::strcmp(dev, device->getDeviceName()) == 0) {
      call(*device);
      device->ReportSimCalls();
    }
  }
}

}  // namespace

void ISGetProperties(const char *dev) {
  ForDevices(dev, [&](OrloCCD &d) { d.ISGetProperties(dev); });
}

void ISNewSwitch(const char *dev, const char *name, ISState *states, char *names[], int n) {
  ForDevices(dev, [&](OrloCCD &d) { d.ISNewSwitch(dev, name, states, names, n); });
}

void ISNewText(const char *dev, const char *name, char *texts[], char *names[], int n) {
  ForDevices(dev, [&](OrloCCD &d) { d.ISNewText(dev, name, texts, names, n); });
}

void ISNewNumber(const char *dev, const char *name, double values[], char *names[], int n) {
  ForDevices(dev, [&](OrloCCD &d) { d.ISNewNumber(dev, name, values, names, n); });
}

void ISNewBLOB(const char *dev, const char *name, int sizes[], int blobsizes[], char *blobs[], char *formats[],
               char *names[], int n) {
  ForDevices(dev, [&](OrloCCD &d) { d.ISNewBLOB(dev, name, sizes, blobsizes, blobs, formats, names, n); });
}

void ISSnoopDevice(XMLEle *root) {
  ForDevices(nullptr, [&](OrloCCD &d) { d.ISSnoopDevice(root); });
}
