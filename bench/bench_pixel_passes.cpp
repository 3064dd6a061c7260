// bench_pixel_passes.cpp: the in-place pixel passes and the raw copy on
// full-resolution frames (2592 x 1944), each beside two anchors over the same
// bytes from the same run: memcpy, and a plain in-place read-modify-write pass
// (the memory-bandwidth limit of an in-place pass). Frames rotate through a
// pool much larger than the last-level cache, so they come from memory as a
// camera's frames do. Counters: vs_inplace and vs_memcpy are the pass's bytes
// per second over the anchor's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "acquisition/capture.h"
#include "acquisition/pixel_passes.h"
#include "frame_pool.h"

namespace {

using bench::FramePool;

constexpr uint32_t kWidth = 2592;
constexpr uint32_t kHeight = 1944;

size_t FrameBytes(int bytesPerPixel) { return size_t{kWidth} * kHeight * static_cast<size_t>(bytesPerPixel); }

// The in-place anchor: every 64-bit word read, changed and written back.
// Kept out of line, so that every row runs the same machine code for it
// (inlined, its code differed from row to row by up to 8 percent).
__attribute__((noinline)) void InPlacePass(unsigned char *data, size_t bytes) {
  const size_t words = bytes / 8;
  for (size_t i = 0; i < words; ++i) {
    uint64_t v;
    std::memcpy(&v, data + 8 * i, 8);
    v ^= 0x5A5A5A5A5A5A5A5Aull;
    std::memcpy(data + 8 * i, &v, 8);
  }
}

// Each benchmark times its pass and, interleaved with it in the same loop on
// other frames of the same size, both anchors; the ratios therefore see the
// same machine load as the pass. The benchmark's own time is the pass's.
class AnchoredTimer {
 public:
  explicit AnchoredTimer(size_t frameBytes) : frameBytes_(frameBytes), frames_(frameBytes), targets_(frameBytes) {}

  // The three jobs run in each of their six orders in turn, so that each of
  // them runs first, second and third equally often and none always pays
  // for the write-back of another's dirty lines. All three take their frames
  // from one pool; pass(frame, target) gets the next frame and the next
  // target (for copying passes).
  template <typename Pass>
  void Iterate(benchmark::State &state, Pass pass) {
    static constexpr int kOrders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    double passSeconds = 0;
    for (int job : kOrders[round_]) {
      switch (job) {
        case 0: passSeconds = Time([&] { pass(frames_.Next(), targets_.Next()); }); break;
        case 1: inPlace_ += Time([&] { InPlacePass(frames_.Next(), frameBytes_); }); break;
        default: memcpy_ += Time([&] { std::memcpy(targets_.Next(), frames_.Next(), frameBytes_); }); break;
      }
    }
    round_ = (round_ + 1) % 6;
    pass_ += passSeconds;
    state.SetIterationTime(passSeconds);
  }

  // bytes_per_second is the pass's; inplace_GiBps and memcpy_GiBps are the
  // anchors' over the same number of frames of the same size (GiB/s, like
  // the G of bytes_per_second).
  void Report(benchmark::State &state) const {
    const double bytes = static_cast<double>(state.iterations()) * static_cast<double>(frameBytes_);
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    if (pass_ <= 0 || inPlace_ <= 0 || memcpy_ <= 0) return;
    constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;
    state.counters["vs_inplace"] = inPlace_ / pass_;
    state.counters["vs_memcpy"] = memcpy_ / pass_;
    state.counters["inplace_GiBps"] = bytes / inPlace_ / kGiB;
    state.counters["memcpy_GiBps"] = bytes / memcpy_ / kGiB;
  }

 private:
  template <typename Job>
  static double Time(Job job) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    job();
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(Clock::now() - start).count();
  }

  size_t frameBytes_;
  int round_ = 0;
  FramePool frames_;
  FramePool targets_;
  double pass_ = 0, inPlace_ = 0, memcpy_ = 0;
};

Orlo_Frame FrameOf(unsigned char *buffer, size_t bytes, uint32_t format, uint16_t bits) {
  Orlo_Frame frame{};
  frame.buffer = buffer;
  frame.bufferSize = static_cast<uint32_t>(bytes);
  frame.format = format;
  frame.width = kWidth;
  frame.height = kHeight;
  frame.bits = bits;
  return frame;
}

// ---------------------------------------------------------------------------
// Anchors, as rows of their own.

void BM_AnchorMemcpy(benchmark::State &state) {
  const size_t bytes = FrameBytes(static_cast<int>(state.range(0)));
  AnchoredTimer timer(bytes);
  for (auto _ : state) {
    timer.Iterate(state, [&](unsigned char *frame, unsigned char *target) { std::memcpy(target, frame, bytes); });
  }
  timer.Report(state);
}

void BM_AnchorInPlace(benchmark::State &state) {
  const size_t bytes = FrameBytes(static_cast<int>(state.range(0)));
  AnchoredTimer timer(bytes);
  for (auto _ : state) {
    timer.Iterate(state, [&](unsigned char *frame, unsigned char *) { InPlacePass(frame, bytes); });
  }
  timer.Report(state);
}

// ---------------------------------------------------------------------------
// The passes.

// A frame pass over full-resolution frames of bytesPerPixel in format with
// bits significant bits, pass(&frame) on each.
template <typename Pass>
void TimeFramePass(benchmark::State &state, int bytesPerPixel, uint32_t format, uint16_t bits, Pass pass) {
  const size_t bytes = FrameBytes(bytesPerPixel);
  AnchoredTimer timer(bytes);
  for (auto _ : state) {
    timer.Iterate(state, [&](unsigned char *buffer, unsigned char *) {
      Orlo_Frame frame = FrameOf(buffer, bytes, format, bits);
      pass(&frame);
    });
  }
  timer.Report(state);
}

void BM_ShiftSamples(benchmark::State &state) {
  const bool shiftOnly = state.range(0) != 0;
  TimeFramePass(state, 2, Orlo_FormatMono16, 12, [&](Orlo_Frame *frame) { orlo::ShiftSamples(frame, shiftOnly); });
}

void BM_SwapOuterSamples(benchmark::State &state) {
  TimeFramePass(state, 6, Orlo_FormatRgb48, 12, orlo::SwapOuterSamples);
}

// Format 10's post-pass: the shift and the 6-byte exchange in one pass.
void BM_ShiftThenSwapOuterSamples(benchmark::State &state) {
  TimeFramePass(state, 6, Orlo_FormatRgb48, 12, orlo::ShiftThenSwapOuterSamples);
}

// The other forms of the 6-byte exchange, for comparison with the chosen one
// (SSSE3 where the processor has it).
void BM_SwapOuterVariant(benchmark::State &state) {
  const size_t bytes = FrameBytes(6);
  const bool sse2 = state.range(0) == 1;
  AnchoredTimer timer(bytes);
  for (auto _ : state) {
    timer.Iterate(state, [&](unsigned char *buffer, unsigned char *) {
      const size_t pixels = size_t{kWidth} * kHeight;
      if (!sse2 || !orlo::SwapOuterPixelsSse2(buffer, pixels)) orlo::SwapOuterPixelsPortable(buffer, pixels);
    });
  }
  timer.Report(state);
}

void BM_FlipRows(benchmark::State &state) {
  const int bytesPerPixel = static_cast<int>(state.range(0));
  TimeFramePass(state, bytesPerPixel, bytesPerPixel == 3 ? Orlo_FormatRgb24 : Orlo_FormatRgba32, 8, orlo::FlipRows);
}

// The portable row exchange, for comparison with the one FlipRows uses.
void BM_FlipRowsPortable(benchmark::State &state) {
  const size_t rowBytes = size_t{kWidth} * static_cast<size_t>(state.range(0));
  const size_t bytes = rowBytes * kHeight;
  AnchoredTimer timer(bytes);
  for (auto _ : state) {
    timer.Iterate(state, [&](unsigned char *buffer, unsigned char *) { orlo::FlipImageRowsPortable(buffer, rowBytes, kHeight); });
  }
  timer.Report(state);
}

// The data stage's raw copy (formats 0, 4, 6, 7, 9 from 8- and 16-bit frames).
void BM_RawCopy(benchmark::State &state) {
  const size_t bytes = FrameBytes(static_cast<int>(state.range(0)));
  AnchoredTimer timer(bytes);
  for (auto _ : state) {
    timer.Iterate(state, [&](unsigned char *frame, unsigned char *target) { orlo::CopyRawBytes(target, frame, bytes); });
  }
  timer.Report(state);
}

// The SSE2 streaming copy, for comparison with the chosen one (AVX where the
// processor has it).
void BM_RawCopySse2(benchmark::State &state) {
  const size_t bytes = FrameBytes(static_cast<int>(state.range(0)));
  AnchoredTimer timer(bytes);
  for (auto _ : state) {
    timer.Iterate(state, [&](unsigned char *frame, unsigned char *target) {
      if (!orlo::CopyRawBytesStreamingSse2(target, frame, bytes)) orlo::CopyRawBytesPortable(target, frame, bytes);
    });
  }
  timer.Report(state);
}

BENCHMARK(BM_AnchorMemcpy)->ArgName("bpp")->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(6)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnchorInPlace)->ArgName("bpp")->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(6)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShiftSamples)->ArgName("shiftOnly")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SwapOuterSamples)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShiftThenSwapOuterSamples)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SwapOuterVariant)->ArgName("sse2")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlipRows)->ArgName("bpp")->Arg(3)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlipRowsPortable)->ArgName("bpp")->Arg(3)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawCopy)->ArgName("bpp")->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawCopySse2)->ArgName("bpp")->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

// The one main of orlo_bench (the other bench/*.cpp files only register).
BENCHMARK_MAIN();
