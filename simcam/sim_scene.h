// sim_scene.h: what the pixel engine needs of an open camera: its scene
// parameters and the work memory its pixel calls reuse.
#pragma once

#include "sim_pixels.h"
#include "sim_state.h"

namespace simcam {

// The scene as the camera open under open sees it through format: sensor,
// region, binning, depth, colour filter, byte order, exposure, gain, gains and
// the index of the next frame.
SceneParams SceneOf(const OpenCamera &open, const WireFormat &format);

// The pixel work memory of an open camera's slot, lent to one call at a time
// so that a camera's captures and conversions after the first allocate
// nothing. A call that finds it lent out (two calls on one camera at once)
// works with memory of its own. Constructed with the state lock held; the
// destructor takes the call's lock again to give the memory back.
class ScratchLease {
 public:
  ScratchLease(Call &call, const OpenCamera &open);
  ~ScratchLease();
  ScratchLease(const ScratchLease &) = delete;
  ScratchLease &operator=(const ScratchLease &) = delete;
  PixelScratch &scratch() { return lent_ ? *lent_ : own_; }

 private:
  Call &call_;
  uint32_t slot_;
  PixelScratch *lent_ = nullptr;
  PixelScratch own_;
};

// Frees the work memory of a camera's slot as the camera closes, unless a
// call still uses it (that call keeps it for the slot's next camera). State
// lock held.
void ReleaseScratch(State &state, const OpenCamera &open);

}  // namespace simcam
