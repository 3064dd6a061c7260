// frame_image.h: turning a captured Orlo_Frame into an image of grey, RGB or
// RGBA samples that the image writers store.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "orlo.h"

namespace orlo::host {

// Samples row by row, top-down, channels interleaved in R,G,B(,A) order; each
// sample 0..255 (depth 8) or 0..65535 (depth 16).
struct Image {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t channels = 0;  // 1 grey, 3 RGB, 4 RGBA
  uint32_t depth = 8;     // bits per sample: 8 or 16
  std::vector<uint16_t> samples;
  // Key and value pairs the file keeps beside the pixels where its type can
  // (PNG text chunks, TIFF tags); see frame_metadata.h.
  std::vector<std::pair<std::string, std::string>> metadata;
};

// How a delivered format lies in the buffer: bytes per pixel, channels,
// 16-bit samples or not, and which source sample feeds each output channel
// (R, G, B, A order).
struct PixelLayout {
  uint32_t format;
  uint32_t bytesPerPixel;
  uint32_t channels;
  bool wide;
  uint8_t source[4];
};
// The layout of a delivered format, null for one orlocam cannot store.
const PixelLayout *FindPixelLayout(uint32_t format);

// Bytes per pixel of a delivered format, 0 for a format orlocam cannot store.
uint32_t StoredBytesPerPixel(uint32_t format);
// Channels of the image a delivered format becomes (1, 3 or 4), 0 for one
// orlocam cannot store.
uint32_t StoredChannels(uint32_t format);

// Reads the frame's data by its format: 8-bit formats as they are, 16-bit
// samples (LSB-aligned, `bits` significant) scaled to the full 16 bits, B,G,R
// orders brought to R,G,B. Bayer and raw data become a grey image. False with a
// reason for an unknown format or a frame whose size is short of its image.
bool FrameToImage(const Orlo_Frame &frame, Image &image, std::string &error);

// The share (0..1) of the image's colour samples at full scale (255 or
// 65535) in the channel that has most of them; alpha is not counted.
double ClippedShare(const Image &image);

}  // namespace orlo::host
