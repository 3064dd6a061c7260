// sim_pixels.h: the simulated camera's pixel engine: a deterministic synthetic
// scene rendered as the camera delivers it, the conversions of ordinals 158 to
// 166, the format-12 post-step (157), the scaled capture (147) and the region
// statistics that the one-shot exposure (207) and white balance (210) run on.
//
// Pure functions of their arguments: no state, no locks, safe from any thread.
// The calls that take a PixelScratch keep their work memory in it between
// calls instead of allocating it anew (a scratch serves one call at a time);
// their twins without one allocate it for the call.
//
// The scene (sensor coordinates): eight vertical colour bars (white, yellow,
// cyan, green, magenta, red, blue, grey) of moderate saturation (the absent
// primaries at 96 of 255) under a warm illuminant (red 1.0, green 0.875, blue
// 0.6875, so the default gains of 1.0 look warm and the white balance has work
// to do), darkening towards the bottom (three quarters of full brightness at
// the last row), and a moving checker square whose position depends on
// frameIndex. The scene's mean is close to its peak, so the one-shot
// exposure's target mean (175 of 255) gives a well exposed picture. The light that reaches a sample is linear in
// exposure and gain: the brightest white at exposure 30 ms and gain 1.0 is full scale for the red channel; more
// saturates.
//
// Bayer arrangements (vendor property 80; the module reports 8..11 as
// bayerPattern 0..3), as the colours of the 2x2 cell at the top left of the
// delivered frame, row by row:
//    8 = R G / G B   (RGGB)       9 = G R / B G   (GRBG)
//   10 = G B / R G   (GBRG)      11 = B G / G R   (BGGR)
// "Green 1" is the green site on the red row (gain property 43), "green 2" the
// green site on the blue row (property 44); red sites take property 41, blue
// sites property 42. Any other pattern value is a monochrome sensor.
//
// Delivered samples: 8-bit when sixteenBit is false; else 16-bit words holding
// bitsPerSample significant bits MSB-aligned (value << (16 - bits)), their two
// bytes exchanged (big-endian) unless littleEndian16.
//
// Binning: a monochrome output pixel averages its binX x binY sensor pixels; a
// colour output pixel averages the binX x binY sensor sites of its own colour
// within its 2binX x 2binY block, so the binned frame is again a valid mosaic
// of the same arrangement.
#pragma once

#include <cstddef>
#include <cstdint>

namespace simcam {

// Work memory of the pixel calls (frame plans, row windows, the scaled
// capture's frame), kept from one call to the next: once a camera's first
// frame has been rendered and converted, later frames of the same format (or
// a smaller one) allocate nothing. Not thread-safe: one call at a time.
class PixelScratch {
 public:
  struct Buffers;  // sim_pixels_scene.h

  PixelScratch() = default;
  ~PixelScratch() { Release(); }
  PixelScratch(const PixelScratch &) = delete;
  PixelScratch &operator=(const PixelScratch &) = delete;

  // The buffers, created on first use; null when that allocation failed.
  Buffers *Get();
  // Frees the memory; the next call allocates again.
  void Release();

 private:
  Buffers *buffers_ = nullptr;
};

struct SceneParams {
  uint32_t sensorWidth = 2592;   // property 81
  uint32_t sensorHeight = 1944;  // property 82
  uint32_t offsetX = 0;          // region in sensor pixels
  uint32_t offsetY = 0;
  uint32_t width = 2592;
  uint32_t height = 1944;
  uint32_t binX = 1;  // 0 is treated as an empty frame
  uint32_t binY = 1;
  bool sixteenBit = false;      // frame format pixelDepth 1
  uint32_t bitsPerSample = 12;  // significant bits of a 16-bit sample, 8..16
  uint32_t pattern = 8;         // property 80: 0 monochrome, 8..11 Bayer
  bool littleEndian16 = false;  // property 80's flags are 0x80000000
  float exposureMs = 10.0f;     // property 20
  float gain = 1.0f;            // property 40, 1.0 .. 3.875
  float wbRed = 1.0f;           // property 41
  float wbGreen1 = 1.0f;        // property 43
  float wbGreen2 = 1.0f;        // property 44
  float wbBlue = 1.0f;          // property 42
  uint32_t frameIndex = 0;      // frames delivered before this one
};

// Binned frame size: w = width / binX, h = height / binY (each truncating).
uint32_t FrameWidth(const SceneParams &p);
uint32_t FrameHeight(const SceneParams &p);
// Bytes of one delivered frame: w * h, doubled for 16-bit samples.
size_t RawFrameSize(const SceneParams &p);

// Writes one frame as the camera delivers it (RawFrameSize bytes, rows
// top-down). False (nothing written) on a failed allocation or a null out
// for a frame that is not empty.
bool RenderRawFrame(const SceneParams &p, void *out);
bool RenderRawFrame(const SceneParams &p, void *out, PixelScratch &scratch);

// The conversion ordinals: 158 (format 3, 16-bit grey in delivery form),
// 160 (format 2, 8-bit grey), 162 (format 8, B,G,R bottom-up), 164 (format 11,
// B,G,R,255 bottom-up), 166 (format 10, 16-bit B,G,R little-endian and
// MSB-aligned, top-down). src is a delivered frame of width x height pixels
// (8-bit when pixelDepth is 0, else 16-bit in camera's delivery form); the
// sensor's pattern, bit depth and byte order come from camera. The 8-bit
// outputs take the top 8 bits of 16-bit samples; the 16-bit outputs carry the
// camera's bits (8-bit samples scaled up). Grey is (77 R + 150 G + 29 B) / 256;
// a monochrome source gives grey in the colour formats.
// prop64 picks the demosaic: 1 nearest (red and blue of the pixel's 2x2 cell,
// green its own or the mean of the cell's two), anything else bilinear (a
// missing colour is the rounded mean of the nearest two sites of that colour,
// or the mean of the two pair means for four sites); the image edge mirrors.
// prop65 is not used. Returns false (nothing written) for an unknown ordinal,
// null buffers or a failed allocation. Images of 0 pixels succeed.
bool Convert(uint32_t ordinal, const SceneParams &camera, void *dst, const void *src, uint32_t width, uint32_t height,
             uint32_t pixelDepth, uint32_t prop64, uint32_t prop65);
bool Convert(uint32_t ordinal, const SceneParams &camera, void *dst, const void *src, uint32_t width, uint32_t height,
             uint32_t pixelDepth, uint32_t prop64, uint32_t prop65, PixelScratch &scratch);

// Bytes per pixel a conversion ordinal writes (0 for an unknown ordinal).
uint32_t ConvertedBytesPerPixel(uint32_t ordinal);

// Ordinal 157: turns a 3-byte B,G,R bottom-up image (as 162 writes it) into
// R,G,B top-down, in place.
void FinishFormat12(void *buffer, uint32_t width, uint32_t height);

// Ordinal 147: the frame rendered at 8 bits, demosaiced bilinearly to B,G,R
// (3 bytes per pixel, top-down) and each pixel repeated scale times in each
// direction: (scale*w) x (scale*h) pixels, ScaledFrameSize bytes. Scale 0
// counts as 1, above 8 as 8. False on a failed allocation.
bool RenderScaledFrame(const SceneParams &p, uint32_t scale, void *out);
bool RenderScaledFrame(const SceneParams &p, uint32_t scale, void *out, PixelScratch &scratch);
size_t ScaledFrameSize(const SceneParams &p, uint32_t scale);
// The factor code the module passes to 147 (2, 4, 8; anything else 1) as a scale.
uint32_t ScaleFromCode(uint32_t code);

// Statistics of one frame over a region given in sensor pixels (as the
// one-shot calls receive it), clipped to the delivered frame. Levels are
// 8-bit (0..255) whatever the delivery depth. valid is false when the region
// holds no pixel. For a monochrome sensor every channel mean is the mean.
struct RegionStats {
  bool valid = false;
  double mean = 0;  // all samples
  double red = 0;
  double green1 = 0;
  double green2 = 0;
  double blue = 0;
  double clipped = 0;  // share of the samples at 255 in the channel that has most of them
  uint32_t p99 = 0;    // the level that 99 % of that channel's samples do not exceed
};
RegionStats MeasureStats(const SceneParams &p, uint32_t x, uint32_t y, uint32_t width, uint32_t height);

}  // namespace simcam
