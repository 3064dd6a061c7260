// passtime.cpp: times the pixel passes and the raw copy beside the in-place
// and memcpy anchors, in the same anchored rounds and on the same frames as
// orlo_bench (pass_frames.h), with nothing but the standard library, so that
// it runs on both targets: the win32 build under Wine, and natively for
// comparison. (Google Benchmark has no MinGW build to link against.)
//
//   passtime [--repetitions N] [--rounds N] [--filter TEXT]
//
// Output, key=value fields for people and for the summary of make bench:
//   build target=win32 pointer_bits=32 copy=avx swap=avx2 flip=sse2
//   pass=FlipRows/bpp:3 GBps=21.30 inplace_GBps=22.01 memcpy_GBps=14.12 vs_inplace=0.968 vs_memcpy=1.508
// The build line names the kernels the run-time choice took. Each pass line
// gives medians over the repetitions (a repetition is `rounds` anchored
// rounds, default 6: each order of the three jobs once); vs_inplace and
// vs_memcpy are the pass's rate over the anchor's of the same repetition.
// GB/s are 10^9 bytes per second. Exit status 2 on a bad argument.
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

void TimeRow(const PassRow &row, const Options &options) {
  const size_t bytes = FrameBytes(row.bytesPerPixel);
  AnchoredRounds rounds(bytes);
  std::vector<double> rate, inPlaceRate, memcpyRate, vsInPlace, vsMemcpy;
  for (int r = 0; r < options.repetitions; ++r) {
    orlo::bench::RoundTimes sum;
    for (int i = 0; i < options.rounds; ++i) {
      const orlo::bench::RoundTimes t =
          rounds.Run([&](unsigned char *frame, unsigned char *target) { row.run(frame, target, bytes); });
      sum.pass += t.pass;
      sum.inPlace += t.inPlace;
      sum.memcpy += t.memcpy;
    }
    const double moved = static_cast<double>(rounds.BatchBytes()) * options.rounds / 1e9;
    rate.push_back(moved / sum.pass);
    inPlaceRate.push_back(moved / sum.inPlace);
    memcpyRate.push_back(moved / sum.memcpy);
    vsInPlace.push_back(sum.inPlace / sum.pass);
    vsMemcpy.push_back(sum.memcpy / sum.pass);
  }
  std::printf("pass=%s GBps=%.2f inplace_GBps=%.2f memcpy_GBps=%.2f vs_inplace=%.3f vs_memcpy=%.3f\n", row.name,
              Median(rate), Median(inPlaceRate), Median(memcpyRate), Median(vsInPlace), Median(vsMemcpy));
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
  std::printf("build target=%s pointer_bits=%zu copy=%s swap=%s flip=%s\n", target, sizeof(void *) * 8, copy, swap,
              flip);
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
  for (const PassRow &row : kRows) {
    if (options.filter.empty() || std::strstr(row.name, options.filter.c_str()) != nullptr) TimeRow(row, options);
  }
  return 0;
}
