// bench_record.cpp: the recording writers (SER, and FITS where the build has
// CFITSIO) storing full-sensor frames (2592 x 1944, 8- and 16-bit) into a
// RAM-backed folder (/dev/shm, else the system's temporary folder), beside
// their anchor from the same run: the same bytes written to a file in the
// same folder with plain fwrite (a memcpy into the page cache). Counter
// ratio_vs_memcpy is the writer's bytes per second over the anchor's; the
// goal is 0.8. A recording at the camera's real rate is scripts/bench-record.sh.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "sequence_writer.h"

namespace {

using orlo::host::SequenceFormat;
using orlo::host::SequenceKind;

constexpr uint32_t kWidth = 2592, kHeight = 1944;
constexpr int kFrames = 30;  // per timed round: 150 MB at 8 bits, 300 MB at 16

std::string Folder() {
  std::error_code error;
  if (std::filesystem::is_directory("/dev/shm", error)) return "/dev/shm";
  return std::filesystem::temp_directory_path(error).string();
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Writes kFrames frames as kind; seconds taken, or a negative number when
// the writer failed.
double WriteSequence(SequenceKind kind, const std::string &path, const SequenceFormat &format,
                     const std::vector<std::vector<uint8_t>> &frames) {
  std::filesystem::remove(path);
  auto writer = orlo::host::MakeSequenceWriter(kind);
  if (writer == nullptr) return -1.0;
  std::string error;
  orlo::host::SequenceFacts facts;
  facts.software = "orlo_bench";
  const auto start = std::chrono::steady_clock::now();
  if (!writer->Open(path, format, facts, error)) return -1.0;
  orlo::host::FrameInfo info;
  for (int i = 0; i < kFrames; ++i) {
    info.sequence = uint64_t(i);
    if (!writer->Write(frames[size_t(i) % frames.size()].data(), info, error)) return -1.0;
  }
  if (!writer->Close(error)) return -1.0;
  const double seconds = Seconds(start);
  std::filesystem::remove(path);
  return seconds;
}

double WritePlain(const std::string &path, const std::vector<std::vector<uint8_t>> &frames) {
  const auto start = std::chrono::steady_clock::now();
  FILE *file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return -1.0;
  std::setvbuf(file, nullptr, _IONBF, 0);
  for (int i = 0; i < kFrames; ++i) {
    const auto &frame = frames[size_t(i) % frames.size()];
    if (std::fwrite(frame.data(), 1, frame.size(), file) != frame.size()) break;
  }
  std::fclose(file);
  const double seconds = Seconds(start);
  std::filesystem::remove(path);
  return seconds;
}

void BM_RecordWriter(benchmark::State &state) {
  const auto kind = static_cast<SequenceKind>(state.range(0));
  const uint32_t bytesPerSample = uint32_t(state.range(1));
  const SequenceFormat format{kWidth, kHeight, orlo::host::SampleOrder::BayerRggb, bytesPerSample, bytesPerSample * 8};
  // A few distinct frames, so that the writes do not come from one cached buffer.
  std::vector<std::vector<uint8_t>> frames(4, std::vector<uint8_t>(orlo::host::FrameBytes(format)));
  for (size_t f = 0; f < frames.size(); ++f)
    for (size_t i = 0; i < frames[f].size(); ++i) frames[f][i] = static_cast<uint8_t>(i * 7 + f * 13);
  const std::string folder = Folder();
  const std::string path = folder + "/orlo_bench_record." + (kind == SequenceKind::Ser ? "ser" : "fits");
  const std::string anchor = folder + "/orlo_bench_record.raw";
  double writer = 0, plain = 0;
  for (auto _ : state) {
    const double w = WriteSequence(kind, path, format, frames);
    const double p = WritePlain(anchor, frames);
    if (w < 0 || p < 0) {
      state.SkipWithError("cannot write in the benchmark's folder");
      return;
    }
    writer += w;
    plain += p;
    state.SetIterationTime(w);
  }
  const double bytes = double(state.iterations()) * kFrames * double(frames[0].size());
  state.SetBytesProcessed(int64_t(bytes));
  state.counters["ratio_vs_memcpy"] = plain / writer;
  state.counters["goal_ge_ratio_vs_memcpy"] = 0.8;  // a row of make bench's table
  state.counters["writer_MBps"] = bytes / writer / 1e6;
  state.counters["memcpy_MBps"] = bytes / plain / 1e6;
}

void RecordArgs(benchmark::internal::Benchmark *b) {
  b->ArgNames({"kind", "bytes"});
  for (int bytes : {1, 2}) {
    b->Args({int(SequenceKind::Ser), bytes});
    if (orlo::host::FitsAvailable()) b->Args({int(SequenceKind::FitsCube), bytes});
  }
}

BENCHMARK(BM_RecordWriter)->Apply(RecordArgs)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
