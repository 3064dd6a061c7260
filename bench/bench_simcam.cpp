// bench_simcam.cpp: the simulated camera's pixel engine at full sensor size
// (2592 x 1944): raw rendering, the demosaic conversions and a capture with
// its conversion, in frames per second, beside a memcpy of the same frame as
// the anchor. Every call reuses one PixelScratch, as the library does per camera.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "sim_pixels.h"

namespace {

constexpr uint32_t kWidth = 2592, kHeight = 1944;

simcam::SceneParams FullSensor(bool sixteenBit) {
  simcam::SceneParams p;
  p.sensorWidth = p.width = kWidth;
  p.sensorHeight = p.height = kHeight;
  p.pattern = 8;
  p.sixteenBit = sixteenBit;
  p.bitsPerSample = 12;
  return p;
}

void Fps(benchmark::State &state) {
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// The anchor: copying a frame of the given bytes per pixel.
void BM_MemcpyFrame(benchmark::State &state) {
  std::vector<uint8_t> a(size_t(kWidth) * kHeight * size_t(state.range(0)), 1), b(a.size());
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  Fps(state);
}
BENCHMARK(BM_MemcpyFrame)->ArgName("bytesPerPixel")->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_RenderRaw(benchmark::State &state) {
  simcam::SceneParams p = FullSensor(state.range(0) != 0);
  std::vector<uint8_t> frame(simcam::RawFrameSize(p));
  simcam::PixelScratch scratch;
  for (auto _ : state) {
    simcam::RenderRawFrame(p, frame.data(), scratch);
    ++p.frameIndex;
    benchmark::DoNotOptimize(frame.data());
  }
  Fps(state);
}
BENCHMARK(BM_RenderRaw)->ArgName("sixteenBit")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Ordinal, source depth and rows: 162 from 8-bit (the demo's colour path),
// 164, 160, and 166 from 16-bit samples. The 64-row strip stays in the cache
// and shows the arithmetic alone; fps is then scaled to full frames.
void BM_Convert(benchmark::State &state) {
  const uint32_t ordinal = uint32_t(state.range(0)), rows = uint32_t(state.range(2));
  const bool sixteenBit = state.range(1) != 0;
  simcam::SceneParams p = FullSensor(sixteenBit);
  p.height = rows;
  std::vector<uint8_t> raw(simcam::RawFrameSize(p));
  simcam::RenderRawFrame(p, raw.data());
  std::vector<uint8_t> out(size_t(kWidth) * rows * simcam::ConvertedBytesPerPixel(ordinal));
  simcam::PixelScratch scratch;
  for (auto _ : state) {
    simcam::Convert(ordinal, p, out.data(), raw.data(), kWidth, rows, sixteenBit ? 1 : 0, 8, 0, scratch);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["fps"] = benchmark::Counter(double(state.iterations()) * rows / kHeight, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Convert)
    ->ArgNames({"ordinal", "sixteenBit", "rows"})
    ->Args({162, 0, kHeight})
    ->Args({162, 0, 64})
    ->Args({164, 0, kHeight})
    ->Args({160, 0, kHeight})
    ->Args({166, 1, kHeight})
    ->Args({166, 1, 64})
    ->Unit(benchmark::kMillisecond);

// One colour frame as the module's default path takes it: ordinal 277 renders
// the raw frame, ordinal 162 demosaics it to B,G,R.
void BM_RenderAndConvert(benchmark::State &state) {
  const bool sixteenBit = state.range(0) != 0;
  simcam::SceneParams p = FullSensor(sixteenBit);
  std::vector<uint8_t> raw(simcam::RawFrameSize(p)), out(size_t(kWidth) * kHeight * 3);
  simcam::PixelScratch scratch;
  for (auto _ : state) {
    simcam::RenderRawFrame(p, raw.data(), scratch);
    simcam::Convert(162, p, out.data(), raw.data(), kWidth, kHeight, sixteenBit ? 1 : 0, 8, 0, scratch);
    ++p.frameIndex;
    benchmark::DoNotOptimize(out.data());
  }
  Fps(state);
}
BENCHMARK(BM_RenderAndConvert)->ArgName("sixteenBit")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_RenderScaled(benchmark::State &state) {
  simcam::SceneParams p = FullSensor(false);
  p.width = kWidth / 2;
  p.height = kHeight / 2;
  std::vector<uint8_t> out(simcam::ScaledFrameSize(p, 2));
  simcam::PixelScratch scratch;
  for (auto _ : state) {
    simcam::RenderScaledFrame(p, 2, out.data(), scratch);
    benchmark::DoNotOptimize(out.data());
  }
  Fps(state);
}
BENCHMARK(BM_RenderScaled)->Unit(benchmark::kMillisecond);

}  // namespace
