// orlo_ccd.h: one attached Orlo camera as an INDI CCD device. The framework
// gives the clients' properties, FITS upload, streaming and SER recording;
// this class maps the camera onto them honestly: the limits and listed
// values the camera reports, the values it stored reported back, and every
// capture on the module's queue so that the server's event loop never waits.
#pragma once

#include <chrono>
#include <string>

#include <libindi/indiccd.h>

#include "camera_link.h"
#include "vendorcam_sim.h"

namespace orlo::indi {

// The simulated library's controls, for the driver's own tests: hot plug
// and the count of vendor calls made for a camera (the driver's periodic
// camera list is left out). Offered only when the environment asks for them
// (ORLO_INDI_SIM_CONTROL=1) and the library is the simulator.
struct SimHooks {
  int32_t(VENDORCAM_SIM_CALL *setCameras)(const char *description) = nullptr;
  uint32_t(VENDORCAM_SIM_CALL *logCount)() = nullptr;
  uint32_t(VENDORCAM_SIM_CALL *logRead)(uint32_t first, vendorcam_sim_call *out, uint32_t capacity) = nullptr;
  uint32_t seen = 0;         // log entries looked at
  uint64_t cameraCalls = 0;  // of them, calls for a camera
  uint64_t CameraCalls();
};

class OrloCCD : public INDI::CCD {
 public:
  OrloCCD(const host::ModuleApi &api, const Orlo_CameraListEntry &entry, const std::string &name, SimHooks *sim);

  const char *getDefaultName() override { return name_.c_str(); }
  uint32_t Serial() const { return entry_.serialNumber; }
  // Whether the camera has work on the module's queue (no list may run then).
  bool Busy() const { return link_.Busy(); }
  // What the last camera list says of this camera: the entry while it is
  // attached, null when it is gone.
  void ListedAs(const Orlo_CameraListEntry *entry);

  bool initProperties() override;
  bool updateProperties() override;
  bool ISNewNumber(const char *dev, const char *name, double values[], char *names[], int n) override;
  bool ISNewSwitch(const char *dev, const char *name, ISState *states, char *names[], int n) override;
  bool ISNewText(const char *dev, const char *name, char *texts[], char *names[], int n) override;
  void ISGetProperties(const char *dev) override;
  // Publishes the simulator's call count (tests compare it around a request).
  void ReportSimCalls();

 protected:
  bool Connect() override;
  bool Disconnect() override;
  bool StartExposure(float duration) override;
  bool AbortExposure() override;
  bool UpdateCCDFrame(int x, int y, int w, int h) override;
  bool UpdateCCDBin(int hor, int ver) override;
  bool SetCaptureFormat(uint8_t index) override;
  bool StartStreaming() override;
  bool StopStreaming() override;
  void TimerHit() override;

 private:
  static void StreamSink(void *self, const Orlo_Frame &frame);
  bool OpenCamera();
  void DescribeCamera();
  bool ApplyExposure(double seconds);
  bool ApplyControls(const double values[], char *names[], int n);
  void ReportControls(IPState state);
  void ReportGeometry();
  void ReportGeometryLater();
  void FinishExposure();
  void CameraLost(const std::string &why);
  bool RestoreSettings();
  uint32_t BytesPerSample() const;

  std::string name_;
  Orlo_CameraListEntry entry_{};
  CameraLink link_;
  bool lost_ = false;
  bool clientConnected_ = false;
  bool formatsAdded_ = false;
  std::chrono::steady_clock::time_point exposureStart_{};
  double exposureSeconds_ = 0;
  float pendingExposure_ = 0;  // seconds; asked for while an abort was ending

  // What the client asked for, kept so that a camera that comes back after
  // an unplug gets it again.
  Geometry geometry_;
  uint32_t exposureUs_ = 0;
  uint32_t gain_ = 0, red_ = 0, green_ = 0, blue_ = 0;
  uint32_t transferFormat_ = 0;

  INumber ControlsN[4];
  INumberVectorProperty ControlsNP;
  ISwitch OneShotS[2];
  ISwitchVectorProperty OneShotSP;

  SimHooks *sim_ = nullptr;
  IText SimCamerasT[1]{};
  ITextVectorProperty SimCamerasTP;
  INumber SimCallsN[1];
  INumberVectorProperty SimCallsNP;
};

}  // namespace orlo::indi
