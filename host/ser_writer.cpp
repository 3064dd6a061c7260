// ser_writer.cpp: the SER sequence file, written from the format's
// definition (no Debian library writes it): a 178-byte little-endian header,
// the frames in order, then a trailer of one 8-byte UTC time per frame. The
// header's frame count is brought up to date after every whole frame, so a
// file cut short by a crash or a full disk still reads to its last whole
// frame; the trailer follows when the file is closed.
#include <cerrno>
#include <cstring>
#include <vector>

#include "os_seek.h"
#include "sequence_writer.h"

namespace orlo::host {

namespace {

constexpr size_t kHeaderBytes = 178;
constexpr size_t kFrameCountAt = 38;
constexpr size_t kTextBytes = 40;
// 100 ns ticks from 0001-01-01 to 1970-01-01, the epoch of the header's and
// the trailer's times.
constexpr int64_t kTicksAt1970 = 621355968000000000LL;

int32_t ColourId(SampleOrder order) {
  switch (order) {
    case SampleOrder::Mono:
      return 0;
    case SampleOrder::BayerRggb:
      return 8;
    case SampleOrder::BayerGrbg:
      return 9;
    case SampleOrder::BayerGbrg:
      return 10;
    case SampleOrder::BayerBggr:
      return 11;
    case SampleOrder::Rgb:
      return 100;
    case SampleOrder::Bgr:
      return 101;
  }
  return 0;
}

int64_t Ticks(int64_t utcNs) { return kTicksAt1970 + utcNs / 100; }

void Put32(uint8_t *at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

void Put64(uint8_t *at, uint64_t value) {
  for (int i = 0; i < 8; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

void PutText(uint8_t *at, const std::string &text) {
  std::memcpy(at, text.data(), text.size() < kTextBytes ? text.size() : kTextBytes);
}

class SerWriter final : public SequenceWriter {
 public:
  ~SerWriter() override {
    std::string ignored;
    if (file_ != nullptr) Close(ignored);
  }

  bool Open(const std::string &path, const SequenceFormat &format, const SequenceFacts &facts,
            std::string &error) override {
    path_ = path;
    format_ = format;
    frameBytes_ = FrameBytes(format);
    if (FILE *existing = std::fopen(path.c_str(), "rb")) {
      std::fclose(existing);
      return error = path + " exists: remove it or choose another name", false;
    }
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) return error = "cannot create " + path + ": " + std::strerror(errno), false;
    // Unbuffered: each frame is one write, and nothing is left in a buffer
    // after a failed one that a later flush would append.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    uint8_t header[kHeaderBytes] = {};
    std::memcpy(header, "LUCAM-RECORDER", 14);
    Put32(header + 18, static_cast<uint32_t>(ColourId(format.order)));
    // 1: 16-bit samples are little-endian, as the definition of the field says.
    Put32(header + 22, 1);
    Put32(header + 26, format.width);
    Put32(header + 30, format.height);
    Put32(header + 34, format.bits);
    PutText(header + 42, facts.observer);
    PutText(header + 82, facts.instrument);
    PutText(header + 122, facts.telescope);
    const int64_t local = facts.startUtcNs + LocalOffsetSeconds(facts.startUtcNs / 1000000000) * 1000000000;
    Put64(header + 162, static_cast<uint64_t>(Ticks(local)));
    Put64(header + 170, static_cast<uint64_t>(Ticks(facts.startUtcNs)));
    if (std::fwrite(header, 1, sizeof header, file_) != sizeof header) {
      error = "cannot write " + path + ": " + std::strerror(errno);
      std::fclose(file_);
      file_ = nullptr;
      std::remove(path.c_str());
      return false;
    }
    bytes_ = kHeaderBytes;
    return true;
  }

  bool Write(const void *samples, const FrameInfo &info, std::string &error) override {
    if (file_ == nullptr || failed_) return error = "the file " + path_ + " is not open", false;
    errno = 0;
    if (std::fwrite(samples, 1, frameBytes_, file_) != frameBytes_ || !SetFrameCount(frames_ + 1)) {
      error = "cannot write " + path_ + ": " + std::strerror(errno ? errno : EIO);
      failed_ = true;
      // The part of the frame that reached the file goes again.
      TruncateFile(file_, EndOfFrames());
      return false;
    }
    ++frames_;
    bytes_ = EndOfFrames();
    times_.push_back(Ticks(info.utcNs));
    return true;
  }

  bool Close(std::string &error) override {
    if (file_ == nullptr) return true;
    bool ok = SeekFile(file_, EndOfFrames());
    std::vector<uint8_t> trailer(times_.size() * 8);
    for (size_t i = 0; i < times_.size(); ++i) Put64(trailer.data() + 8 * i, static_cast<uint64_t>(times_[i]));
    ok = ok && std::fwrite(trailer.data(), 1, trailer.size(), file_) == trailer.size();
    // Without room for the whole trailer the file ends after its frames,
    // which readers take as a file without times.
    if (!ok) TruncateFile(file_, EndOfFrames());
    bytes_ = ok ? EndOfFrames() + trailer.size() : EndOfFrames();
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!ok || !closed) {
      error = "cannot write the timestamps of " + path_ + ": " + std::strerror(errno ? errno : EIO) +
              " (its frames are whole)";
      return false;
    }
    return !failed_;
  }

  uint64_t bytes() const override { return bytes_; }

 private:
  uint64_t EndOfFrames() const { return kHeaderBytes + uint64_t(frames_) * frameBytes_; }

  // The header's count, then back to the end of the frames.
  bool SetFrameCount(uint32_t count) {
    uint8_t field[4];
    Put32(field, count);
    return SeekFile(file_, kFrameCountAt) && std::fwrite(field, 1, 4, file_) == 4 &&
           SeekFile(file_, kHeaderBytes + uint64_t(count) * frameBytes_);
  }

  std::string path_;
  SequenceFormat format_;
  size_t frameBytes_ = 0;
  FILE *file_ = nullptr;
  uint32_t frames_ = 0;
  bool failed_ = false;
  uint64_t bytes_ = 0;
  std::vector<int64_t> times_;
};

}  // namespace

std::unique_ptr<SequenceWriter> MakeSerWriter() { return std::make_unique<SerWriter>(); }

}  // namespace orlo::host
