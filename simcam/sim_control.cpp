// sim_control.cpp: the control interface (vendorcam_sim_*), exported by name.
#pragma GCC visibility push(default)
#include "vendorcam_sim.h"
#pragma GCC visibility pop

#include <cstring>

#include "sim_exports.h"
#include "sim_state.h"
#include "sim_timing.h"

using namespace simcam;

namespace {

// Lets a test steer and observe the simulated library: attach cameras, inject faults and delays,
// hold captures, read the call log and look into open cameras. Whatever touches the shared State
// does so under a StateLock, so a change appears whole to other holders of the lock. Per-camera
// calls look their handle up afresh with FindOpen and report an unknown one by -1 or 0. The static
// buffer below is filled and handed to AttachCameras within one lock hold, and it keeps about 33
// KB off the caller's stack.
CameraDesc gParsed[kMaxCameras];  // parse target, used under the state lock

// The fault slot for (ordinal, property): the one already set, else a free one.
Fault *FaultSlot(State &state, uint32_t ordinal, bool anyProperty, uint32_t property) {
  Fault *free = nullptr;
  // The scan goes on past a free slot, because a matching fault may sit behind it and taking the
  // free one would leave two entries for one key. An any-property fault and a single-property
  // fault of the same ordinal count as different keys.
  for (Fault &fault : state.faults) {
    if (fault.active && fault.ordinal == ordinal && fault.anyProperty == anyProperty &&
        (anyProperty || fault.property == property))
      return &fault;
    if (!fault.active && free == nullptr) free = &fault;
  }
  return free;
}

void SetFault(uint32_t ordinal, bool anyProperty, uint32_t property, uint32_t mode, uint32_t k, uint32_t error) {
  if (mode > VENDORCAM_SIM_FAIL_ALWAYS) return;
  StateLock lock;
  Fault *fault = FaultSlot(St(), ordinal, anyProperty, property);
  // The whole slot is replaced, so setting the same fault again also restarts its last field at 0.
  // With no slot left the request is dropped.
  if (fault != nullptr) *fault = Fault{true, ordinal, anyProperty, property, mode, k, error, 0};
}

uint64_t LogCount(const State &state) {
  // Entries since the last clear: with logBase 100 and logTotal 130 that is 30, capped at what the
  // ring can hold.
  uint64_t count = state.logTotal - state.logBase;
  return count < kLogCapacity ? count : kLogCapacity;
}

struct OrdinalAddress {
  uint32_t ordinal;
  void *address;
};

// Returns null for a number outside VENDORCAM_ORDINALS. It takes no lock, since the table is not
// written after its initialization.
void *Address(uint32_t ordinal) {
  static const OrdinalAddress table[] = {
#define SIMCAM_ADDRESS_ROW(ordinal, member, name, Return, parameters) \
  {ordinal, reinterpret_cast<void *>(&vendorcam_##ordinal)},
      VENDORCAM_ORDINALS(SIMCAM_ADDRESS_ROW)
#undef SIMCAM_ADDRESS_ROW
  };
  for (const OrdinalAddress &row : table)
    if (row.ordinal == ordinal) return row.address;
  return nullptr;
}

}  // namespace

extern "C" {

void VENDORCAM_SIM_CALL vendorcam_sim_reset(void) {
  StateLock lock;
  ResetState(St());
}

int32_t VENDORCAM_SIM_CALL vendorcam_sim_set_timing(int32_t mode) {
  if (mode != VENDORCAM_SIM_TIMING_REAL && mode != VENDORCAM_SIM_TIMING_FAST) return -1;
  StateLock lock;
  St().defaultTiming = mode == VENDORCAM_SIM_TIMING_FAST ? kTimingFast : kTimingReal;
  NotifyState();
  return 0;
}

void VENDORCAM_SIM_CALL vendorcam_sim_set_render(int32_t on) {
  StateLock lock;
  // With render off, the conversion ordinals check their arguments and succeed without writing to
  // the destination.
  St().render = on != 0;
}

int32_t VENDORCAM_SIM_CALL vendorcam_sim_set_cameras(const char *description) {
  StateLock lock;
  State &state = St();
  int32_t count = ParseCameras(description, gParsed);
  // A text that does not parse returns before AttachCameras, so the attached cameras stay as they
  // were.
  if (count < 0) return -1;
  AttachCameras(state, gParsed, static_cast<uint32_t>(count));
  return 0;
}

void VENDORCAM_SIM_CALL vendorcam_sim_fail(uint32_t ordinal, uint32_t mode, uint32_t k, uint32_t error) {
  SetFault(ordinal, true, 0, mode, k, error);
}

void VENDORCAM_SIM_CALL vendorcam_sim_fail_property(uint32_t ordinal, uint32_t property, uint32_t mode, uint32_t k,
                                                    uint32_t error) {
  SetFault(ordinal, false, property, mode, k, error);
}

void VENDORCAM_SIM_CALL vendorcam_sim_clear_faults(void) {
  StateLock lock;
  // All-zero bytes make active false, which is what FaultSlot takes for a free slot.
  std::memset(St().faults, 0, sizeof St().faults);
}

void VENDORCAM_SIM_CALL vendorcam_sim_set_delay(uint32_t ordinal, uint32_t milliseconds) {
  StateLock lock;
  State &state = St();
  // Ordinal 0 addresses the common delay; numbers from kMaxOrdinal up are ignored, as they would
  // index past the delay array.
  if (ordinal == 0)
    state.delayAll = milliseconds;
  else if (ordinal < kMaxOrdinal)
    state.delay[ordinal] = milliseconds;
}

void VENDORCAM_SIM_CALL vendorcam_sim_block_captures(int32_t on) {
  StateLock lock;
  State &state = St();
  if (on != 0) {
    state.blockCaptures = true;
    return;
  }
  EndBlock(state);
}

void VENDORCAM_SIM_CALL vendorcam_sim_release_captures(uint32_t count) {
  StateLock lock;
  State &state = St();
  // Releases count only while blocking is on, so they cannot be stored up ahead of a block.
  if (!state.blockCaptures) return;
  state.releases += count;
  NotifyState();
}

uint32_t VENDORCAM_SIM_CALL vendorcam_sim_blocked_captures(void) {
  StateLock lock;
  return BlockedCount(St());
}

int32_t VENDORCAM_SIM_CALL vendorcam_sim_wait_blocked(uint32_t count, uint32_t timeoutMs) {
  StateLock lock;
  State &state = St();
  uint64_t deadline = NowMs() + timeoutMs;
  // The count is tested again after each wait, so an early wake only costs another pass with the
  // time that remains. A timeout of 0 polls once without waiting.
  for (uint64_t now = NowMs(); BlockedCount(state) < count && now < deadline; now = NowMs())
    WaitState(static_cast<uint32_t>(deadline - now));
  return BlockedCount(state) >= count ? 1 : 0;
}

uint32_t VENDORCAM_SIM_CALL vendorcam_sim_log_count(void) {
  StateLock lock;
  return static_cast<uint32_t>(LogCount(St()));
}

uint32_t VENDORCAM_SIM_CALL vendorcam_sim_log_read(uint32_t first, vendorcam_sim_call *out, uint32_t capacity) {
  StateLock lock;
  State &state = St();
  uint64_t count = LogCount(state);
  if (out == nullptr || state.log == nullptr || first >= count) return 0;
  // Turns the caller's index, 0 being the oldest entry kept, into a running entry number. With
  // logTotal 15, count 5 and first 2, start is 12 and entries 12 to 14 can be copied; the modulo
  // below maps them into the ring.
  uint64_t start = state.logTotal - count + first;
  uint32_t copied = static_cast<uint32_t>(count - first < capacity ? count - first : capacity);
  for (uint32_t i = 0; i < copied; ++i) out[i] = state.log[(start + i) % kLogCapacity];
  return copied;
}

void VENDORCAM_SIM_CALL vendorcam_sim_log_clear(void) {
  StateLock lock;
  State &state = St();
  // Moving the base empties the log for readers without touching the ring, and logTotal keeps
  // running so that ring positions stay continuous.
  state.logBase = state.logTotal;
  ++state.logGeneration;
}

void VENDORCAM_SIM_CALL vendorcam_sim_log_enable(int32_t on) {
  StateLock lock;
  St().logEnabled = on != 0;
}

int32_t VENDORCAM_SIM_CALL vendorcam_sim_get_property(uint32_t handle, uint32_t property, float *value) {
  StateLock lock;
  OpenCamera *open = FindOpen(St(), handle);
  if (open == nullptr || value == nullptr || property >= kPropertyCount || !open->camera.prop[property].present)
    return -1;
  *value = open->camera.prop[property].value;
  return 0;
}

int32_t VENDORCAM_SIM_CALL vendorcam_sim_set_property(uint32_t handle, uint32_t property, float value) {
  StateLock lock;
  OpenCamera *open = FindOpen(St(), handle);
  if (open == nullptr || property >= kPropertyCount || !open->camera.prop[property].present) return -1;
  // Stores the value as given: unlike ordinal 256 there is no readOnly test and no clamping, so
  // even the sensor size can be changed, which ValidFormat then goes by.
  open->camera.prop[property].value = value;
  return 0;
}

uint32_t VENDORCAM_SIM_CALL vendorcam_sim_stream_state(uint32_t handle) {
  StateLock lock;
  OpenCamera *open = FindOpen(St(), handle);
  return open ? open->stream : 0;
}

uint32_t VENDORCAM_SIM_CALL vendorcam_sim_frame_counter(uint32_t handle) {
  StateLock lock;
  OpenCamera *open = FindOpen(St(), handle);
  return open ? open->frames : 0;
}

int32_t VENDORCAM_SIM_CALL vendorcam_sim_frame_clock(uint32_t handle, vendorcam_sim_clock *clock) {
  StateLock lock;
  OpenCamera *open = FindOpen(St(), handle);
  if (open == nullptr || clock == nullptr) return -1;
  *clock = vendorcam_sim_clock{};
  // The clock and the counters are read under one lock hold, so they belong together.
  clock->nowUs = NowUs();
  clock->streamStartUs = open->streamStartUs;
  clock->periodUs = FramePeriodUs(*open);
  clock->lastDueUs = open->lastDueUs;
  clock->deliveredUs = open->deliveredUs;
  clock->lastIndex = open->lastIndex;
  clock->skipped = open->skipped;
  clock->delivered = open->frames;
  clock->realTime = KeepsRealTime(St(), *open) ? 1 : 0;
  return 0;
}

int32_t VENDORCAM_SIM_CALL vendorcam_sim_get_format(uint32_t handle, void *format) {
  StateLock lock;
  OpenCamera *open = FindOpen(St(), handle);
  if (open == nullptr || format == nullptr) return -1;
  // Copies a whole WireFormat, so the caller's buffer must be at least that large.
  std::memcpy(format, &open->format, sizeof open->format);
  return 0;
}

void *VENDORCAM_SIM_CALL vendorcam_sim_ordinal(uint32_t ordinal) { return Address(ordinal); }

}  // extern "C"
