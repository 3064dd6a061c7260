// host_record_test.cpp: recordings written by the host library and read back
// by readers it did not write: SER by a reader from the format's definition,
// FITS by astropy and TIFF by tifffile (tests/record_readback.py, natively);
// pixels, header values, frame counts and each frame's time must match what
// went in. Also the ring: overflow counted exactly, a failed write ending the
// recording with the frames before it whole.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>

#include "recorder.h"
#include "sequence_writer.h"
#include "support/ser_reader.h"

#if !defined(_WIN32)
#include <signal.h>
#include <sys/resource.h>
#endif

namespace orlo::host {
namespace {

using orlo::test::ReadSer;
using orlo::test::SerFile;
using orlo::test::SerTicks;

// Generates frames and times, passes them through a sequence writer, and compares what a separate
// reader decodes with what went in. Pattern, InfoOf and Facts depend on nothing but their
// arguments, so a test can compute the expected values again when it checks the file. Record
// drives a writer through Open, Write and Close, while the cut-short tests make those calls by
// hand to read the file earlier or under a size limit. The ring tests write no file: a GatedWriter
// blocks on a shared Gate, which fixes the order of events. The FITS and TIFF readbacks are built
// when ORLO_READBACK_PYTHON is defined.
constexpr int64_t kStartNs = 1798853400123456789LL;  // 2027-01-02T01:30:00.123 UTC
// 20 ms between frames, longer than the 15 ms exposure, so the exposures InfoOf describes do not
// overlap.
constexpr int64_t kPeriodNs = 20000000;
constexpr uint32_t kExposureUs = 15000;

// The tests repeat these values as literals (the observer text, GAIN 2.5, XBINNING 2, and 0.015 s
// for the 15000 us exposure), so a change here must be made there too.
SequenceFacts Facts() {
  SequenceFacts facts;
  facts.observer = "A. Observer";
  facts.instrument = "model 485 serial 48501";
  facts.telescope = "C8";
  facts.software = "orlocam test";
  facts.exposureUs = kExposureUs;
  facts.gain = 2.5;
  facts.binX = facts.binY = 2;
  facts.startUtcNs = kStartNs;
  return facts;
}

// Frame index's samples: a pattern that differs per pixel, channel and frame,
// within the significant bits.
std::vector<uint8_t> Pattern(const SequenceFormat &format, uint32_t index) {
  std::vector<uint8_t> bytes(FrameBytes(format));
  // The shift needs bits below 32. Twelve bits give the mask 0xFFF.
  const uint32_t channels = ChannelsOf(format.order), mask = (1u << format.bits) - 1;
  size_t at = 0;
  for (uint32_t y = 0; y < format.height; ++y)
    for (uint32_t x = 0; x < format.width; ++x)
      for (uint32_t c = 0; c < channels; ++c) {
        // The multiplication binds before the mask. With x = 1 and y, index and c all 0, the
        // product is 7 * 37 = 259: it stays 259 under a 12-bit mask and becomes 3 under an 8-bit
        // one.
        const uint32_t value = (x * 7 + y * 13 + index * 31 + c * 101) * 37 & mask;
        bytes[at++] = static_cast<uint8_t>(value);
        // Two-byte samples go low byte first, so 259 becomes the bytes 3, 1. The readback
        // comparisons are made on bytes and depend on this order.
        if (format.bytesPerSample == 2) bytes[at++] = static_cast<uint8_t>(value >> 8);
      }
  return bytes;
}

FrameInfo InfoOf(uint32_t index) {
  FrameInfo info;
  // Indexes 0, 1, 2 get sequences 0, 2, 3. The gap lets a test tell a stored sequence number from
  // a plain frame counter.
  info.sequence = index == 0 ? 0 : index + 1;  // one frame missing after the first
  // Frame 1 has sequence 2, so it ends 40 ms + 1.234567 ms after kStartNs. The odd offset keeps
  // frame times distinct from the recording's own start time.
  info.utcNs = kStartNs + int64_t(info.sequence) * kPeriodNs + 1234567;
  // The frame time marks the end of the exposure. Frame 0 therefore starts 13.765433 ms before
  // kStartNs, and a header that used the recording's start instead would not match.
  info.startUtcNs = info.utcNs - int64_t(kExposureUs) * 1000;
  info.monotonicNs = uint64_t(info.utcNs);
  info.exposureUs = kExposureUs;
  return info;
}

// What a reader that orders colour as R, G, B gives back.
[[maybe_unused]] std::vector<uint8_t> AsRgb(const SequenceFormat &format, std::vector<uint8_t> bytes) {
  if (format.order != SampleOrder::Bgr) return bytes;
  const size_t width = format.bytesPerSample;
  for (size_t at = 0; at < bytes.size(); at += 3 * width)
    for (size_t i = 0; i < width; ++i) std::swap(bytes[at + i], bytes[at + 2 * width + i]);
  return bytes;
}

// Removes what an earlier run left under this name, because a writer's Open refuses a path that
// exists. A missing file is no error here.
std::string Path(const std::string &name) {
  const std::string path = ::testing::TempDir() + "host_record_" + name;
  std::remove(path.c_str());
  return path;
}

// Writes count frames of format to path as kind; returns the frames.
std::vector<std::vector<uint8_t>> Record(SequenceKind kind, const std::string &path, const SequenceFormat &format,
                                         uint32_t count) {
  // The checks below are EXPECT because gtest's ASSERT macros can be used only in functions
  // returning void. The null test after them is what stops the function from calling through an
  // empty pointer.
  std::unique_ptr<SequenceWriter> writer = MakeSequenceWriter(kind);
  EXPECT_NE(writer, nullptr);
  std::vector<std::vector<uint8_t>> frames;
  if (writer == nullptr) return frames;
  std::string error;
  EXPECT_TRUE(writer->Open(path, format, Facts(), error)) << error;
  for (uint32_t i = 0; i < count; ++i) {
    // The frame is kept as generated, so the caller compares the file with the very bytes handed
    // to Write.
    frames.push_back(Pattern(format, i));
    EXPECT_TRUE(writer->Write(frames.back().data(), InfoOf(i), error)) << error;
  }
  EXPECT_TRUE(writer->Close(error)) << error;
  return frames;
}

SequenceFormat Format(SampleOrder order, uint32_t bytesPerSample, uint32_t bits, uint32_t width = 13,
                      uint32_t height = 7) {
  return SequenceFormat{width, height, order, bytesPerSample, bits};
}

// The name becomes part of both the file name and the gtest parameter name, so it must be unique
// within a suite and hold only letters, digits and underscores.
struct LayoutCase {
  const char *name;
  SequenceFormat format;
  int32_t serColourId;
};

// Later code picks rows by position: kFitsLayouts, kTiffLayouts and
// OneFilePerFrameWithColourAsPlanes index this array. Add new rows at the end, or those selections
// change without an error.
const LayoutCase kLayouts[] = {
    {"mono8", Format(SampleOrder::Mono, 1, 8), 0},       {"mono16_12bits", Format(SampleOrder::Mono, 2, 12), 0},
    {"rggb8", Format(SampleOrder::BayerRggb, 1, 8), 8},  {"grbg16", Format(SampleOrder::BayerGrbg, 2, 16), 9},
    {"gbrg8", Format(SampleOrder::BayerGbrg, 1, 8), 10}, {"bggr16_10bits", Format(SampleOrder::BayerBggr, 2, 10), 11},
    {"rgb48", Format(SampleOrder::Rgb, 2, 16), 100},     {"bgr24", Format(SampleOrder::Bgr, 1, 8), 101},
};

class SerLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(SerLayouts, ReadsBackHeaderFramesAndTimes) {
  const LayoutCase &c = GetParam();
  const std::string path = Path(std::string(c.name) + ".ser");
  const auto frames = Record(SequenceKind::Ser, path, c.format, 3);
  SerFile ser;
  std::string error;
  ASSERT_TRUE(ReadSer(path, ser, error)) << error;
  EXPECT_EQ(ser.fileId, "LUCAM-RECORDER");
  EXPECT_EQ(ser.colourId, c.serColourId);
  EXPECT_EQ(ser.littleEndian, 1);
  EXPECT_EQ(ser.width, int32_t(c.format.width));
  EXPECT_EQ(ser.height, int32_t(c.format.height));
  EXPECT_EQ(ser.depth, int32_t(c.format.bits));
  EXPECT_EQ(ser.frameCount, 3);
  EXPECT_EQ(ser.observer, "A. Observer");
  EXPECT_EQ(ser.instrument, "model 485 serial 48501");
  EXPECT_EQ(ser.telescope, "C8");
  // The header carries the start given in Facts, while the per-frame times checked below come from
  // InfoOf.
  EXPECT_EQ(ser.dateTimeUtc, SerTicks(kStartNs));
  EXPECT_EQ(ser.frames, frames);
  ASSERT_EQ(ser.times.size(), 3u);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(ser.times[i], SerTicks(InfoOf(i).utcNs)) << i;
  // Pins the whole file length, so stray or missing bytes fail even if the reader skips them. For
  // mono8 at 13 by 7 it is 178 + 3 * 91 + 24 = 475 bytes.
  EXPECT_EQ(ser.fileBytes, 178 + 3 * FrameBytes(c.format) + 3 * 8);
}

INSTANTIATE_TEST_SUITE_P(Layouts, SerLayouts, ::testing::ValuesIn(kLayouts),
                         [](const auto &info) { return std::string(info.param.name); });

// A recording that never got closed (the program ended mid-way) reads to its
// last whole frame: the header counts every frame written, with no trailer.
TEST(SerCutShort, ReadsToTheLastWholeFrameWithoutAClose) {
  const SequenceFormat format = Format(SampleOrder::Mono, 2, 16);
  const std::string path = Path("unclosed.ser");
  std::unique_ptr<SequenceWriter> writer = MakeSerWriter();
  std::string error;
  ASSERT_TRUE(writer->Open(path, format, Facts(), error)) << error;
  const auto first = Pattern(format, 0), second = Pattern(format, 1);
  ASSERT_TRUE(writer->Write(first.data(), InfoOf(0), error));
  ASSERT_TRUE(writer->Write(second.data(), InfoOf(1), error));
  SerFile ser;
  // The writer is still open here, so this passes only if each Write has already put its frame and
  // the new count where another reader of the file can see them.
  ASSERT_TRUE(ReadSer(path, ser, error)) << error;
  EXPECT_EQ(ser.frameCount, 2);
  EXPECT_EQ(ser.frames, (std::vector<std::vector<uint8_t>>{first, second}));
  EXPECT_TRUE(ser.times.empty());
  ASSERT_TRUE(writer->Close(error)) << error;
  ASSERT_TRUE(ReadSer(path, ser, error)) << error;
  // Close is what adds the times: the same file had none before it and has one per frame after it.
  EXPECT_EQ(ser.times.size(), 2u);
}

TEST(SequenceFiles, RefuseAnExistingFile) {
  const std::string path = Path("exists.ser");
  std::FILE *file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fputs("keep me", file);
  std::fclose(file);
  std::string error;
  // The error text must mention that the file exists, and the read below would succeed if Open had
  // replaced the contents with a valid recording.
  EXPECT_FALSE(MakeSerWriter()->Open(path, Format(SampleOrder::Mono, 1, 8), Facts(), error));
  EXPECT_NE(error.find("exists"), std::string::npos) << error;
  SerFile ser;
  std::string ignored;
  EXPECT_FALSE(ReadSer(path, ser, ignored));  // still the 7 bytes it was
}

// The kind is compared for accepted names and the error text for refused ones, so the other column
// is filler in each row.
struct NameCase {
  const char *name;
  uint32_t frames;
  bool ok;
  SequenceKind kind;
  const char *error;
};

TEST(SequenceNames, KindByNameAndRefusals) {
  // The frame count matters for a plain TIFF: 1 is refused as a single image while 5 is accepted,
  // yet run.ome.tif takes 1. A numbered pattern belongs to FITS names, and %% counts as a literal
  // percent sign, not as a pattern.
  const NameCase cases[] = {
      {"run.ser", 0, true, SequenceKind::Ser, ""},
      {"RUN.SER", 1, true, SequenceKind::Ser, ""},
      {"run.fits", 0, true, SequenceKind::FitsCube, ""},
      {"run.fit", 0, true, SequenceKind::FitsCube, ""},
      {"run-%04d.fits", 0, true, SequenceKind::FitsFiles, ""},
      {"run.ome.tif", 1, true, SequenceKind::OmeTiff, ""},
      {"run.ome.tiff", 0, true, SequenceKind::OmeTiff, ""},
      {"run.tif", 5, true, SequenceKind::Tiff, ""},
      {"run.tif", 1, false, SequenceKind::Tiff, "single image"},
      {"run-%d.ser", 0, false, SequenceKind::Ser, "only a FITS name"},
      {"100%%.ser", 0, true, SequenceKind::Ser, ""},
      {"run.png", 0, false, SequenceKind::Ser, "cannot tell what to record"},
  };
  for (const NameCase &c : cases) {
    SequenceKind kind = SequenceKind::Ser;
    std::string error;
    EXPECT_EQ(ParseSequenceName(c.name, c.frames, kind, error), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(kind, c.kind) << c.name;
    } else {
      EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    }
  }
}

TEST(SequenceNames, LayoutsEachKindHolds) {
  std::string why;
  // A cube takes mono and Bayer samples but no colour. The other kinds are tried with 16-bit RGB,
  // the widest pixel in kLayouts.
  EXPECT_FALSE(KindHoldsFormat(SequenceKind::FitsCube, Format(SampleOrder::Bgr, 1, 8), why));
  EXPECT_NE(why.find("raw8 or raw16"), std::string::npos) << why;
  for (SequenceKind kind : {SequenceKind::Ser, SequenceKind::FitsFiles, SequenceKind::OmeTiff, SequenceKind::Tiff})
    EXPECT_TRUE(KindHoldsFormat(kind, Format(SampleOrder::Rgb, 2, 16), why)) << SequenceKindName(kind);
  EXPECT_TRUE(KindHoldsFormat(SequenceKind::FitsCube, Format(SampleOrder::BayerGbrg, 2, 12), why));
}

TEST(SequenceNames, DeliveredFormats) {
  struct Case {
    uint32_t format, bayer, bits;
    bool ok;
    SampleOrder order;
    uint32_t bytes;
  };
  // For raw frames the bayer value chooses the order: 0 gives RGGB, 3 gives BGGR and 4 gives mono.
  // Orlo_FormatRgb24 arrives as B, G, R whereas Orlo_FormatRgb24Finished arrives as R, G, B, so
  // the two must not share a mapping. Refused rows leave the last two columns unchecked.
  const Case cases[] = {
      {Orlo_FormatRaw8, 0, 8, true, SampleOrder::BayerRggb, 1},
      {Orlo_FormatRaw16, 4, 12, true, SampleOrder::Mono, 2},
      {Orlo_FormatBayer16, 3, 12, true, SampleOrder::BayerBggr, 2},
      {Orlo_FormatMono8, 4, 8, true, SampleOrder::Mono, 1},
      {Orlo_FormatRgb24, 4, 8, true, SampleOrder::Bgr, 1},
      {Orlo_FormatRgb48, 4, 16, true, SampleOrder::Rgb, 2},
      {Orlo_FormatRgb24Finished, 4, 8, true, SampleOrder::Rgb, 1},
      {Orlo_FormatRgba32, 4, 8, false, SampleOrder::Mono, 0},
      {7, 4, 8, false, SampleOrder::Mono, 0},
  };
  for (const Case &c : cases) {
    Orlo_Frame frame{};
    frame.format = c.format;
    frame.bayerPattern = c.bayer;
    frame.bits = static_cast<uint16_t>(c.bits);
    frame.width = 4;
    frame.height = 2;
    SequenceFormat format;
    std::string error;
    ASSERT_EQ(FormatOfFrame(frame, format, error), c.ok) << c.format;
    // A refused format has no layout to compare, so the row ends with the result check.
    if (!c.ok) continue;
    EXPECT_EQ(format.order, c.order) << c.format;
    EXPECT_EQ(format.bytesPerSample, c.bytes) << c.format;
    EXPECT_EQ(format.bits, c.bits) << c.format;
  }
}

// A writer that holds each frame until the test lets it go, or fails.
class GatedWriter final : public SequenceWriter {
 public:
  // Shared by the test thread and the thread that calls Write, with its counters guarded by mutex.
  // Tests declare it before the Recorder, so it is destroyed after the writer that refers to it.
  struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    // A total, not a number of permits: frame index may pass once allowed is greater than index.
    // With allowed = 2, frames 0 and 1 pass and frame 2 waits.
    uint32_t allowed = 0;
    uint32_t entered = 0;
    int failAt = -1;  // the frame (from 0) whose write fails
  };
  explicit GatedWriter(Gate &gate) : gate_(gate) {}
  bool Open(const std::string &, const SequenceFormat &, const SequenceFacts &, std::string &) override { return true; }
  bool Write(const void *, const FrameInfo &, std::string &error) override {
    std::unique_lock<std::mutex> lock(gate_.mutex);
    // Counted before the wait, so AwaitEntered can return while this frame is still held in Write.
    const uint32_t index = gate_.entered++;
    gate_.changed.notify_all();
    // Waiting releases the mutex, which lets the test thread offer more frames and call Allow. The
    // predicate also covers an Allow that came before this call.
    gate_.changed.wait(lock, [&] { return gate_.allowed > index; });
    // The comma expression sets the error and then returns false. The default failAt of -1 matches
    // no index.
    if (int(index) == gate_.failAt) return error = "disk full", false;
    bytes_ += 1;
    return true;
  }
  bool Close(std::string &) override { return true; }
  uint64_t bytes() const override { return bytes_; }

 private:
  Gate &gate_;
  uint64_t bytes_ = 0;
};

void Allow(GatedWriter::Gate &gate, uint32_t frames) {
  std::lock_guard<std::mutex> lock(gate.mutex);
  gate.allowed = frames;
  // Writers and AwaitEntered wait on the same condition variable, so all are woken and each checks
  // its own predicate.
  gate.changed.notify_all();
}

void AwaitEntered(GatedWriter::Gate &gate, uint32_t frames) {
  std::unique_lock<std::mutex> lock(gate.mutex);
  gate.changed.wait(lock, [&] { return gate.entered >= frames; });
}

TEST(RecorderRing, OverflowIsCountedExactlyAndTheRestIsWritten) {
  GatedWriter::Gate gate;
  Recorder recorder(std::make_unique<GatedWriter>(gate), 4);
  const SequenceFormat format = Format(SampleOrder::Mono, 1, 8, 4, 2);
  std::string error;
  ASSERT_TRUE(recorder.Start("gated", Facts(), FrameBytes(format), error)) << error;
  const auto frame = Pattern(format, 0);
  // The writer holds the first frame; four more fill the ring, three overflow.
  ASSERT_EQ(recorder.Offer(frame.data(), format, InfoOf(0)), Recorder::Offered::Queued);
  // Returns once the writer is inside Write with frame 0, where it stays until Allow.
  AwaitEntered(gate, 1);
  std::vector<Recorder::Offered> results;
  for (uint32_t i = 1; i < 8; ++i) results.push_back(recorder.Offer(frame.data(), format, InfoOf(i)));
  // The frame being written still occupies one of the four slots. Frames 1 to 3 take the remaining
  // three, and frames 4 to 7 overflow.
  const std::vector<Recorder::Offered> expected = {
      Recorder::Offered::Queued,   Recorder::Offered::Queued,   Recorder::Offered::Queued,  Recorder::Offered::Overflow,
      Recorder::Offered::Overflow, Recorder::Offered::Overflow, Recorder::Offered::Overflow};
  EXPECT_EQ(results, expected);
  EXPECT_EQ(recorder.Counts().overflowed, 4u);
  // Must come before Finish: until then the writer is blocked in its first Write and the queued
  // frames cannot be written.
  Allow(gate, 100);
  ASSERT_TRUE(recorder.Finish(error)) << error;
  const RecorderCounts counts = recorder.Counts();
  // Every offer is accounted for: 8 offered = 4 written + 4 overflowed + 0 unwritten.
  EXPECT_EQ(counts.offered, 8u);
  EXPECT_EQ(counts.written, 4u);
  EXPECT_EQ(counts.overflowed, 4u);
  EXPECT_EQ(counts.unwritten, 0u);
}

TEST(RecorderRing, AFailedWriteEndsTheRecordingWithItsReason) {
  GatedWriter::Gate gate;
  gate.failAt = 2;
  Recorder recorder(std::make_unique<GatedWriter>(gate), 8);
  const SequenceFormat format = Format(SampleOrder::Mono, 1, 8, 4, 2);
  std::string error;
  ASSERT_TRUE(recorder.Start("gated", Facts(), FrameBytes(format), error)) << error;
  const auto frame = Pattern(format, 0);
  // The gate is still closed, so the failure cannot happen before all five frames are queued. With
  // it open, a later Offer could already find the recording stopped.
  for (uint32_t i = 0; i < 5; ++i)
    ASSERT_EQ(recorder.Offer(frame.data(), format, InfoOf(i)), Recorder::Offered::Queued);
  Allow(gate, 100);
  AwaitEntered(gate, 3);
  EXPECT_FALSE(recorder.Finish(error));
  // The writer's own text has to reach the caller of Finish unchanged.
  EXPECT_EQ(error, "disk full");
  // An offer after the failure is turned away as Stopped, not Overflow, but it still adds to the
  // unwritten count.
  EXPECT_EQ(recorder.Offer(frame.data(), format, InfoOf(6)), Recorder::Offered::Stopped);
  const RecorderCounts counts = recorder.Counts();
  EXPECT_TRUE(counts.failed);
  EXPECT_EQ(counts.written, 2u);
  EXPECT_EQ(counts.unwritten, 4u);  // the failed frame, the two behind it, the one offered after
}

#if !defined(_WIN32)
// The process's file-size limit stands in for a full disk: the write that
// passes it fails with EFBIG.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    // By default SIGXFSZ ends the process. Ignored, it lets the write return an error that the
    // writer can report.
    signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit limit = saved_;
    // Only the soft limit is lowered. The hard limit stays as saved, so the destructor can raise
    // the soft one again without privileges.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }

 private:
  rlimit saved_{};
};

TEST(SerCutShort, AFullDiskLeavesTheWholeFrames) {
  const SequenceFormat format = Format(SampleOrder::Mono, 1, 8, 64, 64);
  const std::string path = Path("full.ser");
  std::unique_ptr<SequenceWriter> writer = MakeSerWriter();
  std::string error;
  std::vector<std::vector<uint8_t>> frames;
  bool failed = false;
  {
    // A frame is 4096 bytes, so the limit is 178 + 8192 + 2048 = 10418 bytes: two frames fit and
    // the third breaks off halfway.
    FileSizeLimit limit(178 + 2 * FrameBytes(format) + FrameBytes(format) / 2);
    ASSERT_TRUE(writer->Open(path, format, Facts(), error)) << error;
    for (uint32_t i = 0; i < 4 && !failed; ++i) {
      frames.push_back(Pattern(format, i));
      failed = !writer->Write(frames.back().data(), InfoOf(i), error);
    }
    EXPECT_TRUE(failed);
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    std::string closing;
    // Closing happens while the limit still holds, as it would on a disk that stays full. The
    // result is not checked, because what matters is the file left behind.
    writer->Close(closing);
  }
  // The loop stores a frame before writing it and stops at the first failure, so the last entry is
  // the one that failed.
  frames.pop_back();
  SerFile ser;
  ASSERT_TRUE(ReadSer(path, ser, error)) << error;
  EXPECT_EQ(ser.frameCount, 2);
  EXPECT_EQ(ser.frames, frames);
}
#endif

#if defined(ORLO_READBACK_PYTHON)
// Runs the independent reader on files; its JSON, and the frames it decoded.
nlohmann::json ReadBack(const char *kind, const std::vector<std::string> &paths, std::vector<uint8_t> &raw) {
  // All calls share these output names and overwrite them, so a result must be loaded before the
  // next call, as is done here.
  const std::string out = ::testing::TempDir() + "host_record_readback";
  std::string command = std::string(ORLO_READBACK_PYTHON) + " " + ORLO_READBACK_SCRIPT + " " + kind + " " + out;
  for (const std::string &path : paths) command += " " + path;
  command += " > " + out + ".json";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream json(out + ".json");
  std::ifstream bytes(out + ".raw", std::ios::binary);
  raw.assign(std::istreambuf_iterator<char>(bytes), std::istreambuf_iterator<char>());
  std::stringstream text;
  text << json.rdbuf();
  // The last argument turns parse exceptions off. Bad or empty output gives a discarded value,
  // which callers must test before indexing into it.
  return nlohmann::json::parse(text.str(), nullptr, false);
}

// Builds the byte stream expected from the reader: frames in recorded order, pixels interleaved as
// R, G, B, samples low byte first.
std::vector<uint8_t> Joined(const SequenceFormat &format, const std::vector<std::vector<uint8_t>> &frames) {
  std::vector<uint8_t> all;
  for (const auto &frame : frames) {
    const auto rgb = AsRgb(format, frame);
    all.insert(all.end(), rgb.begin(), rgb.end());
  }
  return all;
}

class FitsCubes : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(FitsCubes, AstropyReadsPixelsKeywordsAndTimes) {
  const LayoutCase &c = GetParam();
  const std::string path = Path(std::string(c.name) + ".fits");
  const auto frames = Record(SequenceKind::FitsCube, path, c.format, 3);
  std::vector<uint8_t> raw;
  const nlohmann::json doc = ReadBack("fits", {path}, raw);
  ASSERT_FALSE(doc.is_discarded());
  const auto &file = doc["files"][0];
  EXPECT_EQ(file["shape"], nlohmann::json({3, c.format.height, c.format.width}));
  EXPECT_EQ(file["dtype"], c.format.bytesPerSample == 2 ? "uint16" : "uint8");
  EXPECT_EQ(raw, Joined(c.format, frames));
  const auto &h = file["header"];
  EXPECT_EQ(h["EXPTIME"], 0.015);
  EXPECT_EQ(h["GAIN"], 2.5);
  EXPECT_EQ(h["XBINNING"], 2);
  EXPECT_EQ(h["YBINNING"], 2);
  EXPECT_EQ(h["INSTRUME"], "model 485 serial 48501");
  EXPECT_EQ(h["SWCREATE"], "orlocam test");
  EXPECT_EQ(h["ROWORDER"], "TOP-DOWN");
  // The first frame's exposure start and the last frame's end bound the recording. Both come from
  // the frames, not from startUtcNs in Facts.
  EXPECT_EQ(h["DATE-OBS"], IsoUtcMs(InfoOf(0).startUtcNs));
  EXPECT_EQ(h["DATE-END"], IsoUtcMs(InfoOf(2).utcNs));
  // FITS 16-bit integers are signed, so unsigned samples are stored less 32768 and BZERO restores
  // them. Eight-bit data needs no offset, and the key must then be absent.
  EXPECT_EQ(h.contains("BZERO"), c.format.bytesPerSample == 2);
  if (c.format.bytesPerSample == 2) {
    EXPECT_EQ(h["BZERO"], 32768);
  }
  // The SER colour ids 8 to 11 double as an index into the pattern names: grbg16 has 9, and 9 - 8
  // = 1 gives GRBG.
  if (c.serColourId >= 8 && c.serColourId <= 11) {
    static const char *kNames[] = {"RGGB", "GRBG", "GBRG", "BGGR"};
    EXPECT_EQ(h["BAYERPAT"], kNames[c.serColourId - 8]);
    EXPECT_EQ(h["XBAYROFF"], 0);
    EXPECT_EQ(h["YBAYROFF"], 0);
  } else {
    EXPECT_FALSE(h.contains("BAYERPAT"));
  }
  const auto &table = file["table"];
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(table["UTC_NS"][i], InfoOf(i).utcNs) << i;
    // Expects 0, 2, 3, so the missing frame stays visible in the table.
    EXPECT_EQ(table["SEQUENCE"][i], InfoOf(i).sequence) << i;
    EXPECT_EQ(table["DATE-OBS"][i], IsoUtcMs(InfoOf(i).startUtcNs)) << i;
  }
}

// Holds no colour rows, since a cube refuses them.
const LayoutCase kFitsLayouts[] = {kLayouts[0], kLayouts[1], kLayouts[3], kLayouts[4]};
INSTANTIATE_TEST_SUITE_P(Layouts, FitsCubes, ::testing::ValuesIn(kFitsLayouts),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(FitsFiles, OneFilePerFrameWithColourAsPlanes) {
  for (const LayoutCase &c : {kLayouts[7], kLayouts[6], kLayouts[1]}) {
    const std::string pattern = ::testing::TempDir() + "host_record_" + c.name + "-%02d.fits";
    std::vector<std::string> paths;
    // File numbers start at 1, so frame index 0 goes to -01. Each expanded name is removed here
    // because Path would remove just the unexpanded pattern.
    for (int i = 1; i <= 2; ++i) {
      char name[512];
      std::snprintf(name, sizeof name, pattern.c_str(), i);
      std::remove(name);
      paths.push_back(name);
    }
    const auto frames = Record(SequenceKind::FitsFiles, pattern, c.format, 2);
    std::vector<uint8_t> raw;
    const nlohmann::json doc = ReadBack("fits", paths, raw);
    ASSERT_FALSE(doc.is_discarded()) << c.name;
    // The file holds colour as three planes, yet this compares with interleaved pixels, so the
    // reader's raw output has to be interleaved again.
    EXPECT_EQ(raw, Joined(c.format, frames)) << c.name;
    const auto &second = doc["files"][1];
    if (ChannelsOf(c.format.order) == 3) {
      EXPECT_EQ(second["shape"], nlohmann::json({3, c.format.height, c.format.width})) << c.name;
    }
    EXPECT_EQ(second["header"]["DATE-END"], IsoUtcMs(InfoOf(1).utcNs)) << c.name;
    // The second file must carry its own frame's sequence, 2, and not its index, 1.
    EXPECT_EQ(second["header"]["FRAMESEQ"], InfoOf(1).sequence) << c.name;
  }
}

class OmeTiffs : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(OmeTiffs, TifffileReadsPagesAndPlanes) {
  const LayoutCase &c = GetParam();
  const std::string path = Path(std::string(c.name) + ".ome.tif");
  const auto frames = Record(SequenceKind::OmeTiff, path, c.format, 3);
  std::vector<uint8_t> raw;
  const nlohmann::json doc = ReadBack("tiff", {path}, raw);
  ASSERT_FALSE(doc.is_discarded());
  EXPECT_EQ(doc["pages"], 3);
  EXPECT_EQ(doc["is_ome"], true);
  EXPECT_EQ(raw, Joined(c.format, frames));
  const auto &ome = doc["ome"];
  EXPECT_EQ(ome["SizeX"], c.format.width);
  EXPECT_EQ(ome["SizeY"], c.format.height);
  EXPECT_EQ(ome["SizeC"], ChannelsOf(c.format.order));
  EXPECT_EQ(ome["SizeT"], 3);
  // Tells the real sample depth apart from the storage type: mono16_12bits reports 12 here and
  // uint16 below.
  EXPECT_EQ(ome["SignificantBits"], c.format.bits);
  EXPECT_EQ(ome["Type"], c.format.bytesPerSample == 2 ? "uint16" : "uint8");
  EXPECT_EQ(ome["detector_model"], "model 485 serial 48501");
  ASSERT_EQ(ome["planes"].size(), 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    // Times are in seconds from the first frame. With the sequence gap they are 0, 0.04 and 0.06,
    // so evenly spaced times would fail.
    EXPECT_NEAR(ome["planes"][i]["DeltaT"].get<double>(), double(InfoOf(i).utcNs - InfoOf(0).utcNs) / 1e9, 1e-6);
    EXPECT_EQ(ome["planes"][i]["ExposureTime"], 0.015);
  }
  const auto expectedShape = ChannelsOf(c.format.order) == 3 ? nlohmann::json({3, c.format.height, c.format.width, 3})
                                                             : nlohmann::json({3, c.format.height, c.format.width});
  EXPECT_EQ(doc["series_shape"], expectedShape);
}

// And one of many rows, which a reader's strip chopping would cut.
const LayoutCase kTiffLayouts[] = {
    kLayouts[1], kLayouts[2], kLayouts[6], kLayouts[7], {"bgr24_large", Format(SampleOrder::Bgr, 1, 8, 320, 240), 101}};
INSTANTIATE_TEST_SUITE_P(Layouts, OmeTiffs, ::testing::ValuesIn(kTiffLayouts),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(PlainTiff, OnePagePerFrameWithItsTime) {
  const SequenceFormat format = Format(SampleOrder::Mono, 1, 8);
  const std::string path = Path("pages.tif");
  const auto frames = Record(SequenceKind::Tiff, path, format, 4);
  std::vector<uint8_t> raw;
  const nlohmann::json doc = ReadBack("tiff", {path}, raw);
  ASSERT_FALSE(doc.is_discarded());
  EXPECT_EQ(doc["pages"], 4);
  EXPECT_EQ(doc["is_ome"], false);
  EXPECT_EQ(raw, Joined(format, frames));
  // The field holds whole seconds. Frame 0 starts at .109 and ends at .124 of this second, so
  // either time gives the same text.
  EXPECT_EQ(doc["datetime"][0], "2027:01:02 01:30:00");
}

// A recording that never gets to its close (the process killed): the file as
// it stands after each frame is a cube of the frames so far.
TEST(FitsCutShort, TheFileIsACubeOfTheFramesSoFarAfterEveryFrame) {
  // A plane is 100 * 30 * 2 = 6000 bytes, which is two 2880-byte FITS blocks and 240 bytes more.
  // Each new frame thus starts inside a block that had to be padded for the previous snapshot.
  const SequenceFormat format = Format(SampleOrder::BayerRggb, 2, 12, 100, 30);  // planes end inside a block
  const std::string path = Path("growing.fits");
  std::unique_ptr<SequenceWriter> writer = MakeFitsWriter(true);
  std::string error;
  ASSERT_TRUE(writer->Open(path, format, Facts(), error)) << error;
  std::vector<std::vector<uint8_t>> frames;
  for (uint32_t i = 0; i < 2; ++i) {
    frames.push_back(Pattern(format, i));
    ASSERT_TRUE(writer->Write(frames.back().data(), InfoOf(i), error)) << error;
    const std::string snapshot = Path("growing-" + std::to_string(i) + ".fits");
    // Copies the file while the writer still has it open, so the snapshot holds what a reader
    // would find if the process ended now.
    std::filesystem::copy_file(path, snapshot, std::filesystem::copy_options::overwrite_existing);
    std::vector<uint8_t> raw;
    const nlohmann::json doc = ReadBack("fits", {snapshot}, raw);
    ASSERT_FALSE(doc.is_discarded());
    EXPECT_EQ(doc["files"][0]["shape"][0], int(i) + 1);
    EXPECT_EQ(raw, Joined(format, frames));
  }
  ASSERT_TRUE(writer->Close(error)) << error;
}

TEST(FitsCutShort, AFullDiskLeavesACubeOfTheWholeFrames) {
  const SequenceFormat format = Format(SampleOrder::Mono, 2, 16, 64, 64);
  const std::string path = Path("full.fits");
  std::unique_ptr<SequenceWriter> writer = MakeFitsWriter(true);
  std::string error;
  std::vector<std::vector<uint8_t>> frames;
  bool failed = false;
  {
    // A plane is 8192 bytes, so the limit is 5760 + 24576 + 1000 = 31336 bytes, which cannot hold
    // a fourth plane.
    FileSizeLimit limit(2880 * 2 + 3 * FrameBytes(format) + 1000);
    ASSERT_TRUE(writer->Open(path, format, Facts(), error)) << error;
    for (uint32_t i = 0; i < 6 && !failed; ++i) {
      frames.push_back(Pattern(format, i));
      failed = !writer->Write(frames.back().data(), InfoOf(i), error);
    }
    EXPECT_TRUE(failed);
    std::string closing;
    writer->Close(closing);
  }
  std::vector<uint8_t> raw;
  const nlohmann::json doc = ReadBack("fits", {path}, raw);
  ASSERT_FALSE(doc.is_discarded());
  const int planes = doc["files"][0]["shape"][0];
  EXPECT_GE(planes, 2);
  // The plane count comes from the file's own header, and the pixels must match for exactly that
  // many frames. Trimming also drops the frame whose write failed.
  frames.resize(size_t(planes));
  EXPECT_EQ(raw, Joined(format, frames));
}
#endif

}  // namespace
}  // namespace orlo::host
