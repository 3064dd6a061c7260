// sim_timing.h: the frame clock of a real-time camera. Frames come at the
// camera's frame rate (the rate of its format, ordinals 255 and 189) and never
// faster than its exposure (property 20) allows, counted on a monotonic clock
// from the stream's start; a camera in fast timing hands out every frame at
// once, as tests and benchmarks want.
#pragma once

#include <cstdint>

#include "sim_state.h"

namespace simcam {

// True when the open camera keeps real time: its description's timing key,
// else the library's default.
bool KeepsRealTime(const State &state, const OpenCamera &open);

// Microseconds between two frames: the longer of 1 / rate and the exposure.
uint64_t FramePeriodUs(const OpenCamera &open);

// Starts the frame clock as a stream starts (271 on, 178).
void StartFrameClock(OpenCamera &open, uint64_t nowUs);

// Takes the next count frames of a free-running stream and returns when the
// last of them is due. A frame is due one period after the one before; frames
// that finished while nobody asked are gone, so a caller more than a period
// late gets the newest finished frame at once and the clock goes on from it.
uint64_t TakeStreamFrames(OpenCamera &open, uint32_t count, uint64_t nowUs);

// The one frame a trigger releases (273): exposed from now on, and no sooner
// than a period after the previous frame.
uint64_t TakeTriggeredFrame(OpenCamera &open, uint64_t nowUs);

// With the call's lock held: waits until dueUs with the lock released, in
// short sleeps (no condition wait, so a thread ended inside it holds nothing).
// Returns the camera again, or null after Fail: closed or removed meanwhile
// (20, 16), or its stream no longer the kind the capture needs (22).
OpenCamera *WaitUntilDue(Call &call, uint32_t handle, uint32_t stream, uint64_t dueUs);

}  // namespace simcam
