// sim_pixels_reference.cpp: plain scalar versions of the renderer and the
// conversions, one sample or pixel at a time straight from the model. They are
// slow on purpose: the tests hold the fast paths to them byte for byte.
#include <algorithm>

#include "sim_pixels_scene.h"

namespace simcam::detail {
namespace {

// The footprint's span decides the path: where it meets the square on both axes, the sensor pixels
// are summed one by one. Elsewhere the scene is a column level times a row level, so two separate
// sums suffice. The fast renderer has to split samples by the same test, since the two paths round
// differently.
uint32_t ReferenceSample(const SceneParams &p, const Square &square, uint32_t i, uint32_t j) {
  const Footprint fx = ColumnFootprint(p, i), fy = RowFootprint(p, j);
  if (Overlaps(fx, square.x0, square.x0 + square.side) && Overlaps(fy, square.y0, square.y0 + square.side))
    return OverlaySample(p, square, i, j);
  const Site site = SiteAt(p.pattern, i, j);
  return BaseSample(ColumnFactor(p, site, ColumnLevelSum(p, site, fx)), RowFactor(p, RowLevelSum(p, fy)),
                    float(MaxLevel(p)));
}

// Reflects about the edge sample, so -1 becomes 1 and n becomes n - 2. That keeps the parity of
// the index and with it the Bayer site. An axis of one sample falls back to 0. Only neighbours one
// step outside are reflected correctly.
uint32_t MirrorIndex(int64_t i, uint32_t n) {
  if (i < 0) return n > 1 ? 1 : 0;
  if (i >= int64_t(n)) return n > 1 ? n - 2 : 0;
  return uint32_t(i);
}

struct Image {
  const uint8_t *data;
  uint32_t w, h;
  bool sixteenBit, littleEndian;
  uint32_t bits;
  bool eightBitWork;  // samples as 8-bit values, else with `bits` significant bits

  uint32_t At(int64_t x, int64_t y) const {
    const size_t index = size_t(MirrorIndex(y, h)) * w + MirrorIndex(x, w);
    if (!sixteenBit) {
      const uint32_t s = data[index];
      // Stretches 0..255 over the full range of `bits`, rounded: at 12 bits 255 gives 4095 and 128
      // gives (128 * 4095 + 127) / 255 = 2056.
      return eightBitWork ? s : (s * ((1u << bits) - 1) + 127) / 255;
    }
    const uint8_t *at = data + 2 * index;
    const uint32_t word = littleEndian ? at[0] | (at[1] << 8) : (at[0] << 8) | at[1];
    // The significant bits sit at the top of the word: at 12 bits 0xABC0 reads as 0xABC, or as
    // 0xAB for 8-bit work.
    return eightBitWork ? word >> 8 : word >> (16 - bits);
  }
};

struct Colour {
  uint32_t r, g, b;
};

// The rounded mean of two values; the four-sample means are means of pair means.
uint32_t Mean(uint32_t a, uint32_t b) { return (a + b + 1) / 2; }

Colour BilinearAt(const Image &im, Site site, int64_t x, int64_t y) {
  const uint32_t c = im.At(x, y);
  const uint32_t across = Mean(im.At(x - 1, y), im.At(x + 1, y)), upDown = Mean(im.At(x, y - 1), im.At(x, y + 1));
  // Each stage rounds up on its own, which shows in the bytes: pairs (0, 1) and (0, 0) give 1 and
  // 0, then 1, where a single four-way mean would give 0.
  const uint32_t cross = Mean(across, upDown);
  const uint32_t diag =
      Mean(Mean(im.At(x - 1, y - 1), im.At(x + 1, y - 1)), Mean(im.At(x - 1, y + 1), im.At(x + 1, y + 1)));
  switch (site) {
    case kRed:
      return {c, cross, diag};
    case kBlue:
      return {diag, cross, c};
    // This green shares its row with red and its column with blue; for kGreen2 it is the other way
    // round.
    case kGreen1:
      return {across, c, upDown};
    case kGreen2:
      return {upDown, c, across};
    default:
      return {c, c, c};
  }
}

// Needs a Bayer pattern, because value has slots for the four colour sites only; ConvertReference
// sends kMono to BilinearAt instead.
Colour NearestAt(const Image &im, uint32_t pattern, uint32_t x, uint32_t y) {
  uint32_t value[4] = {0, 0, 0, 0};
  // Clearing the low bit finds the corner of the 2x2 cell, so pixel (5, 3) reads the cell at (4,
  // 2). As corners are even, dx and dy alone give the site. At an odd width the column past the
  // edge is mirrored to one of equal parity.
  for (uint32_t dy = 0; dy < 2; ++dy)
    for (uint32_t dx = 0; dx < 2; ++dx) value[SiteAt(pattern, dx, dy)] = im.At((x & ~1u) + dx, (y & ~1u) + dy);
  const Site here = SiteAt(pattern, x, y);
  const bool green = here == kGreen1 || here == kGreen2;
  // A green pixel keeps its own sample; red and blue pixels take the rounded mean of the cell's
  // two greens.
  return {value[kRed], green ? im.At(x, y) : (value[kGreen1] + value[kGreen2] + 1) / 2, value[kBlue]};
}

void PutWord(uint8_t *at, uint32_t word, bool bigEndian) {
  at[bigEndian ? 0 : 1] = uint8_t(word >> 8);
  at[bigEndian ? 1 : 0] = uint8_t(word & 0xFF);
}

void Store(uint32_t ordinal, const SceneParams &camera, uint8_t *out, uint32_t w, uint32_t h, uint32_t x, uint32_t y,
           const Colour &c) {
  // The weights add up to 256, so grey input keeps its value and full scale cannot overflow the
  // sample range.
  const uint32_t luma = (77 * c.r + 150 * c.g + 29 * c.b + 128) / 256, shift = 16 - SampleBits(camera);
  const size_t topDown = size_t(y) * w + x, bottomUp = size_t(h - 1 - y) * w + x;
  if (ordinal == 158) PutWord(out + 2 * topDown, luma << shift, !camera.littleEndian16);
  if (ordinal == 160) out[topDown] = uint8_t(luma);
  if (ordinal == 162 || ordinal == 164) {
    const uint32_t bytes = ordinal == 162 ? 3 : 4;
    uint8_t *px = out + bytes * bottomUp;
    px[0] = uint8_t(c.b), px[1] = uint8_t(c.g), px[2] = uint8_t(c.r);
    if (bytes == 4) px[3] = 255;
  }
  if (ordinal == 166) {
    uint8_t *px = out + 6 * topDown;
    // These words are low byte first whatever the camera's byte order, unlike the words of ordinal
    // 158.
    PutWord(px, c.b << shift, false), PutWord(px + 2, c.g << shift, false), PutWord(px + 4, c.r << shift, false);
  }
}

}  // namespace

void RenderRawFrameReference(const SceneParams &p, void *out) {
  const uint32_t w = FrameWidth(p), h = FrameHeight(p);
  const Square square = SquareAt(p);
  for (uint32_t j = 0; j < h; ++j)
    for (uint32_t i = 0; i < w; ++i)
      StoreSample(p, static_cast<uint8_t *>(out), j * w + i, ReferenceSample(p, square, i, j));
}

bool ConvertReference(uint32_t ordinal, const SceneParams &camera, void *dst, const void *src, uint32_t width,
                      uint32_t height, uint32_t pixelDepth, uint32_t prop64) {
  if (ConvertedBytesPerPixel(ordinal) == 0) return false;
  // An empty image succeeds before the pointers are looked at, so null is accepted there.
  if (width == 0 || height == 0) return true;
  if (!dst || !src) return false;
  const bool eightBitWork = ordinal == 160 || ordinal == 162 || ordinal == 164;
  const Image im{static_cast<const uint8_t *>(src),
                 width,
                 height,
                 pixelDepth != 0,
                 camera.littleEndian16,
                 SampleBits(camera),
                 eightBitWork};
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const Site site = SiteAt(camera.pattern, x, y);
      // Mono is tested first, so prop64 has no effect on it; for Bayer patterns every prop64 value
      // but 1 means bilinear.
      const Colour c = site == kMono ? BilinearAt(im, kMono, x, y)
                       : prop64 == 1 ? NearestAt(im, camera.pattern, x, y)
                                     : BilinearAt(im, site, x, y);
      Store(ordinal, camera, static_cast<uint8_t *>(dst), width, height, x, y, c);
    }
  return true;
}

}  // namespace simcam::detail
