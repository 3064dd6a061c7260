// orlo_ccd.cpp: the INDI CCD device of one Orlo camera.
#include "orlo_ccd.h"

#include <libindi/indicom.h>
#include <libindi/stream/streammanager.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "names.h"

namespace orlo::indi {

namespace {

// Two custom property names that ISNewNumber and ISNewSwitch compare with the incoming name to
// tell this class's messages from the framework's.
constexpr const char *kControlsName = "CCD_CONTROLS";
constexpr const char *kOneShotName = "CCD_ONE_SHOT";
// Indexes into ControlsN. initProperties fills the array in this order and the whole class
// addresses the controls through these names, so a new entry needs its own IUFillNumber and a
// larger count in the vector.
enum { kGain, kRed, kGreen, kBlue };
// The camera counts exposure in microseconds and gain in millionths, colour gains in thousandths,
// while clients see seconds and plain factors: a gain of 1.5 is 1500000 raw, a red gain of 1.25 is
// 1250.
constexpr double kMillion = 1e6, kThousand = 1e3;

// Layout the stream announces for its frames. Pattern codes 0 to 3 index the table; 4, the value
// CameraFacts starts with and keeps when no frame told the pattern, falls back to mono.
INDI_PIXEL_FORMAT StreamPixelFormat(bool colour, uint32_t bayerPattern) {
  if (!colour) return INDI_MONO;
  static const INDI_PIXEL_FORMAT kBayer[] = {INDI_BAYER_RGGB, INDI_BAYER_GRBG, INDI_BAYER_GBRG, INDI_BAYER_BGGR};
  return bayerPattern < 4 ? kBayer[bayerPattern] : INDI_MONO;
}

bool Is16Bit(uint32_t format) { return ORLO_BYTES_PER_PIXEL(format) == 2; }

}  // namespace

// Only stores the entry and names the device; the camera is opened in Connect. The name has to be
// set here because the driver process holds several devices and picks the target of a message by
// comparing it with getDeviceName().
OrloCCD::OrloCCD(const host::ModuleApi &api, const Orlo_CameraListEntry &entry, const std::string &name, SimHooks *sim)
    : name_(name), entry_(entry), link_(api), sim_(sim) {
  setVersion(1, 0);
  setDeviceName(name_.c_str());
}

// Defines the properties before any camera is open, so the ranges are placeholders (minimum and
// maximum both 1) until DescribeCamera fills in the camera's limits. The capabilities are likewise
// provisional and are replaced in Connect.
bool OrloCCD::initProperties() {
  INDI::CCD::initProperties();
  SetCCDCapability(CCD_CAN_ABORT | CCD_CAN_BIN | CCD_CAN_SUBFRAME | CCD_HAS_STREAMING);

  IUFillNumber(&ControlsN[kGain], "GAIN", "Gain", "%.3f", 1, 1, 0.001, 1);
  IUFillNumber(&ControlsN[kRed], "WB_RED", "Red gain", "%.3f", 1, 1, 0.001, 1);
  IUFillNumber(&ControlsN[kGreen], "WB_GREEN", "Green gain", "%.3f", 1, 1, 0.001, 1);
  IUFillNumber(&ControlsN[kBlue], "WB_BLUE", "Blue gain", "%.3f", 1, 1, 0.001, 1);
  IUFillNumberVector(&ControlsNP, ControlsN, 4, getDeviceName(), kControlsName, "Controls", MAIN_CONTROL_TAB, IP_RW, 60,
                     IPS_IDLE);
  IUFillSwitch(&OneShotS[0], "AUTO_EXPOSURE", "Auto exposure", ISS_OFF);
  IUFillSwitch(&OneShotS[1], "WHITE_BALANCE", "White balance", ISS_OFF);
  // At most one of the two may be on, and both may be off, which is their resting state:
  // ISNewSwitch resets them as soon as it has read the request.
  IUFillSwitchVector(&OneShotSP, OneShotS, 2, getDeviceName(), kOneShotName, "One-shot", MAIN_CONTROL_TAB, IP_RW,
                     ISR_ATMOST1, 60, IPS_IDLE);
  IUFillText(&SimCamerasT[0], "CAMERAS", "Attached cameras", "");
  IUFillTextVector(&SimCamerasTP, SimCamerasT, 1, getDeviceName(), "SIM_CAMERAS", "Simulated cameras", "Simulator",
                   IP_WO, 60, IPS_IDLE);
  IUFillNumber(&SimCallsN[0], "CALLS", "Vendor calls", "%.0f", 0, 4294967295.0, 1, 0);
  IUFillNumberVector(&SimCallsNP, SimCallsN, 1, getDeviceName(), "SIM_CALLS", "Vendor calls", "Simulator", IP_RO, 60,
                     IPS_IDLE);
  addAuxControls();
  return true;
}

// Running total of simulator calls other than those of the camera list. The log is read in batches
// of 256 from position seen on, and a short batch means the end: 300 new records come as 256 and
// then 44. Both seen and the total live in the hooks, which all devices of the process share, so a
// record is counted once whichever device asks.
uint64_t SimHooks::CameraCalls() {
  vendorcam_sim_call calls[256];
  for (;;) {
    const uint32_t got = logRead(seen, calls, 256);
    for (uint32_t i = 0; i < got; ++i) {
      // The camera list (count, enumerate, the model read that tells whether
      // an open camera's handle is still alive) and the error reads it causes.
      const uint32_t ordinal = calls[i].ordinal;
      if (ordinal != 206 && ordinal != 181 && ordinal != 186 && ordinal != 192) ++cameraCalls;
    }
    // Advancing by what was read, not by the batch size, keeps the next read on the first unread
    // record.
    seen += got;
    if (got < 256) return cameraCalls;
  }
}

// The simulator properties are defined here and not in updateProperties, so clients see them
// whether or not the device is connected. The count is refreshed before its definition goes out.
void OrloCCD::ISGetProperties(const char *dev) {
  INDI::CCD::ISGetProperties(dev);
  if (sim_ != nullptr) {
    defineProperty(&SimCamerasTP);
    SimCallsN[0].value = static_cast<double>(sim_->CameraCalls());
    defineProperty(&SimCallsNP);
  }
}

// Called after each message a device has handled, so the number a client reads includes the calls
// that its message caused.
void OrloCCD::ReportSimCalls() {
  if (sim_ == nullptr) return;
  SimCallsN[0].value = static_cast<double>(sim_->CameraCalls());
  SimCallsNP.s = IPS_OK;
  IDSetNumber(&SimCallsNP, nullptr);
}

// Takes the simulator's camera description when the hooks are there, and hands every other text to
// the framework.
bool OrloCCD::ISNewText(const char *dev, const char *name, char *texts[], char *names[], int n) {
  if (sim_ != nullptr && dev != nullptr && std::strcmp(dev, getDeviceName()) == 0 &&
      std::strcmp(name, SimCamerasTP.name) == 0 && n == 1) {
    // Clients' tools split values at ';', so cameras may be separated by '|'.
    // Several attachments separated by '>' are made in turn within this one
    // message, so that no camera list runs between them (a camera unplugged
    // and plugged back at once).
    std::string description = texts[0];
    std::replace(description.begin(), description.end(), '|', ';');
    bool attached = true;
    // Walks the parts between '>' signs. For "a>b" the size is 3: start 0 finds the sign at 1,
    // start 2 runs to the end at 3, and start 4 ends the loop. An empty text still makes one pass,
    // with an empty description.
    for (size_t start = 0; start <= description.size();) {
      size_t end = description.find('>', start);
      if (end == std::string::npos) end = description.size();
      // The call stands before "&& attached" so that later parts are still made after one has
      // failed; a single failure puts the property in alert.
      attached = sim_->setCameras(description.substr(start, end - start).c_str()) == 0 && attached;
      start = end + 1;
    }
    SimCamerasTP.s = attached ? IPS_OK : IPS_ALERT;
    IDSetText(&SimCamerasTP, nullptr);
    return true;
  }
  return INDI::CCD::ISNewText(dev, name, texts, names, n);
}

// Runs after the connection state has changed. The camera's own controls exist for clients only
// while connected, and by then Connect has set their ranges and values.
bool OrloCCD::updateProperties() {
  INDI::CCD::updateProperties();
  if (isConnected()) {
    defineProperty(&ControlsNP);
    defineProperty(&OneShotSP);
    // Starts the TimerHit chain, which renews itself from there on. Without this no exposure would
    // ever be seen to finish.
    SetTimer(getCurrentPollingPeriod());
  } else {
    deleteProperty(ControlsNP.name);
    deleteProperty(OneShotSP.name);
  }
  return true;
}

// Shared by Connect and the return of an unplugged camera in ListedAs. It uses entry_, which each
// camera list refreshes, as the camera number in it may change.
bool OrloCCD::OpenCamera() {
  std::string reason;
  if (link_.Open(entry_, reason) != Orlo_Success) {
    LOGF_ERROR("%s", reason.c_str());
    return false;
  }
  return true;
}

bool OrloCCD::Connect() {
  if (!OpenCamera()) return false;
  lost_ = false;
  clientConnected_ = true;
  const CameraFacts &facts = link_.Facts();
  // Copies of what the camera holds now. They answer clients, spare needless transfers, and are
  // what RestoreSettings writes back after the camera was unplugged, so each change the camera
  // accepts has to update them.
  geometry_ = link_.StoredGeometry();
  exposureUs_ = link_.Get(ParamExposure);
  gain_ = link_.Get(ParamProperty40);
  red_ = link_.Get(ParamWbGain41);
  green_ = link_.Get(ParamWbGain4344);
  blue_ = link_.Get(ParamWbGain42);
  transferFormat_ = link_.Get(ParamCameraFormat);

  uint32_t capability = CCD_CAN_ABORT | CCD_CAN_SUBFRAME | CCD_HAS_STREAMING;
  // The list holds at least factor 1, so binning is offered only when there is a second factor to
  // choose.
  if (facts.binnings.size() > 1) capability |= CCD_CAN_BIN;
  if (facts.colour) capability |= CCD_HAS_BAYER;
  SetCCDCapability(capability);
  // Capture formats are added to the framework's list, so adding them again on a later connection
  // would show them twice. Their order is that of transferFormats, on which SetCaptureFormat
  // relies for its index.
  if (!formatsAdded_) {
    for (uint32_t format : facts.transferFormats) {
      const bool wide = Is16Bit(format);
      CaptureFormat capture{host::FormatName(format),
                            facts.colour ? (wide ? "RAW 16" : "RAW 8") : (wide ? "MONO 16" : "MONO 8"),
                            static_cast<uint8_t>(wide ? 16 : 8), format == transferFormat_};
      addCaptureFormat(capture);
    }
    formatsAdded_ = true;
  }
  DescribeCamera();
  LOGF_INFO("camera %u open (%ux%u, %u-bit, %s)", facts.serial, facts.sensorWidth, facts.sensorHeight, facts.bitDepth,
            facts.colour ? "colour" : "monochrome");
  return true;
}

// The camera's sizes, limits and lists, as the client shows them.
void OrloCCD::DescribeCamera() {
  const CameraFacts &facts = link_.Facts();
  // The module knows no pixel size: 0 says so rather than invent one.
  SetCCDParams(facts.sensorWidth, facts.sensorHeight, Is16Bit(transferFormat_) ? 16 : 8, 0, 0);
  PrimaryCCD.setMinMaxStep("CCD_EXPOSURE", "CCD_EXPOSURE_VALUE", facts.exposureMinUs / kMillion,
                           facts.exposureMaxUs / kMillion, 1e-6, false);
  // Dereferencing the result needs a non-empty list; ReadFacts guarantees it by adding factor 1
  // when the camera lists none.
  const uint32_t maxBin = *std::max_element(facts.binnings.begin(), facts.binnings.end());
  PrimaryCCD.setMinMaxStep("CCD_BINNING", "HOR_BIN", 1, maxBin, 1, false);
  PrimaryCCD.setMinMaxStep("CCD_BINNING", "VER_BIN", 1, maxBin, 1, false);
  if (facts.colour) {
    IUSaveText(&BayerT[0], "0");
    IUSaveText(&BayerT[1], "0");
    IUSaveText(&BayerT[2], host::BayerName(facts.bayerPattern));
  }
  ControlsN[kGain].min = facts.gainMin / kMillion;
  ControlsN[kGain].max = facts.gainMax / kMillion;
  for (int i : {kRed, kGreen, kBlue}) {
    // A monochrome camera has no colour gains, so their range collapses to 1, the same value
    // ReportControls shows for them.
    ControlsN[i].min = facts.colour ? facts.wbGainMin / kThousand : 1;
    ControlsN[i].max = facts.colour ? facts.wbGainMax / kThousand : 1;
  }
  ReportGeometry();
  ReportControls(IPS_OK);
}

// Clearing clientConnected_ ends the TimerHit chain at its next tick and keeps ListedAs from
// opening the camera again on its own.
bool OrloCCD::Disconnect() {
  link_.Close();
  lost_ = false;
  clientConnected_ = false;
  return true;
}

uint32_t OrloCCD::BytesPerSample() const { return Is16Bit(transferFormat_) ? 2 : 1; }

// Tells the framework the stored region. geometry_ counts binned pixels and the frame property
// counts sensor pixels: 640x480 at 100,50 with binning 2 is reported as 1280x960 at 200,100.
// Buffer and stream keep the binned size, so 16-bit samples need 640 * 480 * 2 = 614400 bytes.
void OrloCCD::ReportGeometry() {
  const uint32_t bin = geometry_.binning;
  PrimaryCCD.setBin(bin, bin);
  PrimaryCCD.setFrame(geometry_.x * bin, geometry_.y * bin, geometry_.width * bin, geometry_.height * bin);
  PrimaryCCD.setFrameBufferSize(geometry_.width * geometry_.height * BytesPerSample());
  // A recording writes its file's header as it starts, before the stream's
  // first frame: the stream knows the frames' size and layout beforehand.
  Streamer->setPixelFormat(StreamPixelFormat(link_.Facts().colour, link_.Facts().bayerPattern),
                           Is16Bit(transferFormat_) ? 16 : 8);
  Streamer->setSize(geometry_.width, geometry_.height);
}

// The framework writes the client's numbers into the frame property after
// UpdateCCDFrame and UpdateCCDBin return; the region the camera stored is
// reported again once the message is handled, so that it is what clients see.
void OrloCCD::ReportGeometryLater() {
  // A timer of 0 ms runs from the event loop after the current handler has returned. The device
  // may have been disconnected by then, hence the check inside.
  IEAddTimer(
      0,
      [](void *self) {
        auto *ccd = static_cast<OrloCCD *>(self);
        if (!ccd->isConnected()) return;
        ccd->ReportGeometry();
      },
      this);
}

// Shows the values the camera stored, not those the client asked for, so a refused or rounded
// request is visible as such.
void OrloCCD::ReportControls(IPState state) {
  ControlsN[kGain].value = gain_ / kMillion;
  ControlsN[kRed].value = link_.Facts().colour ? red_ / kThousand : 1;
  ControlsN[kGreen].value = link_.Facts().colour ? green_ / kThousand : 1;
  ControlsN[kBlue].value = link_.Facts().colour ? blue_ / kThousand : 1;
  ControlsNP.s = state;
  IDSetNumber(&ControlsNP, nullptr);
}

// Brings the exposure to the camera in whole microseconds, 0.5 s being 500000, and keeps what the
// camera made of it in exposureUs_. An exposure equal to the stored one returns early without a
// transfer.
bool OrloCCD::ApplyExposure(double seconds) {
  const CameraFacts &facts = link_.Facts();
  const double us = std::round(seconds * kMillion);
  // Written as a negated "inside" test so that a NaN, for which every comparison is false, is
  // refused too. It also has to come before the cast, since the limits are what make the value fit
  // 32 bits.
  if (!(us >= facts.exposureMinUs && us <= facts.exposureMaxUs)) {
    LOGF_ERROR("exposure %.6f s is outside the camera's limits %.6f .. %.6f s", seconds, facts.exposureMinUs / kMillion,
               facts.exposureMaxUs / kMillion);
    return false;
  }
  if (static_cast<uint32_t>(us) == exposureUs_) return true;
  Orlo_Result r = link_.Set(ParamExposure, static_cast<uint32_t>(us));
  if (r == Orlo_Success) r = link_.Send();
  if (r != Orlo_Success) {
    LOGF_ERROR("the camera refused the exposure: %s", host::ResultName(r).c_str());
    return false;
  }
  exposureUs_ = link_.Get(ParamExposure);
  return true;
}

// Returns without waiting for the frame: the capture is queued on the link and TimerHit picks up
// its end.
bool OrloCCD::StartExposure(float duration) {
  if (lost_) {
    LOG_ERROR("the camera is unplugged; waiting for it to return");
    return false;
  }
  // A new exposure that replaces a running one waits for that one's abort
  // to end (TimerHit starts it), so the event loop never blocks on it.
  if (link_.Aborting()) {
    // A value above 0 marks an exposure that is waiting. InExposure is set although nothing is
    // queued yet, so the client sees it running and TimerHit takes its first branch.
    pendingExposure_ = duration;
    exposureSeconds_ = duration;
    exposureStart_ = std::chrono::steady_clock::now();
    PrimaryCCD.setExposureDuration(duration);
    InExposure = true;
    return true;
  }
  pendingExposure_ = 0;
  if (!ApplyExposure(duration)) return false;
  const Orlo_Result r = link_.StartCapture();
  if (r != Orlo_Success) {
    LOGF_ERROR("the exposure could not start: %s", host::ResultName(r).c_str());
    return false;
  }
  // The countdown uses the duration the camera stored, which may differ from the one asked for
  // through rounding.
  exposureSeconds_ = exposureUs_ / kMillion;
  PrimaryCCD.setExposureDuration(exposureSeconds_);
  exposureStart_ = std::chrono::steady_clock::now();
  InExposure = true;
  return true;
}

// Drops a waiting exposure as well as a queued one. AbortCapture returns at once and the abort
// goes on in its own thread, which is why a following StartExposure may find Aborting() true.
bool OrloCCD::AbortExposure() {
  pendingExposure_ = 0;
  link_.AbortCapture();
  InExposure = false;
  return true;
}

// Copies the delivered frame into the framework's buffer. Depth and size come from the frame
// itself, and the buffer is resized before the copy so that it fits. The copy also frees the
// link's buffer, which the next StartCapture allocates anew.
void OrloCCD::FinishExposure() {
  const Orlo_Frame &frame = link_.Frame();
  {
    // StreamSink takes the same lock on the camera's worker thread. The block ends it before
    // ExposureComplete hands the image on.
    std::unique_lock<std::mutex> guard(ccdBufferLock);
    PrimaryCCD.setBPP(Is16Bit(frame.format) ? 16 : 8);
    PrimaryCCD.setFrameBufferSize(frame.size);
    std::memcpy(PrimaryCCD.getFrameBuffer(), frame.buffer, frame.size);
  }
  if (link_.Facts().colour) IUSaveText(&BayerT[2], host::BayerName(frame.bayerPattern));
  PrimaryCCD.setExposureLeft(0);
  InExposure = false;
  ExposureComplete(&PrimaryCCD);
}

// Periodic tick of the event loop: starts a waiting exposure, or updates the countdown and
// collects a finished one. It keeps running while the camera is unplugged, because the client's
// connection still stands.
void OrloCCD::TimerHit() {
  if (!clientConnected_) return;
  if (InExposure && pendingExposure_ > 0) {
    if (!link_.Aborting()) {
      const float duration = pendingExposure_;
      // Cleared first so that a refused start leaves no exposure marked as running; StartExposure
      // sets it again on success.
      InExposure = false;
      if (!StartExposure(duration)) PrimaryCCD.setExposureFailed();
    }
  } else if (InExposure) {
    Orlo_Result result = Orlo_Success;
    switch (link_.Poll(result)) {
      case CaptureState::Running: {
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - exposureStart_).count();
        // The frame can arrive later than the exposure time, with readout and transfer still to
        // come, so the time left is held at 0 rather than turning negative.
        PrimaryCCD.setExposureLeft(std::max(0.0, exposureSeconds_ - elapsed));
        break;
      }
      // Poll reports Done once and goes back to idle, so the result has to be dealt with in this
      // tick.
      case CaptureState::Done:
        if (result == Orlo_Success) {
          FinishExposure();
        } else {
          InExposure = false;
          PrimaryCCD.setExposureFailed();
          LOGF_ERROR("the exposure failed: %s", host::ResultName(result).c_str());
        }
        break;
      case CaptureState::Idle:
        break;
    }
  }
  SetTimer(getCurrentPollingPeriod());
}

// Takes sensor pixels from the framework and asks the camera for binned ones. The copies change
// only once the camera has accepted the region.
bool OrloCCD::UpdateCCDFrame(int x, int y, int w, int h) {
  if (x < 0 || y < 0 || w <= 0 || h <= 0) {
    LOG_ERROR("the region needs a positive size and offsets of 0 or more");
    return false;
  }
  const CameraFacts &facts = link_.Facts();
  if (static_cast<uint32_t>(x + w) > facts.sensorWidth || static_cast<uint32_t>(y + h) > facts.sensorHeight) {
    LOGF_ERROR("the region %d,%d %dx%d lies outside the sensor (%ux%u)", x, y, w, h, facts.sensorWidth,
               facts.sensorHeight);
    return false;
  }
  // Busy also covers an abort still under way, when the module holds a frame buffer sized for the
  // old region.
  if (link_.Busy()) {
    LOG_ERROR("the region cannot change while the camera captures");
    return false;
  }
  const uint32_t bin = geometry_.binning;
  // Integer division rounds down: at binning 2 an offset of 101 becomes 50 and a width of 641
  // becomes 320. The divisor is at least 1, as StoredGeometry raises a 0.
  Geometry wanted{x / bin, y / bin, w / bin, h / bin, bin};
  Geometry stored;
  const Orlo_Result r = link_.SetGeometry(wanted, stored);
  if (r != Orlo_Success) {
    LOGF_ERROR("the camera refused the region: %s", host::ResultName(r).c_str());
    return false;
  }
  geometry_ = stored;
  ReportGeometry();
  ReportGeometryLater();
  if (stored.x != wanted.x || stored.y != wanted.y || stored.width != wanted.width || stored.height != wanted.height) {
    LOGF_INFO("the camera rounded the region to %u,%u %ux%u (binned pixels)", stored.x, stored.y, stored.width,
              stored.height);
  }
  return true;
}

bool OrloCCD::UpdateCCDBin(int hor, int ver) {
  const std::vector<uint32_t> &listed = link_.Facts().binnings;
  // The cast is reached only for positive numbers, because the tests before it have already
  // refused the rest.
  if (hor != ver || hor <= 0 || std::find(listed.begin(), listed.end(), static_cast<uint32_t>(hor)) == listed.end()) {
    std::string list;
    for (uint32_t b : listed) list += (list.empty() ? "" : ", ") + std::to_string(b);
    LOGF_ERROR("binning %dx%d is not one of the camera's factors (%s, the same both ways)", hor, ver, list.c_str());
    return false;
  }
  if (link_.Busy()) {
    LOG_ERROR("the binning cannot change while the camera captures");
    return false;
  }
  // The same sensor area at the new factor.
  const uint32_t oldBin = geometry_.binning, bin = static_cast<uint32_t>(hor);
  // Multiplying before dividing keeps the precision: 333 pixels at binning 2 are 666 sensor
  // pixels, or 222 at binning 3, whereas 2 / 3 on its own would be 0.
  Geometry wanted{geometry_.x * oldBin / bin, geometry_.y * oldBin / bin, geometry_.width * oldBin / bin,
                  geometry_.height * oldBin / bin, bin};
  Geometry stored;
  const Orlo_Result r = link_.SetGeometry(wanted, stored);
  if (r != Orlo_Success) {
    LOGF_ERROR("the camera refused the binning: %s", host::ResultName(r).c_str());
    return false;
  }
  geometry_ = stored;
  ReportGeometry();
  ReportGeometryLater();
  return true;
}

// The index is the position in transferFormats, the order in which Connect added the formats.
bool OrloCCD::SetCaptureFormat(uint8_t index) {
  const std::vector<uint32_t> &formats = link_.Facts().transferFormats;
  if (index >= formats.size()) return false;
  if (link_.Busy()) {
    LOG_ERROR("the transfer format cannot change while the camera captures");
    return false;
  }
  Orlo_Result r = link_.Set(ParamCameraFormat, formats[index]);
  if (r == Orlo_Success) r = link_.Send();
  if (r != Orlo_Success) {
    LOGF_ERROR("the camera refused the transfer format: %s", host::ResultName(r).c_str());
    return false;
  }
  transferFormat_ = link_.Get(ParamCameraFormat);
  PrimaryCCD.setBPP(Is16Bit(transferFormat_) ? 16 : 8);
  // The sample width may have changed between 1 and 2 bytes, and with it the buffer size and the
  // depth announced to the stream.
  ReportGeometry();
  return true;
}

// Checks the complete message before the first Set, so one bad value changes nothing. The new
// values start as copies of the current ones, which lets a client send just some of the controls.
bool OrloCCD::ApplyControls(const double values[], char *names[], int n) {
  const CameraFacts &facts = link_.Facts();
  uint32_t gain = gain_, red = red_, green = green_, blue = blue_;
  for (int i = 0; i < n; ++i) {
    INumber *number = IUFindNumber(&ControlsNP, names[i]);
    if (number == nullptr) {
      LOGF_ERROR("unknown control %s", names[i]);
      return false;
    }
    if (!(values[i] >= number->min && values[i] <= number->max)) {
      LOGF_ERROR("%s %.3f is outside %.3f .. %.3f", number->label, values[i], number->min, number->max);
      return false;
    }
    const bool isGain = number == &ControlsN[kGain];
    if (!isGain && !facts.colour) {
      LOGF_ERROR("%s: the camera has no colour gains", number->label);
      return false;
    }
    // Rounds to the nearest raw unit; plain truncation could lose one when the product lands just
    // below a whole number.
    const uint32_t raw = static_cast<uint32_t>(std::lround(values[i] * (isGain ? kMillion : kThousand)));
    if (number == &ControlsN[kGain]) gain = raw;
    if (number == &ControlsN[kRed]) red = raw;
    if (number == &ControlsN[kGreen]) green = raw;
    if (number == &ControlsN[kBlue]) blue = raw;
  }
  if (link_.Busy()) {
    LOG_ERROR("the controls cannot change while the camera captures");
    return false;
  }
  Orlo_Result r = link_.Set(ParamProperty40, gain);
  // A monochrome camera gets its gain alone. All values travel in the single Send below.
  if (facts.colour) {
    if (r == Orlo_Success) r = link_.Set(ParamWbGain41, red);
    if (r == Orlo_Success) r = link_.Set(ParamWbGain4344, green);
    if (r == Orlo_Success) r = link_.Set(ParamWbGain42, blue);
  }
  if (r == Orlo_Success) r = link_.Send();
  if (r != Orlo_Success) {
    LOGF_ERROR("the camera refused the controls: %s", host::ResultName(r).c_str());
    return false;
  }
  // Read back after Send, which refreshes the settings from the camera, so rounded values are the
  // ones kept.
  gain_ = link_.Get(ParamProperty40);
  red_ = link_.Get(ParamWbGain41);
  green_ = link_.Get(ParamWbGain4344);
  blue_ = link_.Get(ParamWbGain42);
  return true;
}

bool OrloCCD::ISNewNumber(const char *dev, const char *name, double values[], char *names[], int n) {
  if (dev != nullptr && std::strcmp(dev, getDeviceName()) == 0 && std::strcmp(name, kControlsName) == 0) {
    // A refused value leaves the camera and the property as they were.
    ReportControls(ApplyControls(values, names, n) ? IPS_OK : IPS_ALERT);
    return true;
  }
  return INDI::CCD::ISNewNumber(dev, name, values, names, n);
}

bool OrloCCD::ISNewSwitch(const char *dev, const char *name, ISState *states, char *names[], int n) {
  if (dev != nullptr && std::strcmp(dev, getDeviceName()) == 0 && std::strcmp(name, kOneShotName) == 0) {
    IUUpdateSwitch(&OneShotSP, states, names, n);
    // Read before the reset on the next line, which switches both buttons off again so they act as
    // push buttons.
    const bool exposure = OneShotS[0].s == ISS_ON;
    IUResetSwitch(&OneShotSP);
    std::string reason;
    const Orlo_Result r = exposure ? link_.AutoExpose(reason) : link_.WhiteBalance(reason);
    if (r == Orlo_Success) {
      // The measurement has changed the camera's settings without passing through ApplyExposure or
      // ApplyControls, so the copies are fetched again.
      exposureUs_ = link_.Get(ParamExposure);
      red_ = link_.Get(ParamWbGain41);
      green_ = link_.Get(ParamWbGain4344);
      blue_ = link_.Get(ParamWbGain42);
      LOGF_INFO("%s: exposure %.6f s, gains %.3f %.3f %.3f", exposure ? "auto-exposure" : "white balance",
                exposureUs_ / kMillion, red_ / kThousand, green_ / kThousand, blue_ / kThousand);
      PrimaryCCD.setExposureDuration(exposureUs_ / kMillion);
      ReportControls(IPS_OK);
    } else {
      // The link gives no reason when it is busy or has no open camera; the name of the result
      // stands in then.
      LOGF_ERROR("%s", reason.empty() ? host::ResultName(r).c_str() : reason.c_str());
    }
    OneShotSP.s = r == Orlo_Success ? IPS_OK : IPS_ALERT;
    IDSetSwitch(&OneShotSP, nullptr);
    return true;
  }
  return INDI::CCD::ISNewSwitch(dev, name, states, names, n);
}

// Runs on the camera's worker thread, not in the event loop. The frame may be used only until this
// returns, since OnStreamFrame then queues its buffer again.
void OrloCCD::StreamSink(void *self, const Orlo_Frame &frame) {
  auto *ccd = static_cast<OrloCCD *>(self);
  std::unique_lock<std::mutex> guard(ccd->ccdBufferLock);
  ccd->Streamer->newFrame(static_cast<const uint8_t *>(frame.buffer), frame.size);
}

bool OrloCCD::StartStreaming() {
  if (lost_ || InExposure) return false;
  const double target = Streamer->getTargetExposure();
  // A target of 0 keeps the exposure the camera already has.
  if (target > 0 && !ApplyExposure(target)) return false;
  // The stream must know size and layout before its first frame, so this comes ahead of
  // StartStream.
  ReportGeometry();
  const Orlo_Result r = link_.StartStream(StreamSink, this);
  if (r != Orlo_Success) {
    LOGF_ERROR("the stream could not start: %s", host::ResultName(r).c_str());
    return false;
  }
  return true;
}

bool OrloCCD::StopStreaming() {
  link_.StopStream();
  return true;
}

// Ends what was running and closes the handle, but leaves clientConnected_ set; that is what lets
// ListedAs bring the camera back. The lost_ test makes repeated reports of the same loss do
// nothing.
void OrloCCD::CameraLost(const std::string &why) {
  if (lost_) return;
  lost_ = true;
  if (InExposure) {
    InExposure = false;
    PrimaryCCD.setExposureFailed();
  }
  // Stops a stream, aborts a queued capture and waits for that abort's thread before the handle
  // goes.
  link_.Close();
  LOGF_ERROR("%s; the driver reconnects when it returns", why.c_str());
  ISwitchVectorProperty *connection = getSwitch("CONNECTION");
  if (connection != nullptr) {
    connection->s = IPS_ALERT;
    IDSetSwitch(connection, nullptr);
  }
}

// Writes the remembered settings into a freshly opened camera. The Set calls only change the
// settings blob; SetGeometry at the end sends it, so everything goes over in one transfer.
bool OrloCCD::RestoreSettings() {
  Geometry stored;
  Orlo_Result r = link_.Set(ParamExposure, exposureUs_);
  if (r == Orlo_Success) r = link_.Set(ParamProperty40, gain_);
  if (r == Orlo_Success && link_.Facts().colour) {
    link_.Set(ParamWbGain41, red_);
    link_.Set(ParamWbGain4344, green_);
    link_.Set(ParamWbGain42, blue_);
  }
  if (r == Orlo_Success) r = link_.Set(ParamCameraFormat, transferFormat_);
  if (r == Orlo_Success) r = link_.SetGeometry(geometry_, stored);
  if (r != Orlo_Success) {
    LOGF_ERROR("the camera is back but refused its settings: %s", host::ResultName(r).c_str());
    return false;
  }
  geometry_ = stored;
  return true;
}

// Gets this camera's entry from each periodic list, or null when it is not listed. The outcomes
// are: newly lost, lost and back within one period, still open, or returned and to be reopened.
void OrloCCD::ListedAs(const Orlo_CameraListEntry *entry) {
  // With a null entry the last known one stays, which still supplies the serial number for the
  // message below.
  if (entry != nullptr) entry_ = *entry;
  // The framework counts a device whose connection is in alert as not
  // connected; the client's connection stands until it disconnects.
  if (!clientConnected_) return;
  if (entry == nullptr) {
    CameraLost("camera " + std::to_string(entry_.serialNumber) + " was unplugged");
    return;
  }
  // Unplugged and plugged back since the last list: the module lists it
  // closed, and the handle held here names no camera any more.
  if (!lost_ && entry->isOpen == 0)
    CameraLost("camera " + std::to_string(entry_.serialNumber) + " was unplugged and plugged back");
  // A camera that is listed and still open needs nothing. One just found plugged back has been
  // marked lost above and goes on to be reopened in this same call.
  if (!lost_) return;
  // On failure lost_ stays true, so the next list tries again.
  if (!OpenCamera()) return;
  if (!RestoreSettings()) {
    // The camera was opened just above, so it is closed again to let the next attempt start from a
    // fresh opening.
    link_.Close();
    return;
  }
  lost_ = false;
  ReportGeometry();
  LOGF_INFO("camera %u is back", entry_.serialNumber);
  ISwitchVectorProperty *connection = getSwitch("CONNECTION");
  if (connection != nullptr) {
    connection->s = IPS_OK;
    IDSetSwitch(connection, nullptr);
  }
}

}  // namespace orlo::indi
