// bench_pixel_passes.cpp: the in-place pixel passes and the raw copy on
// full-resolution frames (2592 x 1944), each beside the anchors over the same
// bytes from the same run (pass_frames.h): a plain in-place read-modify-write
// pass (the memory-bandwidth limit of an in-place pass), a streaming copy
// (that of a copy) and memcpy. Frames rotate through a
// pool much larger than the last-level cache, so they come from memory as a
// camera's frames do. Counters: vs_inplace, vs_stream and vs_memcpy are the
// pass's bytes per second over the anchor's. passtime times the same passes
// on both targets, also frame by frame after another pass; make bench's goals
// come from there.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "acquisition/capture.h"
#include "acquisition/pixel_passes.h"
#include "pass_frames.h"

namespace {

using orlo::bench::FrameBytes;
using orlo::bench::InPlacePass;
using orlo::bench::kHeight;
using orlo::bench::kWidth;

// Each benchmark iteration is one anchored round (pass_frames.h): the pass
// and the anchors over frames of the same size, so that the ratios see the
// same machine load as the pass. The benchmark's own time is the pass's over
// one batch of frames.
class AnchoredTimer {
 public:
  explicit AnchoredTimer(size_t frameBytes) : rounds_(frameBytes) {}

  template <typename Pass>
  void Iterate(benchmark::State &state, Pass pass) {
    const orlo::bench::RoundTimes t = rounds_.Run(pass);
    sum_ += t;
    state.SetIterationTime(t.pass);
  }

  // bytes_per_second is the pass's; inplace_GiBps, stream_GiBps and
  // memcpy_GiBps are the anchors' over the same number of frames of the same
  // size (GiB/s, like the G of bytes_per_second).
  void Report(benchmark::State &state) const {
    const double bytes = static_cast<double>(state.iterations()) * static_cast<double>(rounds_.BatchBytes());
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    if (sum_.pass <= 0 || sum_.InPlace() <= 0 || sum_.memcpy <= 0) return;
    constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;
    state.counters["vs_inplace"] = sum_.InPlace() / sum_.pass;
    state.counters["vs_stream"] = sum_.Stream() / sum_.pass;
    state.counters["vs_memcpy"] = sum_.memcpy / sum_.pass;
    state.counters["inplace_GiBps"] = bytes / sum_.InPlace() / kGiB;
    state.counters["stream_GiBps"] = bytes / sum_.Stream() / kGiB;
    state.counters["memcpy_GiBps"] = bytes / sum_.memcpy / kGiB;
  }

 private:
  orlo::bench::AnchoredRounds rounds_;
  orlo::bench::RoundTimes sum_;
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

// Each row runs this many anchored rounds (each rotation of the jobs twice):
// a round takes about 12 batches of 64 MiB, so the time Google Benchmark
// would otherwise spend reaching its minimum on the pass's sixth of each
// round made a run of the rows take about ten times as long.
constexpr int kRounds = 12;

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

void BM_AnchorStream(benchmark::State &state) {
  const size_t bytes = FrameBytes(static_cast<int>(state.range(0)));
  AnchoredTimer timer(bytes);
  for (auto _ : state) {
    timer.Iterate(state, [&](unsigned char *frame, unsigned char *target) {
      if (!orlo::bench::StreamCopyAvx(target, frame, bytes)) orlo::bench::StreamCopy(target, frame, bytes);
    });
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
// (AVX2 where the processor has it): 0 portable, 1 SSE2, 2 SSSE3.
void BM_SwapOuterVariant(benchmark::State &state) {
  const size_t bytes = FrameBytes(6);
  const int64_t variant = state.range(0);
  AnchoredTimer timer(bytes);
  for (auto _ : state) {
    timer.Iterate(state, [&](unsigned char *buffer, unsigned char *) {
      const size_t pixels = size_t{kWidth} * kHeight;
      if (variant == 2 && orlo::SwapOuterPixelsSsse3(buffer, pixels)) return;
      if (variant == 1 && orlo::SwapOuterPixelsSse2(buffer, pixels)) return;
      orlo::SwapOuterPixelsPortable(buffer, pixels);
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
    timer.Iterate(
        state, [&](unsigned char *buffer, unsigned char *) { orlo::FlipImageRowsPortable(buffer, rowBytes, kHeight); });
  }
  timer.Report(state);
}

// The data stage's raw copy (formats 0, 4, 6, 7, 9 from 8- and 16-bit frames).
void BM_RawCopy(benchmark::State &state) {
  const size_t bytes = FrameBytes(static_cast<int>(state.range(0)));
  AnchoredTimer timer(bytes);
  for (auto _ : state) {
    timer.Iterate(state,
                  [&](unsigned char *frame, unsigned char *target) { orlo::CopyRawBytes(target, frame, bytes); });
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

BENCHMARK(BM_AnchorMemcpy)
    ->ArgName("bpp")
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(4)
    ->Arg(6)
    ->UseManualTime()
    ->Iterations(kRounds)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnchorStream)
    ->ArgName("bpp")
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Iterations(kRounds)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnchorInPlace)
    ->ArgName("bpp")
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(4)
    ->Arg(6)
    ->UseManualTime()
    ->Iterations(kRounds)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShiftSamples)
    ->ArgName("shiftOnly")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(kRounds)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SwapOuterSamples)->UseManualTime()->Iterations(kRounds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShiftThenSwapOuterSamples)->UseManualTime()->Iterations(kRounds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SwapOuterVariant)
    ->ArgName("variant")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Iterations(kRounds)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlipRows)
    ->ArgName("bpp")
    ->Arg(3)
    ->Arg(4)
    ->UseManualTime()
    ->Iterations(kRounds)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlipRowsPortable)
    ->ArgName("bpp")
    ->Arg(3)
    ->Arg(4)
    ->UseManualTime()
    ->Iterations(kRounds)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawCopy)
    ->ArgName("bpp")
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Iterations(kRounds)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawCopySse2)
    ->ArgName("bpp")
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Iterations(kRounds)
    ->Unit(benchmark::kMillisecond);

}  // namespace

// The one main of orlo_bench (the other bench/*.cpp files only register).
BENCHMARK_MAIN();
