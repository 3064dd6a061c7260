// sim_state.cpp: the library state, hot plug, fault matching, the thread's
// last error and the per-call frame (delay, log entry, faults, result).
#include "sim_state.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace simcam {
namespace {

// Keeps one process-wide state and wraps each library call in a Call object. The constructor
// reserves a log slot, counts the call against the injected faults and then sleeps out a delay.
// Camera() resolves the handle, and Fail() or Succeed() completes the log entry through Finish().
// The lock can be released between these steps, so Call remembers its log index and generation and
// looks the entry up again instead of keeping a pointer.
State gState;  // zero-initialised; St() completes it on first use
thread_local uint32_t tLastError = 0;
CameraDesc gScratch[kMaxCameras];  // parse target, used under the state lock

// FNV-1a of the text last reported as faulty: a person is told once about
// a text, not at every reset of a test program that keeps it.
uint64_t gReportedText = 0;

uint64_t TextHash(const char *text) {
  uint64_t hash = 1469598103934665603ull;
  for (const char *c = text; *c != 0; ++c) hash = (hash ^ static_cast<unsigned char>(*c)) * 1099511628211ull;
  return hash;
}

// "vendorcam: VENDORCAM_SIM: <reason> at character N; ..." and the text with
// a caret under the fault. Written before the defaults are attached.
void ReportParseError(const char *text, const ParseError &error) {
  const uint64_t hash = TextHash(text);
  if (hash == gReportedText) return;
  gReportedText = hash;
  const size_t length = std::strlen(text);
  const size_t shown = length < 200 ? length : 200;
  // An offset past the shown part puts the caret at its end: with 300 characters and a fault at
  // 250, it stands under column 200.
  const size_t caret = error.offset < shown ? error.offset : shown;
  char line[512];
  std::snprintf(line, sizeof line,
                "vendorcam: VENDORCAM_SIM does not parse: %s at character %u; the default cameras are attached\n"
                "  %.*s\n  %*s^\n",
                error.reason, static_cast<unsigned>(error.offset + 1), static_cast<int>(shown), text,
                static_cast<int>(caret), "");
  WriteStderr(line);
}

// VENDORCAM_SIM when it is set and parses, else the default cameras (after a
// report of the fault on standard error).
void LoadInitialCameras(State &state) {
  const char *text = std::getenv("VENDORCAM_SIM");
  ParseError error{};
  // An unset variable takes the same path as a failed parse but is not reported. A count of 0 is a
  // valid result that attaches no camera.
  int32_t count = text ? ParseCameras(text, gScratch, &error) : -1;
  if (count < 0) {
    if (text != nullptr) ReportParseError(text, error);
    state.cameraCount = DefaultCameras(state.cameras);
    return;
  }
  std::memcpy(state.cameras, gScratch, sizeof(CameraDesc) * static_cast<uint32_t>(count));
  state.cameraCount = static_cast<uint32_t>(count);
}

bool FaultMatches(const Fault &fault, uint32_t ordinal, bool hasProperty, uint32_t property) {
  if (!fault.active || fault.ordinal != ordinal) return false;
  // A fault set for any property also matches calls that carry no property at all.
  return fault.anyProperty || (hasProperty && fault.property == property);
}

// Counts the matching call before deciding, so k is 1-based and 0 acts as 1. With FAIL_ONCE and k
// = 3, two calls pass, the third fails and the fault turns itself off.
bool FaultFires(Fault &fault) {
  ++fault.seen;
  uint32_t k = fault.k == 0 ? 1 : fault.k;
  switch (fault.mode) {
    case VENDORCAM_SIM_FAIL_ONCE:
      if (fault.seen != k) return false;
      fault.active = false;
      return true;
    case VENDORCAM_SIM_FAIL_FROM:
      return fault.seen >= k;
    default:
      return true;
  }
}

bool SerialAttached(const State &state, uint32_t serial) {
  for (uint32_t i = 0; i < state.cameraCount; ++i)
    if (state.cameras[i].serial == serial) return true;
  return false;
}

}  // namespace

State &St() {
  if (!gState.initialised) {
    gState.initialised = true;
    // Set here and not in ResetState, so handle numbering and default timing carry on across a
    // reset.
    gState.nextHandle = kFirstHandle;
    gState.defaultTiming = kTimingReal;
    ResetState(gState);
  }
  return gState;
}

void ResetState(State &state) {
  LoadInitialCameras(state);
  std::memset(state.open, 0, sizeof state.open);
  std::memset(state.faults, 0, sizeof state.faults);
  std::memset(state.delay, 0, sizeof state.delay);
  state.delayAll = 0;
  EndBlock(state);
  state.logEnabled = true;
  state.render = true;
  // Clearing the log moves its base up to the total and leaves the ring's contents alone. The new
  // generation stops calls begun before the clear from writing their results into it.
  state.logBase = state.logTotal;
  ++state.logGeneration;
  NotifyState();
}

void AttachCameras(State &state, const CameraDesc *cameras, uint32_t count) {
  // memmove permits a source that overlaps state.cameras. The count is not checked here, so it
  // must not exceed kMaxCameras.
  std::memmove(state.cameras, cameras, sizeof(CameraDesc) * count);
  state.cameraCount = count;
  for (OpenCamera &open : state.open) {
    // Compares against the new list, which must therefore be in place already. A handle once
    // marked gone stays gone, even if its serial is attached again later.
    if (open.handle == 0 || open.gone || SerialAttached(state, open.camera.serial)) continue;
    open.gone = true;
    open.stream = kIdle;
  }
  NotifyState();
}

void EndBlock(State &state) {
  state.blockCaptures = false;
  state.releases = 0;
  ++state.blockEpoch;
  // Drops BlockedCount to 0 at once, before the waiting captures have woken.
  std::memset(state.waiter, 0, sizeof state.waiter);
  NotifyState();
}

uint32_t BlockedCount(const State &state) {
  uint32_t count = 0;
  for (bool waiting : state.waiter) count += waiting ? 1 : 0;
  return count;
}

OpenCamera *FindOpen(State &state, uint32_t handle) {
  // Free slots hold handle 0, so without this test a lookup of 0 would return a free slot.
  if (handle == 0) return nullptr;
  for (OpenCamera &open : state.open)
    if (open.handle == handle) return &open;
  return nullptr;
}

bool CheckFault(State &state, uint32_t ordinal, bool hasProperty, uint32_t property, uint32_t &error) {
  bool fails = false;
  for (Fault &fault : state.faults) {
    if (!FaultMatches(fault, ordinal, hasProperty, property)) continue;
    uint32_t faultError = fault.error;
    // The loop runs on after a hit so that every matching fault counts the call. The first one to
    // fire, in slot order, supplies the error; a later FAIL_ONCE that fires on the same call is
    // used up as well.
    if (FaultFires(fault) && !fails) {
      fails = true;
      error = faultError;
    }
  }
  return fails;
}

void SetLastError(uint32_t error) { tLastError = error; }
uint32_t GetLastError() { return tLastError; }

Call::Call(uint32_t ordinal, const uint64_t *args, uint32_t argCount, bool hasProperty, uint32_t property) {
  State &state = St();
  // If the allocation fails, the call simply runs unlogged and a later call tries again.
  if (state.logEnabled && state.log == nullptr) state.log = new (std::nothrow) vendorcam_sim_call[kLogCapacity];
  if (state.logEnabled && state.log != nullptr) {
    logged_ = true;
    logIndex_ = state.logTotal++;
    logGeneration_ = state.logGeneration;
    vendorcam_sim_call &entry = state.log[logIndex_ % kLogCapacity];
    std::memset(&entry, 0, sizeof entry);
    entry.ordinal = ordinal;
    entry.argCount = argCount > 7 ? 7 : argCount;
    for (uint32_t i = 0; i < entry.argCount; ++i) entry.arg[i] = args[i];
    entry.threadId = CurrentThreadId();
    entry.beganUs = NowUs();
  }
  // Checked before the delay releases the lock, so faults count calls in the order they began, not
  // the order in which their sleeps end.
  faulted_ = CheckFault(state, ordinal, hasProperty, property, faultError_);
  // A per-ordinal delay of 0 means unset and falls back to delayAll, so a single ordinal cannot be
  // exempted from it.
  uint32_t delay = ordinal < kMaxOrdinal && state.delay[ordinal] ? state.delay[ordinal] : state.delayAll;
  if (delay != 0) {
    lock_.Unlock();
    SleepMs(delay);
    lock_.Lock();
  }
}

vendorcam_sim_call *Call::Entry() {
  State &state = St();
  if (!logged_ || logGeneration_ != state.logGeneration || state.log == nullptr) return nullptr;
  // The ring has reused the slot. Entry 5 survives while logTotal is at most 65541; the next call
  // has index 65541, which also maps to slot 5.
  if (state.logTotal - logIndex_ > kLogCapacity) return nullptr;
  return &state.log[logIndex_ % kLogCapacity];
}

void Call::SetValue(float value) {
  lock_.Lock();
  if (vendorcam_sim_call *entry = Entry()) entry->value = value;
}

void Call::SetFormat(const WireFormat *format) {
  lock_.Lock();
  vendorcam_sim_call *entry = Entry();
  if (entry != nullptr && format != nullptr) std::memcpy(entry->format, format, sizeof entry->format);
}

uint32_t Call::Finish(uint32_t result, bool failed, uint32_t error) {
  // Camera() gets here through Fail() with the lock already taken, so a repeated Lock() on the
  // same object has to be harmless.
  lock_.Lock();
  if (vendorcam_sim_call *entry = Entry()) {
    entry->result = result;
    entry->endedUs = NowUs();
  }
  // Success leaves the thread's previous error in place.
  if (failed) SetLastError(error);
  return result;
}

uint32_t Call::Fail(uint32_t error) { return Finish(0, true, error); }
uint32_t Call::Succeed(uint32_t result) { return Finish(result, false, 0); }

// A null return has already recorded the failure, so the caller need only return 0. The pointer
// leads into the shared state and must be fetched again after the lock has been released.
OpenCamera *Call::Camera(uint32_t handle) {
  lock_.Lock();
  OpenCamera *open = FindOpen(St(), handle);
  if (open == nullptr) {
    Fail(kErrBadHandle);
    return nullptr;
  }
  if (open->gone) {
    Fail(kErrCameraRemoved);
    return nullptr;
  }
  return open;
}

}  // namespace simcam
