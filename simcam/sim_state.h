// sim_state.h: the library's whole state (attached cameras, open handles,
// faults, delays, capture block, call log) and the per-call frame that every
// ordinal runs in. Everything here is touched only with the state lock held.
#pragma once

#include <cstdint>

#include "sim_abi.h"
#include "sim_model.h"
#include "sim_os.h"
#include "vendorcam_sim.h"

namespace simcam {

constexpr uint32_t kMaxOpen = 64;
constexpr uint32_t kMaxFaults = 32;
constexpr uint32_t kMaxOrdinal = 300;
constexpr uint32_t kLogCapacity = 65536;
constexpr uint32_t kFirstHandle = 0x100;
constexpr uint32_t kMaxWaiters = 64;

enum StreamState : uint32_t { kIdle = 0, kVideo = 1, kTriggered = 2 };

// One handle given out by ordinal 150. A removed camera's handle stays here,
// marked gone, so that later calls with it fail with kErrCameraRemoved.
struct OpenCamera {
  uint32_t handle;  // 0: free slot
  bool gone;
  CameraDesc camera;  // property values as this open camera holds them
  WireFormat format;
  float rate;
  uint32_t stream;
  WireRequest request;
  uint32_t frames;  // frames delivered under this handle
  // The frame clock (sim_timing.h), in NowUs() microseconds: when the stream
  // started, and when the last frame handed out was due.
  uint64_t streamStartUs;
  uint64_t lastDueUs;
  // The stream's frames by the clock: the number of the last one handed out,
  // and those passed over because nobody asked in time.
  uint64_t lastIndex;
  uint64_t skipped;
  uint64_t deliveredUs;  // when the last capture returned its frames
};

struct Fault {
  bool active;
  uint32_t ordinal;
  bool anyProperty;
  uint32_t property;
  uint32_t mode;
  uint32_t k;
  uint32_t error;
  uint32_t seen;  // matching calls since the fault was set
};

struct State {
  bool initialised;
  uint32_t cameraCount;
  CameraDesc cameras[kMaxCameras];
  OpenCamera open[kMaxOpen];
  uint32_t nextHandle;
  Fault faults[kMaxFaults];
  uint32_t delayAll;
  uint32_t delay[kMaxOrdinal];
  bool blockCaptures;
  uint32_t releases;         // blocked captures allowed to pass
  bool waiter[kMaxWaiters];  // slots of the captures waiting right now
  uint32_t blockEpoch;       // counts block-off switches, so waiters see them
  bool logEnabled;
  // Off (vendorcam_sim_set_render): captures and conversions succeed and
  // keep their clock, but leave the caller's buffers as they are.
  bool render;
  vendorcam_sim_call *log;  // ring of kLogCapacity, allocated on first use
  uint64_t logTotal;        // calls logged since start
  uint64_t logBase;         // absolute index of the first call after the last clear
  uint64_t logGeneration;   // bumped by every clear
  // The timing of cameras whose description has no timing key
  // (vendorcam_sim_set_timing); a reset keeps it.
  uint32_t defaultTiming;  // kTimingReal or kTimingFast
};

// The state, initialised (VENDORCAM_SIM or the defaults) on first use.
State &St();
// Back to the initial state (rendering on); keeps the log buffer allocated
// and the default timing.
void ResetState(State &state);
// Replaces the attached cameras, keeping handles of cameras still attached.
void AttachCameras(State &state, const CameraDesc *cameras, uint32_t count);

OpenCamera *FindOpen(State &state, uint32_t handle);

// Ends the capture block: waiting captures pass, unused releases are dropped.
void EndBlock(State &state);
uint32_t BlockedCount(const State &state);

// Fault check for one call: true and the error when the call must fail.
bool CheckFault(State &state, uint32_t ordinal, bool hasProperty, uint32_t property, uint32_t &error);

void SetLastError(uint32_t error);
uint32_t GetLastError();

// The frame every ordinal runs in: takes the state lock, applies the delay
// (with the lock released), reserves the call's log entry in call order and
// checks the faults. Finish() records the result and, for 0, the last error.
class Call {
 public:
  Call(uint32_t ordinal, const uint64_t *args, uint32_t argCount, bool hasProperty = false, uint32_t property = 0);
  ~Call() = default;
  Call(const Call &) = delete;
  Call &operator=(const Call &) = delete;

  bool Faulted() const { return faulted_; }
  // The result of a call that an injected fault makes fail.
  uint32_t FaultResult() { return Fail(faultError_); }
  State &state() { return St(); }
  StateLock &lock() { return lock_; }
  void SetValue(float value);
  void SetFormat(const WireFormat *format);

  // Result of a failed call: 0, with error as the thread's last error.
  uint32_t Fail(uint32_t error);
  uint32_t Succeed(uint32_t result = 1);
  // The handle's open camera, or null after Fail with kErrBadHandle or kErrCameraRemoved.
  OpenCamera *Camera(uint32_t handle);

 private:
  vendorcam_sim_call *Entry();
  uint32_t Finish(uint32_t result, bool failed, uint32_t error);

  StateLock lock_;
  bool faulted_ = false;
  uint32_t faultError_ = 0;
  bool logged_ = false;
  uint64_t logIndex_ = 0;
  uint64_t logGeneration_ = 0;
};

inline uint64_t Addr(const void *pointer) { return reinterpret_cast<uintptr_t>(pointer); }

}  // namespace simcam
