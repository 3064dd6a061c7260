// view_preview.cpp: frames reduced to the preview picture and measured for
// the histogram, read in place from the delivered layout (frame_image.h).
#include "view_preview.h"

#include <cstring>

#include "frame_image.h"
#include "names.h"

namespace orlocam {
using namespace orlo::host;

namespace {

// The frame's layout and the bits of its samples, after the checks that the
// frame holds its image.
struct Source {
  const PixelLayout *layout = nullptr;
  const uint8_t *data = nullptr;
  uint32_t bits = 8;
  uint32_t channels = 0;  // shown channels: alpha left out
};

// Both MakePreview and MeasureFrame go through this check first, so their loops can index the
// buffer without bounds tests. A step of 0 is refused here because Reduced would divide by it and
// the loops would never advance. On failure the callers return before touching their output.
bool OpenSource(const Orlo_Frame &frame, uint32_t step, Source &source, std::string &error) {
  if (step == 0) return error = "a step of 0 pixels", false;
  source.layout = FindPixelLayout(frame.format);
  if (source.layout == nullptr) {
    error = "cannot show a frame of format " + FormatName(frame.format);
    return false;
  }
  // The first factor is widened so that the whole product is computed in 64 bits; a large width
  // times height could wrap in 32 bits and pass the check below.
  const uint64_t needed = uint64_t(frame.width) * frame.height * source.layout->bytesPerPixel;
  // The smaller of the two sizes counts, so neither a short delivery nor a short buffer lets a
  // read run past the end.
  const uint64_t held = frame.size < frame.bufferSize ? frame.size : frame.bufferSize;
  if (frame.buffer == nullptr || needed == 0 || needed > held) {
    error = "the frame holds " + std::to_string(held) + " bytes, short of its image";
    return false;
  }
  source.data = static_cast<const uint8_t *>(frame.buffer);
  // A wide format whose stated depth lies outside 8 to 16 is treated as using all 16 bits. This
  // keeps bits within 8 to 16, which To8 relies on for its shifts.
  source.bits = !source.layout->wide ? 8 : (frame.bits >= 8 && frame.bits <= 16 ? frame.bits : 16);
  source.channels = source.layout->channels == 4 ? 3 : source.layout->channels;
  return true;
}

// A sample as delivered (LSB-aligned for 16-bit samples).
inline uint32_t RawSample(const uint8_t *pixel, const PixelLayout &layout, uint32_t index) {
  if (!layout.wide) return pixel[index];
  uint16_t raw = 0;
  // Copying the two bytes avoids a misaligned 16-bit read, since the buffer is only known as
  // bytes.
  std::memcpy(&raw, pixel + 2 * index, sizeof raw);
  return raw;
}

// Scales by dropping low bits: at 12 bits, 2048 becomes 128 and 4095 becomes 255. Stray higher
// bits are clamped first; otherwise 5000 would shift to 312 and wrap to 56 in the cast.
inline uint8_t To8(uint32_t raw, uint32_t bits) {
  const uint32_t top = (1u << bits) - 1;
  if (raw > top) raw = top;
  return static_cast<uint8_t>(bits == 8 ? raw : raw >> (bits - 8));
}

// Rounds up to match the number of passes of the sampling loops: 10 pixels at step 4 give 3, for
// positions 0, 4 and 8. MakePreview sizes its buffer by this, so the two must agree.
uint32_t Reduced(uint32_t size, uint32_t step) { return (size + step - 1) / step; }

bool SameOrder(const PixelLayout &layout, const uint8_t (&order)[3]) {
  return layout.source[0] == order[0] && layout.source[1] == order[1] && layout.source[2] == order[2];
}

// The order of an 8-bit layout the encoder reads as it is; false for others.
bool InPlaceOrder(const PixelLayout &layout, PixelOrder &order) {
  constexpr uint8_t kRgb[3] = {0, 1, 2}, kBgr[3] = {2, 1, 0};
  if (layout.wide) return false;
  if (layout.bytesPerPixel == 1) return order = PixelOrder::Grey, true;
  if (layout.bytesPerPixel == 3 && SameOrder(layout, kRgb)) return order = PixelOrder::Rgb, true;
  if (layout.bytesPerPixel == 3 && SameOrder(layout, kBgr)) return order = PixelOrder::Bgr, true;
  if (layout.bytesPerPixel == 4 && SameOrder(layout, kBgr)) return order = PixelOrder::Bgrx, true;
  return false;
}

}  // namespace

bool MakePreview(const Orlo_Frame &frame, uint32_t step, PreviewImage &image, std::string &error) {
  Source src;
  if (!OpenSource(frame, step, src, error)) return false;
  const PixelLayout &layout = *src.layout;
  image.width = Reduced(frame.width, step);
  image.height = Reduced(frame.height, step);
  image.channels = src.channels;
  const size_t rowBytes = size_t(frame.width) * layout.bytesPerPixel;
  // The order is filled in only when the layout matches; other layouts, such as R,G,B,A, fall
  // through to the copy even at step 1.
  if (step == 1 && InPlaceOrder(layout, image.order)) {
    image.data = src.data;
    image.rowBytes = static_cast<uint32_t>(rowBytes);
    return true;
  }
  image.order = src.channels == 1 ? PixelOrder::Grey : PixelOrder::Rgb;
  image.pixels.resize(size_t(image.width) * image.height * image.channels);
  // Taken after the resize, which may move the storage.
  image.data = image.pixels.data();
  image.rowBytes = image.width * image.channels;
  uint8_t *out = image.pixels.data();
  for (uint32_t y = 0; y < frame.height; y += step) {
    const uint8_t *row = src.data + y * rowBytes;
    for (uint32_t x = 0; x < frame.width; x += step) {
      const uint8_t *pixel = row + size_t(x) * layout.bytesPerPixel;
      for (uint32_t c = 0; c < src.channels; ++c) *out++ = To8(RawSample(pixel, layout, layout.source[c]), src.bits);
    }
  }
  return true;
}

bool MeasureFrame(const Orlo_Frame &frame, uint32_t step, FrameStats &stats, std::string &error) {
  Source src;
  if (!OpenSource(frame, step, src, error)) return false;
  const PixelLayout &layout = *src.layout;
  // Replaces earlier results, so a reused stats object does not accumulate across frames.
  stats.channels.assign(src.channels, ChannelStats{});
  const uint32_t top = (1u << src.bits) - 1;
  std::vector<uint64_t> clipped(src.channels, 0), sum(src.channels, 0);
  uint64_t count = 0;
  const size_t rowBytes = size_t(frame.width) * layout.bytesPerPixel;
  for (uint32_t y = 0; y < frame.height; y += step) {
    const uint8_t *row = src.data + y * rowBytes;
    for (uint32_t x = 0; x < frame.width; x += step) {
      const uint8_t *pixel = row + size_t(x) * layout.bytesPerPixel;
      for (uint32_t c = 0; c < src.channels; ++c) {
        const uint32_t raw = RawSample(pixel, layout, layout.source[c]);
        const uint8_t level = To8(raw, src.bits);
        ++stats.channels[c].histogram[level];
        sum[c] += level;
        // Compared on the raw sample, not the 8-bit level: at 12 bits, 4080 also lands in bin 255
        // but is not clipped, while 4095 is.
        clipped[c] += raw >= top;
      }
      ++count;
    }
  }
  for (uint32_t c = 0; c < src.channels && count > 0; ++c) {
    stats.channels[c].mean = double(sum[c]) / double(count);
    stats.channels[c].clipped = double(clipped[c]) / double(count);
  }
  return true;
}

}  // namespace orlocam
