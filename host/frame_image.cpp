// frame_image.cpp: the byte layouts of the delivered image formats, in one table.
#include "frame_image.h"

#include <algorithm>

#include <cstring>

#include "names.h"

namespace orlo::host {

namespace {

// Turns a delivered frame into interleaved 16-bit samples, driven by one table row per format.
// FrameToImage finds the row, checks the buffer against the size that row implies, then fetches
// each output channel through ReadSample. The size and channel queries read the same rows, so they
// agree with the conversion. ClippedShare works on the finished Image and relies on Widen mapping
// a sensor's top value to 65535.
constexpr PixelLayout kLayouts[] = {
    {Orlo_FormatRaw8, 1, 1, false, {0}},
    {Orlo_FormatRaw16, 2, 1, true, {0}},
    {Orlo_FormatMono8, 1, 1, false, {0}},
    {Orlo_FormatMono16, 2, 1, true, {0}},
    {Orlo_FormatBayer8, 1, 1, false, {0}},
    {Orlo_FormatBayer16, 2, 1, true, {0}},
    {Orlo_FormatRgb24, 3, 3, false, {2, 1, 0}},          // B,G,R top-down
    {Orlo_FormatRgb48, 6, 3, true, {0, 1, 2}},           // R,G,B 16-bit samples
    {Orlo_FormatRgba32, 4, 4, false, {2, 1, 0, 3}},      // B,G,R,A top-down
    {Orlo_FormatRgb24Finished, 3, 3, false, {0, 1, 2}},  // R,G,B top-down
};

// A `bits`-bit sample stretched to 16 bits (values above the range saturate).
uint16_t Widen(uint16_t raw, uint32_t bits) {
  if (bits == 0 || bits >= 16) return raw;
  uint32_t top = (1u << bits) - 1;
  // Clamping first keeps the scaled result within 16 bits. With 12 bits, top is 4095: 2048 becomes
  // 32775 and 4095 becomes 65535. At 15 bits the product still fits in 32 bits.
  uint32_t v = raw > top ? top : raw;
  return static_cast<uint16_t>(v * 65535u / top);
}

uint16_t ReadSample(const uint8_t *pixel, const PixelLayout &layout, uint32_t index, uint32_t bits) {
  if (!layout.wide) return pixel[index];
  uint16_t raw = 0;
  // Copied bytewise because the pixel address need not be aligned for uint16_t; index counts
  // samples, hence the factor of two.
  std::memcpy(&raw, pixel + 2 * index, sizeof raw);
  return Widen(raw, bits);
}

}  // namespace

const PixelLayout *FindPixelLayout(uint32_t format) {
  for (const PixelLayout &row : kLayouts)
    if (row.format == format) return &row;
  return nullptr;
}

uint32_t StoredBytesPerPixel(uint32_t format) {
  const PixelLayout *layout = FindPixelLayout(format);
  return layout != nullptr ? layout->bytesPerPixel : 0;
}

uint32_t StoredChannels(uint32_t format) {
  const PixelLayout *layout = FindPixelLayout(format);
  return layout != nullptr ? layout->channels : 0;
}

bool FrameToImage(const Orlo_Frame &frame, Image &image, std::string &error) {
  const PixelLayout *layout = FindPixelLayout(frame.format);
  if (layout == nullptr) {
    error = "cannot store a frame of format " + FormatName(frame.format);
    return false;
  }
  // Widened before multiplying, since 65536x65536 would wrap to 0 in 32 bits. A zero width or
  // height gives 0 and is refused below.
  uint64_t needed = uint64_t(frame.width) * frame.height * layout->bytesPerPixel;
  uint64_t held = frame.size < frame.bufferSize ? frame.size : frame.bufferSize;
  if (frame.buffer == nullptr || needed == 0 || needed > held) {
    error = "the frame holds " + std::to_string(held) + " bytes, short of its " + std::to_string(frame.width) + "x" +
            std::to_string(frame.height) + " image";
    return false;
  }
  image.width = frame.width;
  image.height = frame.height;
  image.channels = layout->channels;
  image.depth = layout->wide ? 16 : 8;
  image.samples.resize(size_t(frame.width) * frame.height * layout->channels);
  const uint8_t *data = static_cast<const uint8_t *>(frame.buffer);
  uint16_t *out = image.samples.data();
  size_t pixels = size_t(frame.width) * frame.height;
  for (size_t p = 0; p < pixels; ++p) {
    const uint8_t *pixel = data + p * layout->bytesPerPixel;
    // For Rgb24, source {2, 1, 0} makes output red read byte 2 of the pixel.
    for (uint32_t c = 0; c < layout->channels; ++c) *out++ = ReadSample(pixel, *layout, layout->source[c], frame.bits);
  }
  return true;
}

double ClippedShare(const Image &image) {
  // Only the count drops alpha; the stride below stays at image.channels.
  const uint32_t colours = image.channels == 4 ? 3 : image.channels;
  const size_t pixels = size_t(image.width) * image.height;
  if (colours == 0 || pixels == 0 || image.samples.size() < pixels * image.channels) return 0.0;
  const uint16_t top = image.depth == 16 ? 65535 : 255;
  double most = 0.0;
  for (uint32_t c = 0; c < colours; ++c) {
    size_t clipped = 0;
    for (size_t i = 0; i < pixels; ++i) clipped += image.samples[i * image.channels + c] == top ? 1 : 0;
    // The worst channel wins, not the average: 10% red and 40% green give 0.4.
    most = std::max(most, double(clipped) / double(pixels));
  }
  return most;
}

}  // namespace orlo::host
