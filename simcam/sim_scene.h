// sim_scene.h: the pixel engine's scene parameters of an open camera.
#pragma once

#include "sim_pixels.h"
#include "sim_state.h"

namespace simcam {

// The scene as the camera open under open sees it through format: sensor,
// region, binning, depth, colour filter, byte order, exposure, gain, gains and
// the index of the next frame.
SceneParams SceneOf(const OpenCamera &open, const WireFormat &format);

// Renders one raw frame; false when the engine could not (no work memory).
bool RenderRaw(const SceneParams &scene, void *out);

}  // namespace simcam
