// view_preview.h: what the viewer shows of a frame: an 8-bit picture (grey or
// R,G,B), reduced by a whole step for the preview, and the histogram of each
// channel with its clipped fraction.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "orlo.h"

namespace orlocam {

// How the bytes of a preview picture lie: its own grey or R,G,B samples, or,
// at full resolution, an 8-bit frame as delivered (B,G,R or B,G,R,A), which
// the JPEG encoder reads in place.
enum class PixelOrder { Grey, Rgb, Bgr, Bgrx };

struct PreviewImage {
  uint32_t width = 0, height = 0;
  uint32_t channels = 0;  // 1 grey, 3 colour
  PixelOrder order = PixelOrder::Grey;
  std::vector<uint8_t> pixels;    // the samples, unless data points into the frame
  const uint8_t *data = nullptr;  // the first row: pixels.data() or the frame's buffer
  uint32_t rowBytes = 0;
};

// One channel on the 8-bit scale: 256 bins, the mean level and the fraction
// of samples at the top of the sensor's range (clipped).
struct ChannelStats {
  std::array<uint32_t, 256> histogram{};
  double mean = 0.0;
  double clipped = 0.0;
};

struct FrameStats {
  std::vector<ChannelStats> channels;  // R,G,B or one grey
};

// The frame's picture taking every step-th pixel of every step-th row (step
// 1: all of it), with alpha left out and 16-bit samples brought to 8 bits by
// their significant bits. At step 1 an 8-bit frame is used as it lies (data
// points into the frame, which must outlive the picture). Returns false with a reason for a format orlocam
// cannot show or a frame short of its image.
bool MakePreview(const Orlo_Frame &frame, uint32_t step, PreviewImage &image, std::string &error);

// The histogram of every channel, over every step-th pixel of every step-th
// row of the frame, on the 8-bit scale; a sample counts as clipped when it
// holds the largest value of its significant bits.
bool MeasureFrame(const Orlo_Frame &frame, uint32_t step, FrameStats &stats, std::string &error);

}  // namespace orlocam
