// sim_pixels_convert.cpp: the conversion ordinals (158, 160, 162, 164, 166),
// the format-12 post-step (157) and the scaled capture (147). A delivered
// frame is decoded row by row into a three-row window (one mirrored pixel of
// padding on each side) and demosaiced straight into the output writer.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#include "sim_pixels_scene.h"

namespace simcam {
namespace {

using namespace detail;

static_assert(std::endian::native == std::endian::little, "word loads and stores assume a little-endian host");

struct Rgb {
  uint32_t r, g, b;
};

inline uint32_t Luma(const Rgb &c) { return (77 * c.r + 150 * c.g + 29 * c.b + 128) >> 8; }

// Index -1 and n mirrored into the image, keeping the colour of the site
// where the image is wide enough.
inline uint32_t Mirror(int64_t i, uint32_t n) {
  if (i < 0) return n > 1 ? 1 : 0;
  if (i >= n) return n > 1 ? n - 2 : 0;
  return static_cast<uint32_t>(i);
}

// The delivered frame and how its samples are stored.
struct Source {
  const uint8_t *data;
  uint32_t w, h;
  bool sixteenBit, littleEndian;
  uint32_t bits;  // significant bits of a 16-bit sample
};

// 16-bit delivered words to values, in blocks of 16 (a fixed-length loop the
// compiler vectorises) and a scalar tail.
template <bool BigEndian>
void DecodeWords(const uint8_t *__restrict in, uint16_t *__restrict row, size_t w, uint32_t shift) {
  const auto decode = [shift](uint16_t word) {
    if (BigEndian) word = uint16_t(word >> 8 | word << 8);
    return uint16_t(word >> shift);
  };
  uint16_t words[16];
  size_t x = 0;
  for (; x + 16 <= w; x += 16) {
    std::memcpy(words, in + 2 * x, sizeof words);
    for (size_t k = 0; k < 16; ++k) row[x + k] = decode(words[k]);
  }
  for (; x < w; ++x) {
    uint16_t word;
    std::memcpy(&word, in + 2 * x, 2);
    row[x] = decode(word);
  }
}

// The high byte of each 16-bit delivered word (the first byte when BigEndian),
// blocked like DecodeWords.
template <bool BigEndian>
void HighBytes(const uint8_t *__restrict in, uint8_t *__restrict row, size_t w) {
  uint16_t words[16];
  size_t x = 0;
  for (; x + 16 <= w; x += 16) {
    std::memcpy(words, in + 2 * x, sizeof words);  // the host is little-endian
    for (size_t k = 0; k < 16; ++k) row[x + k] = uint8_t(BigEndian ? words[k] : words[k] >> 8);
  }
  for (; x < w; ++x) row[x] = in[2 * x + (BigEndian ? 0 : 1)];
}

// The working sample: 8-bit for the 8-bit outputs, `bits` significant bits for the 16-bit ones.
template <class S>
void DecodeRow(const Source &s, uint32_t y, S *row) {
  if (!s.sixteenBit) {
    const uint8_t *in = s.data + size_t(y) * s.w;
    if constexpr (sizeof(S) == 1) {
      std::memcpy(row, in, s.w);
    } else {
      const uint32_t maxLevel = (1u << s.bits) - 1;
      for (uint32_t x = 0; x < s.w; ++x) row[x] = static_cast<S>((in[x] * maxLevel + 127) / 255);
    }
    return;
  }
  const uint8_t *in = s.data + size_t(y) * s.w * 2;
  if constexpr (sizeof(S) == 1) {
    if (s.littleEndian)  // the top 8 of the MSB-aligned bits
      HighBytes<false>(in, row, s.w);
    else
      HighBytes<true>(in, row, s.w);
  } else if (s.littleEndian) {
    DecodeWords<false>(in, row, s.w, 16 - s.bits);
  } else {
    DecodeWords<true>(in, row, s.w, 16 - s.bits);
  }
}

// Three decoded rows around the current one; Row(-1) and Row(h) are mirrored.
// The rows live in the caller's storage, which is grown when too short.
template <class S>
class Window {
 public:
  bool Init(const Source &source, std::vector<S> &storage) {
    source_ = &source;
    try {
      storage.resize(3 * (size_t(source.w) + 2));
    } catch (const std::bad_alloc &) {
      return false;
    }
    rows_ = storage.data();
    return true;
  }
  const S *Row(int64_t y) {
    const uint32_t m = Mirror(y, source_->h), slot = m % 3;
    S *row = rows_ + slot * (size_t(source_->w) + 2) + 1;
    if (loaded_[slot] != int64_t(m)) {
      DecodeRow(*source_, m, row);
      row[-1] = row[Mirror(-1, source_->w)];
      row[source_->w] = row[Mirror(source_->w, source_->w)];
      loaded_[slot] = m;
    }
    return row;
  }

 private:
  const Source *source_ = nullptr;
  S *rows_ = nullptr;
  int64_t loaded_[3] = {-1, -1, -1};
};

// The rounded mean of two samples; the bilinear means nest it (the cross and
// diagonal means are means of pair means), which maps onto the processors'
// byte and word averaging instructions.
template <class S>
inline S Avg(uint32_t a, uint32_t b) {
  return static_cast<S>((a + b + 1) >> 1);
}

// Bilinear interpolation at one site, from the rows above, at and below.
template <Site Here, class S>
inline Rgb Bilinear(const S *__restrict up, const S *__restrict cur, const S *__restrict down,
                    ptrdiff_t x) {  // x - 1 reaches the pad
  const uint32_t c = cur[x];
  const S across = Avg<S>(cur[x - 1], cur[x + 1]), upDown = Avg<S>(up[x], down[x]);
  if constexpr (Here == kRed || Here == kBlue) {
    const uint32_t cross = Avg<S>(across, upDown);
    const uint32_t diag = Avg<S>(Avg<S>(up[x - 1], up[x + 1]), Avg<S>(down[x - 1], down[x + 1]));
    return Here == kRed ? Rgb{c, cross, diag} : Rgb{diag, cross, c};
  } else {
    return Here == kGreen1 ? Rgb{across, c, upDown} : Rgb{upDown, c, across};
  }
}

// One block of pixels as three planes (red, green, blue), for the writers'
// PutBlock.
constexpr size_t kBlock = 16;
template <class T>
struct Planes {
  T r[kBlock], g[kBlock], b[kBlock];
};

// Where a site takes each channel from: 0 its own sample, 1 the mean across,
// 2 the mean above and below, 3 the four-neighbour cross, 4 the diagonals.
template <Site Here>
constexpr int SourceOf(int channel) {
  constexpr int kSources[4][3] = {{0, 3, 4}, {1, 0, 2}, {2, 0, 1}, {4, 3, 0}};  // R, G1, G2, B
  return kSources[Here][channel];
}

// Bilinear demosaic of one block: every neighbour mean for every pixel
// (fixed-length loops the compiler vectorises), then each channel picks its
// source for even and odd columns through a lane mask, without branches.
template <Site Even, Site Odd, class S>
void BilinearBlock(const S *__restrict up, const S *__restrict cur, const S *__restrict down, ptrdiff_t x0,
                   Planes<S> &out) {
  static constexpr S kEven[kBlock] = {S(~S(0)), 0, S(~S(0)), 0, S(~S(0)), 0, S(~S(0)), 0,
                                      S(~S(0)), 0, S(~S(0)), 0, S(~S(0)), 0, S(~S(0)), 0};
  for (size_t k = 0; k < kBlock; ++k) {
    const ptrdiff_t x = x0 + ptrdiff_t(k);
    const S across = Avg<S>(cur[x - 1], cur[x + 1]), upDown = Avg<S>(up[x], down[x]);
    const S source[5] = {cur[x], across, upDown, Avg<S>(across, upDown),
                         Avg<S>(Avg<S>(up[x - 1], up[x + 1]), Avg<S>(down[x - 1], down[x + 1]))};
    const S even = kEven[k];
    out.r[k] = S((source[SourceOf<Even>(0)] & even) | (source[SourceOf<Odd>(0)] & ~even));
    out.g[k] = S((source[SourceOf<Even>(1)] & even) | (source[SourceOf<Odd>(1)] & ~even));
    out.b[k] = S((source[SourceOf<Even>(2)] & even) | (source[SourceOf<Odd>(2)] & ~even));
  }
}

// The writer comes by value: a local copy that the output stores cannot
// alias, so its fields stay in registers.
template <Site Even, Site Odd, class S, class Writer>
void BilinearRow(const S *__restrict up, const S *__restrict cur, const S *__restrict down, uint32_t w, Writer out) {
  Planes<S> planes;
  ptrdiff_t x = 0;
  for (; x + ptrdiff_t(kBlock) <= ptrdiff_t(w); x += kBlock) {
    BilinearBlock<Even, Odd>(up, cur, down, x, planes);
    out.PutBlock(x, planes);
  }
  for (; x + 2 <= ptrdiff_t(w); x += 2) {
    out.Put(x, Bilinear<Even>(up, cur, down, x));
    out.Put(x + 1, Bilinear<Odd>(up, cur, down, x + 1));
  }
  if (x < ptrdiff_t(w)) out.Put(x, Bilinear<Even>(up, cur, down, x));
}

template <class S, class Writer>
void BilinearRowAny(uint32_t pattern, uint32_t y, const S *up, const S *cur, const S *down, uint32_t w, Writer &out) {
  switch (SiteAt(pattern, 0, y)) {
    case kRed:
      BilinearRow<kRed, kGreen1>(up, cur, down, w, out);
      break;
    case kGreen1:
      BilinearRow<kGreen1, kRed>(up, cur, down, w, out);
      break;
    case kGreen2:
      BilinearRow<kGreen2, kBlue>(up, cur, down, w, out);
      break;
    default:
      BilinearRow<kBlue, kGreen2>(up, cur, down, w, out);
      break;
  }
}

// Nearest: every pixel takes the red and blue of its 2x2 cell; green is its
// own at a green site, else the mean of the cell's two greens.
template <class S, class Writer>
void NearestRow(uint32_t pattern, uint32_t y, const S *up, const S *cur, const S *down, uint32_t w, Writer &out) {
  const S *rows[2] = {(y & 1) ? up : cur, (y & 1) ? cur : down};
  for (uint32_t x = 0; x < w; ++x) {
    const uint32_t x0 = x & ~1u;
    uint32_t value[4] = {0, 0, 0, 0};
    for (uint32_t k = 0; k < 4; ++k) value[SiteAt(pattern, k & 1, k >> 1)] = rows[k >> 1][x0 + (k & 1)];
    const Site here = SiteAt(pattern, x, y);
    const uint32_t g =
        (here == kGreen1 || here == kGreen2) ? uint32_t(cur[x]) : (value[kGreen1] + value[kGreen2] + 1) >> 1;
    out.Put(x, Rgb{value[kRed], g, value[kBlue]});
  }
}

template <class S, class Writer>
void GreyRow(const S *cur, uint32_t w, Writer &out) {
  for (uint32_t x = 0; x < w; ++x) out.Put(x, Rgb{cur[x], cur[x], cur[x]});
}

template <class S, class Writer>
bool Demosaic(const Source &source, uint32_t pattern, bool nearest, Writer &out, std::vector<S> &storage) {
  Window<S> window;
  if (!window.Init(source, storage)) return false;
  for (uint32_t y = 0; y < source.h; ++y) {
    const S *up = window.Row(int64_t(y) - 1), *cur = window.Row(y), *down = window.Row(int64_t(y) + 1);
    out.Begin(y);
    if (!IsBayer(pattern))
      GreyRow(cur, source.w, out);
    else if (nearest)
      NearestRow(pattern, y, up, cur, down, source.w, out);
    else
      BilinearRowAny(pattern, y, up, cur, down, source.w, out);
    out.End(y);
  }
  return true;
}

// Output writers: Begin(y) before a row, Put(x, colour) per pixel or
// PutBlock(x, planes) per block of kBlock pixels, End(y) after.
template <class Writer, class T>
inline void PutByPixel(Writer &writer, size_t x, const Planes<T> &p) {
  for (size_t k = 0; k < kBlock; ++k) writer.Put(x + k, Rgb{p.r[k], p.g[k], p.b[k]});
}

template <uint32_t Bytes>  // 3: B,G,R; 4: B,G,R,255
struct BgrWriter {
  uint8_t *base;
  uint32_t w, h;
  bool bottomUp;
  uint8_t *line = nullptr;
  void Begin(uint32_t y) { line = base + size_t(bottomUp ? h - 1 - y : y) * w * Bytes; }
  void Put(size_t x, const Rgb &c) {
    uint8_t *px = line + size_t(x) * Bytes;
    px[0] = static_cast<uint8_t>(c.b);
    px[1] = static_cast<uint8_t>(c.g);
    px[2] = static_cast<uint8_t>(c.r);
    if constexpr (Bytes == 4) px[3] = 255;
  }
  // Packs the block into words (loops the compiler vectorises) and stores
  // whole words: one per B,G,R,A pixel; for B,G,R one 8-byte word per pixel
  // pair, stored 6 bytes apart so that each spare 2 bytes are overwritten by
  // the next pair, the last pair stored short.
  template <class T>
  void PutBlock(size_t x, const Planes<T> &p) {
    uint8_t *px = line + x * Bytes;
    uint32_t words[kBlock];
    for (size_t k = 0; k < kBlock; ++k)
      words[k] = uint32_t(p.b[k] & 0xFF) | uint32_t(p.g[k] & 0xFF) << 8 | uint32_t(p.r[k] & 0xFF) << 16 |
                 (Bytes == 4 ? 0xFF000000u : 0u);
    if constexpr (Bytes == 4) {
      std::memcpy(px, words, sizeof words);
    } else {
      uint64_t pairs[kBlock / 2];
      for (size_t k = 0; k < kBlock / 2; ++k) pairs[k] = uint64_t(words[2 * k]) | uint64_t(words[2 * k + 1]) << 24;
      for (size_t k = 0; k + 1 < kBlock / 2; ++k) std::memcpy(px + 6 * k, &pairs[k], 8);
      std::memcpy(px + 6 * (kBlock / 2 - 1), &pairs[kBlock / 2 - 1], 6);
    }
  }
  void End(uint32_t) {}
};

inline void PutWord(uint8_t *at, uint32_t word, bool bigEndian) {
  at[0] = static_cast<uint8_t>(bigEndian ? word >> 8 : word);
  at[1] = static_cast<uint8_t>(bigEndian ? word : word >> 8);
}

// Format 10 before the module's passes: B,G,R words, little-endian, MSB-aligned, top-down.
struct Bgr16Writer {
  uint8_t *base;
  uint32_t w, shift;
  uint8_t *line = nullptr;
  void Begin(uint32_t y) { line = base + size_t(y) * w * 6; }
  void Put(size_t x, const Rgb &c) {
    const uint16_t words[3] = {uint16_t(c.b << shift), uint16_t(c.g << shift), uint16_t(c.r << shift)};
    std::memcpy(line + x * 6, words, sizeof words);  // the host is little-endian
  }
  template <class T>
  void PutBlock(size_t x, const Planes<T> &p) {
    uint16_t words[3 * kBlock];
    for (size_t k = 0; k < kBlock; ++k) {
      words[3 * k] = uint16_t(p.b[k] << shift);
      words[3 * k + 1] = uint16_t(p.g[k] << shift);
      words[3 * k + 2] = uint16_t(p.r[k] << shift);
    }
    std::memcpy(line + x * 6, words, sizeof words);
  }
  void End(uint32_t) {}
};

struct Grey8Writer {
  uint8_t *base;
  uint32_t w;
  uint8_t *line = nullptr;
  void Begin(uint32_t y) { line = base + size_t(y) * w; }
  void Put(size_t x, const Rgb &c) { line[x] = static_cast<uint8_t>(Luma(c)); }
  // The luma of 8-bit samples fits 16-bit arithmetic (at most 65408), which vectorises.
  template <class T>
  void PutBlock(size_t x, const Planes<T> &p) {
    uint8_t grey[kBlock];
    for (size_t k = 0; k < kBlock; ++k)
      grey[k] = uint8_t(uint16_t(77 * uint16_t(p.r[k]) + 150 * uint16_t(p.g[k]) + 29 * uint16_t(p.b[k]) + 128) >> 8);
    std::memcpy(line + x, grey, sizeof grey);
  }
  void End(uint32_t) {}
};

// Format 3 before ShiftSamples: the camera's own 16-bit delivery form.
struct Grey16Writer {
  uint8_t *base;
  uint32_t w, shift;
  bool bigEndian;
  uint8_t *line = nullptr;
  void Begin(uint32_t y) { line = base + size_t(y) * w * 2; }
  void Put(size_t x, const Rgb &c) { PutWord(line + 2 * size_t(x), Luma(c) << shift, bigEndian); }
  template <class T>
  void PutBlock(size_t x, const Planes<T> &p) {
    PutByPixel(*this, x, p);
  }
  void End(uint32_t) {}
};

// Scaled capture: B,G,R top-down, each pixel repeated scale times across and down.
struct ScaledWriter {
  uint8_t *base;
  uint32_t w, scale;
  uint8_t *line = nullptr;
  size_t lineBytes() const { return size_t(w) * scale * 3; }
  void Begin(uint32_t y) { line = base + size_t(y) * scale * lineBytes(); }
  void Put(size_t x, const Rgb &c) {
    uint8_t *px = line + size_t(x) * scale * 3;
    for (uint32_t k = 0; k < scale; ++k, px += 3) {
      px[0] = static_cast<uint8_t>(c.b);
      px[1] = static_cast<uint8_t>(c.g);
      px[2] = static_cast<uint8_t>(c.r);
    }
  }
  template <class T>
  void PutBlock(size_t x, const Planes<T> &p) {
    PutByPixel(*this, x, p);
  }
  void End(uint32_t) {
    for (uint32_t k = 1; k < scale; ++k) std::memcpy(line + k * lineBytes(), line, lineBytes());
  }
};

// What each conversion ordinal writes.
struct ConversionTarget {
  uint32_t ordinal;
  uint32_t bytesPerPixel;
};
constexpr ConversionTarget kTargets[] = {{158, 2}, {160, 1}, {162, 3}, {164, 4}, {166, 6}};

}  // namespace

uint32_t ConvertedBytesPerPixel(uint32_t ordinal) {
  for (const ConversionTarget &t : kTargets)
    if (t.ordinal == ordinal) return t.bytesPerPixel;
  return 0;
}

bool Convert(uint32_t ordinal, const SceneParams &camera, void *dst, const void *src, uint32_t width, uint32_t height,
             uint32_t pixelDepth, uint32_t prop64, uint32_t prop65) {
  PixelScratch scratch;
  return Convert(ordinal, camera, dst, src, width, height, pixelDepth, prop64, prop65, scratch);
}

bool Convert(uint32_t ordinal, const SceneParams &camera, void *dst, const void *src, uint32_t width, uint32_t height,
             uint32_t pixelDepth, uint32_t prop64, uint32_t /*prop65: not used*/, PixelScratch &scratch) {
  if (ConvertedBytesPerPixel(ordinal) == 0) return false;
  if (width == 0 || height == 0) return true;
  if (!dst || !src) return false;
  PixelScratch::Buffers *buffers = scratch.Get();
  if (buffers == nullptr) return false;
  const uint32_t bits = SampleBits(camera), shift = 16 - bits;
  const Source source{static_cast<const uint8_t *>(src), width, height, pixelDepth != 0, camera.littleEndian16, bits};
  uint8_t *out = static_cast<uint8_t *>(dst);
  const bool nearest = prop64 == 1;
  std::vector<uint8_t> &window8 = buffers->window8;
  std::vector<uint16_t> &window16 = buffers->window16;
  switch (ordinal) {
    case 158: {
      Grey16Writer writer{out, width, shift, !camera.littleEndian16};
      return Demosaic<uint16_t>(source, camera.pattern, nearest, writer, window16);
    }
    case 160: {
      Grey8Writer writer{out, width};
      return Demosaic<uint8_t>(source, camera.pattern, nearest, writer, window8);
    }
    case 162: {
      BgrWriter<3> writer{out, width, height, true};
      return Demosaic<uint8_t>(source, camera.pattern, nearest, writer, window8);
    }
    case 164: {
      BgrWriter<4> writer{out, width, height, true};
      return Demosaic<uint8_t>(source, camera.pattern, nearest, writer, window8);
    }
    default: {
      Bgr16Writer writer{out, width, shift};
      return Demosaic<uint16_t>(source, camera.pattern, nearest, writer, window16);
    }
  }
}

void FinishFormat12(void *buffer, uint32_t width, uint32_t height) {
  if (!buffer || width == 0) return;
  uint8_t *image = static_cast<uint8_t *>(buffer);
  const size_t rowBytes = size_t(width) * 3;
  for (uint32_t i = 0; i < height / 2; ++i)
    std::swap_ranges(image + i * rowBytes, image + (i + 1) * rowBytes, image + (height - 1 - i) * rowBytes);
  for (size_t px = 0; px < rowBytes * height; px += 3) std::swap(image[px], image[px + 2]);
}

uint32_t ScaleFromCode(uint32_t code) {
  switch (code) {
    case 2:
      return 2;
    case 4:
      return 3;
    case 8:
      return 4;
    default:
      return 1;
  }
}

// Scale 0 counts as 1 and anything above 8 as 8, so that sizes stay far
// from overflow on a 32-bit host.
static uint32_t ClampScale(uint32_t scale) { return std::clamp<uint32_t>(scale, 1, 8); }

size_t ScaledFrameSize(const SceneParams &p, uint32_t scale) {
  const size_t s = ClampScale(scale);
  return size_t(FrameWidth(p)) * s * FrameHeight(p) * s * 3;
}

bool RenderScaledFrame(const SceneParams &p, uint32_t scale, void *out) {
  PixelScratch scratch;
  return RenderScaledFrame(p, scale, out, scratch);
}

bool RenderScaledFrame(const SceneParams &p, uint32_t scale, void *out, PixelScratch &scratch) {
  SceneParams raw = p;
  raw.sixteenBit = false;
  const uint32_t w = FrameWidth(raw), h = FrameHeight(raw);
  if (w == 0 || h == 0) return true;
  if (!out) return false;
  PixelScratch::Buffers *buffers = scratch.Get();
  if (buffers == nullptr) return false;
  std::vector<uint8_t> &frame = buffers->frame;
  try {
    frame.resize(RawFrameSize(raw));
  } catch (const std::bad_alloc &) {
    return false;
  }
  if (!RenderRawFrame(raw, frame.data(), scratch)) return false;
  const Source source{frame.data(), w, h, false, false, 8};
  ScaledWriter writer{static_cast<uint8_t *>(out), w, ClampScale(scale)};
  return Demosaic<uint8_t>(source, raw.pattern, false, writer, buffers->window8);
}

}  // namespace simcam
