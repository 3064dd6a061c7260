// sim_timing.cpp: the frame clock of the real-time cameras (see sim_timing.h).
#include "sim_timing.h"

#include <algorithm>
#include <cmath>

namespace simcam {
namespace {

// The longest sleep between two looks at the camera, so that a close or a
// stream stop ends a wait for a slow frame soon.
constexpr uint64_t kWaitSliceUs = 10000;

}  // namespace

// The default is read at each query, so changing it also affects cameras already open, unless
// their description sets its own timing.
bool KeepsRealTime(const State &state, const OpenCamera &open) {
  const uint32_t timing = open.camera.timing == kTimingDefault ? state.defaultTiming : open.camera.timing;
  return timing == kTimingReal;
}

uint64_t FramePeriodUs(const OpenCamera &open) {
  double period = 0.0;
  if (std::isfinite(open.rate) && open.rate > 0.0f) period = 1e6 / open.rate;
  const Property &exposure = open.camera.prop[kPropExposure];
  if (exposure.present && std::isfinite(exposure.value)) period = std::max(period, exposure.value * 1000.0);
  // The lower bound of 1 keeps TakeStreamFrames from dividing by zero when neither rate nor
  // exposure is usable; the upper bound keeps the rounding within integer range.
  return std::max<uint64_t>(1, static_cast<uint64_t>(std::llround(std::min(period, 1e12))));
}

void StartFrameClock(OpenCamera &open, uint64_t nowUs) {
  open.streamStartUs = nowUs;
  open.lastDueUs = nowUs;
  open.lastIndex = 0;
  open.skipped = 0;
}

uint64_t TakeStreamFrames(OpenCamera &open, uint32_t count, uint64_t nowUs) {
  const uint64_t period = FramePeriodUs(open);
  for (uint32_t i = 0; i < count; ++i) {
    uint64_t periods = 1;
    // With period 100 and last due 1000, a request at 1350 advances 3 periods: 2 frames are
    // skipped and the frame due at 1300 is returned. At 1150 only one period passes, giving 1100.
    if (open.lastDueUs + 2 * period <= nowUs) periods = (nowUs - open.lastDueUs) / period;
    open.skipped += periods - 1;
    open.lastIndex += periods;
    open.lastDueUs += periods * period;
  }
  return open.lastDueUs;
}

uint64_t TakeTriggeredFrame(OpenCamera &open, uint64_t nowUs) {
  const Property &exposure = open.camera.prop[kPropExposure];
  const double exposureUs = exposure.present && std::isfinite(exposure.value) ? exposure.value * 1000.0 : 0.0;
  const uint64_t exposed = nowUs + static_cast<uint64_t>(std::max(0.0, std::min(exposureUs, 1e12)));
  // With a 100 ms period, 15 ms exposure and last due 1000 ms, a trigger at 1020 is due at 1100,
  // one at 1200 at 1215.
  open.lastDueUs = std::max(exposed, open.lastDueUs + FramePeriodUs(open));
  ++open.lastIndex;
  return open.lastDueUs;
}

OpenCamera *WaitUntilDue(Call &call, uint32_t handle, uint32_t stream, uint64_t dueUs) {
  for (uint64_t now = NowUs(); now < dueUs; now = NowUs()) {
    call.lock().Unlock();
    SleepUs(static_cast<uint32_t>(std::min(dueUs - now, kWaitSliceUs)));
    call.lock().Lock();
    // The camera may have changed during the sleep, so it is looked up afresh. FindOpen records no
    // failure; that is left to Camera() below, which also runs when no wait was needed.
    const OpenCamera *open = FindOpen(call.state(), handle);
    if (open == nullptr || open->gone || open->stream != stream) break;
  }
  OpenCamera *open = call.Camera(handle);
  if (open != nullptr && open->stream != stream) {
    call.Fail(kErrStreamState);
    return nullptr;
  }
  return open;
}

}  // namespace simcam
