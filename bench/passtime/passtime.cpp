// passtime.cpp: times the pixel passes and the raw copy beside their anchors,
// in the same anchored rounds and on the same frames as orlo_bench
// (pass_frames.h), with nothing but the standard library, so that it runs on
// both targets: the win32 release build under Wine, and natively beside it.
// It links the build's own static library, so the kernels are the shipped
// module's code. (Google Benchmark has no MinGW build to link against.)
//
//   passtime [--repetitions N] [--rounds N] [--filter TEXT]
//
// Output, key=value fields for people and for the summary of make bench:
//   build target=win32 pointer_bits=32 copy=avx swap=avx2 flip=sse2 avx=1
//   pass=FlipRows/bpp:3 timing=steady GBps=21.30 inplace_GBps=22.01 ...
//       vs_inplace=0.968 vs_inplace_min=0.950 vs_inplace_max=0.990 ...
//   sse_after_frame before_GBps=80.1 after_GBps=79.8 ratio=0.996 ratio_min=...
// The build line names the kernels the run-time choice took. Each pass is
// timed twice (timing=steady: batches after a lead-in; timing=dirty: frame by
// frame after an in-place pass dirtied the cache, see pass_frames.h). Rates
// and ratios are medians over the repetitions (a repetition is `rounds`
// anchored rounds, default 6: each rotation of the jobs once), with the
// ratios' minimum and maximum beside. vs_inplace, vs_stream and vs_memcpy are
// the pass's rate over the in-place anchor's, the streaming copy's and
// memcpy's of the same repetition. sse_after_frame is the host's SSE loop
// after a frame of the AVX kernels over its rate after a frame of an SSE-only
// pass. GB/s are 10^9 bytes per second. Exit status 2 on a bad argument.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "acquisition/capture.h"
#include "acquisition/pixel_passes.h"
#include "pass_frames.h"

namespace {

using orlo::bench::AnchoredRounds;
using orlo::bench::FrameBytes;
using orlo::bench::Timing;

struct Options {
  int repetitions = 5;
  int rounds = 6;
  std::string filter;
};

Orlo_Frame FrameOf(unsigned char *buffer, size_t bytes, uint32_t format, uint16_t bits) {
  Orlo_Frame frame{};
  frame.buffer = buffer;
  frame.bufferSize = static_cast<uint32_t>(bytes);
  frame.format = format;
  frame.width = orlo::bench::kWidth;
  frame.height = orlo::bench::kHeight;
  frame.bits = bits;
  return frame;
}

// One pass over a frame of bytes (target: the destination of copying passes).
using PassFn = void (*)(unsigned char *frame, unsigned char *target, size_t bytes);

struct PassRow {
  const char *name;  // as orlo_bench names the same measure
  int bytesPerPixel;
  PassFn run;
};

const PassRow kRows[] = {
    {"ShiftSamples/shiftOnly:0", 2,
     [](unsigned char *p, unsigned char *, size_t n) {
       Orlo_Frame f = FrameOf(p, n, Orlo_FormatMono16, 12);
       orlo::ShiftSamples(&f, false);
     }},
    {"ShiftSamples/shiftOnly:1", 2,
     [](unsigned char *p, unsigned char *, size_t n) {
       Orlo_Frame f = FrameOf(p, n, Orlo_FormatMono16, 12);
       orlo::ShiftSamples(&f, true);
     }},
    {"SwapOuterSamples", 6,
     [](unsigned char *p, unsigned char *, size_t n) {
       Orlo_Frame f = FrameOf(p, n, Orlo_FormatRgb48, 12);
       orlo::SwapOuterSamples(&f);
     }},
    {"ShiftThenSwapOuterSamples", 6,
     [](unsigned char *p, unsigned char *, size_t n) {
       Orlo_Frame f = FrameOf(p, n, Orlo_FormatRgb48, 12);
       orlo::ShiftThenSwapOuterSamples(&f);
     }},
    // The other forms of the 6-byte exchange, for comparison with the chosen one.
    {"SwapOuterVariant/variant:2", 6,
     [](unsigned char *p, unsigned char *, size_t n) {
       if (!orlo::SwapOuterPixelsSsse3(p, n / 6)) orlo::SwapOuterPixelsPortable(p, n / 6);
     }},
    {"SwapOuterVariant/variant:1", 6,
     [](unsigned char *p, unsigned char *, size_t n) {
       if (!orlo::SwapOuterPixelsSse2(p, n / 6)) orlo::SwapOuterPixelsPortable(p, n / 6);
     }},
    {"SwapOuterVariant/variant:0", 6,
     [](unsigned char *p, unsigned char *, size_t n) { orlo::SwapOuterPixelsPortable(p, n / 6); }},
    {"FlipRows/bpp:3", 3,
     [](unsigned char *p, unsigned char *, size_t n) {
       Orlo_Frame f = FrameOf(p, n, Orlo_FormatRgb24, 8);
       orlo::FlipRows(&f);
     }},
    {"FlipRows/bpp:4", 4,
     [](unsigned char *p, unsigned char *, size_t n) {
       Orlo_Frame f = FrameOf(p, n, Orlo_FormatRgba32, 8);
       orlo::FlipRows(&f);
     }},
    {"RawCopy/bpp:1", 1, [](unsigned char *p, unsigned char *t, size_t n) { orlo::CopyRawBytes(t, p, n); }},
    {"RawCopy/bpp:2", 2, [](unsigned char *p, unsigned char *t, size_t n) { orlo::CopyRawBytes(t, p, n); }},
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Spread {
  double median, min, max;
};

Spread SpreadOf(const std::vector<double> &values) {
  return {Median(values), *std::min_element(values.begin(), values.end()),
          *std::max_element(values.begin(), values.end())};
}

void TimeRow(const PassRow &row, Timing timing, const Options &options) {
  const size_t bytes = FrameBytes(row.bytesPerPixel);
  AnchoredRounds rounds(bytes, timing);
  std::vector<double> rate, inPlace, inPlace16, inPlace32, stream, stream16, stream32, memcpyRate;
  std::vector<double> vsInPlace, vsStream, vsMemcpy;
  for (int r = 0; r < options.repetitions; ++r) {
    orlo::bench::RoundTimes sum;
    for (int i = 0; i < options.rounds; ++i) {
      sum += rounds.Run([&](unsigned char *frame, unsigned char *target) { row.run(frame, target, bytes); });
    }
    const double moved = static_cast<double>(rounds.BatchBytes()) * options.rounds / 1e9;
    const auto gbps = [&](double seconds) { return seconds > 0 ? moved / seconds : 0.0; };
    rate.push_back(gbps(sum.pass));
    inPlace.push_back(gbps(sum.InPlace()));
    inPlace16.push_back(gbps(sum.inPlace16));
    inPlace32.push_back(gbps(sum.inPlace32));
    stream.push_back(gbps(sum.Stream()));
    stream16.push_back(gbps(sum.stream16));
    stream32.push_back(gbps(sum.stream32));
    memcpyRate.push_back(gbps(sum.memcpy));
    vsInPlace.push_back(sum.InPlace() / sum.pass);
    vsStream.push_back(sum.Stream() / sum.pass);
    vsMemcpy.push_back(sum.memcpy / sum.pass);
  }
  const Spread in = SpreadOf(vsInPlace), st = SpreadOf(vsStream), mc = SpreadOf(vsMemcpy);
  std::printf(
      "pass=%s timing=%s GBps=%.2f inplace_GBps=%.2f inplace16_GBps=%.2f inplace32_GBps=%.2f stream_GBps=%.2f "
      "stream16_GBps=%.2f stream32_GBps=%.2f memcpy_GBps=%.2f vs_inplace=%.3f vs_inplace_min=%.3f "
      "vs_inplace_max=%.3f vs_stream=%.3f vs_stream_min=%.3f vs_stream_max=%.3f vs_memcpy=%.3f vs_memcpy_min=%.3f "
      "vs_memcpy_max=%.3f\n",
      row.name, timing == Timing::kSteady ? "steady" : "dirty", Median(rate), Median(inPlace), Median(inPlace16),
      Median(inPlace32), Median(stream), Median(stream16), Median(stream32), Median(memcpyRate), in.median, in.min,
      in.max, st.median, st.min, st.max, mc.median, mc.min, mc.max);
  std::fflush(stdout);
}

// The host's SSE loop after a frame of the AVX kernels (the 6-byte exchange
// and the raw copy, where the processor has AVX2 and AVX), against the same
// loop after a frame of the shift, which has no AVX form, and a vzeroupper of
// our own: both frames leave the caches equally cold, and the loop before
// starts clean whatever ran earlier.
void TimeSseAfterFrame(const Options &options) {
  static orlo::bench::SseLoop loop;
  orlo::bench::FramePool frames(FrameBytes(6)), targets(FrameBytes(6));
  const size_t bytes = FrameBytes(6);
  std::vector<double> before, after, ratio;
  loop.Run();  // warm-up
  for (int r = 0; r < 3 * options.repetitions; ++r) {
    Orlo_Frame shift = FrameOf(frames.Next(), bytes, Orlo_FormatMono16, 12);
    orlo::ShiftSamples(&shift, true);
    orlo::bench::ClearUpperHalves();
    const double clean = loop.Run();
    Orlo_Frame swap = FrameOf(frames.Next(), bytes, Orlo_FormatRgb48, 12);
    orlo::SwapOuterSamples(&swap);
    orlo::CopyRawBytes(targets.Next(), frames.Next(), bytes);
    const double next = loop.Run();
    before.push_back(clean);
    after.push_back(next);
    ratio.push_back(next / clean);
  }
  const Spread s = SpreadOf(ratio);
  std::printf("sse_after_frame before_GBps=%.2f after_GBps=%.2f ratio=%.3f ratio_min=%.3f ratio_max=%.3f\n",
              Median(before), Median(after), s.median, s.min, s.max);
  std::fflush(stdout);
}

// The kernels the run-time choice takes; each probe moves no bytes.
void PrintBuild() {
  const char *copy = orlo::CopyRawBytesStreamingAvx(nullptr, nullptr, 0)    ? "avx"
                     : orlo::CopyRawBytesStreamingSse2(nullptr, nullptr, 0) ? "sse2"
                                                                            : "memcpy";
  const char *swap = orlo::SwapOuterPixelsAvx2(nullptr, 0)    ? "avx2"
                     : orlo::SwapOuterPixelsSsse3(nullptr, 0) ? "ssse3"
                     : orlo::SwapOuterPixelsSse2(nullptr, 0)  ? "sse2"
                                                              : "portable";
  const char *flip = orlo::FlipImageRowsSse2(nullptr, 0, 0) ? "sse2" : "portable";
#ifdef _WIN32
  const char *target = "win32";
#else
  const char *target = "native";
#endif
  std::printf("build target=%s pointer_bits=%zu copy=%s swap=%s flip=%s avx=%d\n", target, sizeof(void *) * 8, copy,
              swap, flip, orlo::bench::HasAvx() ? 1 : 0);
}

bool PositiveNumber(const char *text, int &out) {
  char *end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < 1 || value > 1000) return false;
  out = static_cast<int>(value);
  return true;
}

bool ParseOptions(int argc, char **argv, Options &options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (value == nullptr) return false;
    if (arg == "--repetitions") {
      if (!PositiveNumber(value, options.repetitions)) return false;
    } else if (arg == "--rounds") {
      if (!PositiveNumber(value, options.rounds)) return false;
    } else if (arg == "--filter") {
      options.filter = value;
    } else {
      return false;
    }
    ++i;
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr, "usage: passtime [--repetitions N] [--rounds N] [--filter TEXT]\n");
    return 2;
  }
  PrintBuild();
  const auto chosen = [&](const char *name) {
    return options.filter.empty() || std::strstr(name, options.filter.c_str()) != nullptr;
  };
  if (chosen("sse_after_frame")) TimeSseAfterFrame(options);
  for (Timing timing : {Timing::kSteady, Timing::kAfterDirty}) {
    for (const PassRow &row : kRows) {
      if (chosen(row.name)) TimeRow(row, timing, options);
    }
  }
  return 0;
}
