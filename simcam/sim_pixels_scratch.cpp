// sim_pixels_scratch.cpp: the pixel engine's reusable work memory.
#include <new>

#include "sim_pixels_scene.h"

namespace simcam {

PixelScratch::Buffers *PixelScratch::Get() {
  if (buffers_ == nullptr) buffers_ = new (std::nothrow) Buffers;
  return buffers_;
}

void PixelScratch::Release() {
  delete buffers_;
  buffers_ = nullptr;
}

}  // namespace simcam
