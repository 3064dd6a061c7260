// fits_cfitsio.cpp: FITS recordings through CFITSIO (native build): a cube of
// grey or Bayer frames (NAXIS3 counts the frames) followed by a table of each
// frame's times, or one file per frame (colour frames as three planes R, G,
// B). The keywords are those capture software agrees on: EXPTIME, DATE-OBS,
// DATE-END, GAIN, XBINNING, YBINNING, XPIXSZ, YPIXSZ, INSTRUME, BAYERPAT,
// XBAYROFF, YBAYROFF, ROWORDER and SWCREATE; 16-bit samples as BITPIX 16 with
// BZERO 32768.
//
// CFITSIO writes the cube's header and, at the close, its times and the
// table; the cube's planes are appended here (CubeFile). Through CFITSIO each
// plane cost twice its bytes (growing the last HDU writes the new plane's
// blocks as zeros first) and a copy through its conversion buffer.
#if defined(ORLO_HOST_FITS_CFITSIO)
#include <fitsio.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "os_seek.h"
#include "output_file.h"
#include "sequence_writer.h"

namespace orlo::host {

namespace {

std::string FitsError(int status) {
  char text[FLEN_STATUS] = {};
  fits_get_errstatus(status, text);
  return text;
}

const char *BayerName(SampleOrder order) {
  switch (order) {
    case SampleOrder::BayerRggb:
      return "RGGB";
    case SampleOrder::BayerGrbg:
      return "GRBG";
    case SampleOrder::BayerGbrg:
      return "GBRG";
    case SampleOrder::BayerBggr:
      return "BGGR";
    default:
      return nullptr;
  }
}

// The size of a file written, or fallback where it cannot be told.
uint64_t FileBytes(const std::string &path, uint64_t fallback) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return error ? fallback : uint64_t(size);
}

bool Exists(const std::string &path) {
  FILE *file = std::fopen(path.c_str(), "rb");
  if (file != nullptr) std::fclose(file);
  return file != nullptr;
}

constexpr size_t kFitsBlock = 2880;  // a FITS file is made of blocks of this size
constexpr size_t kCardBytes = 80;

// FITS stores 16-bit unsigned samples as signed big-endian ones with BZERO
// 32768: the top bit flipped, the bytes swapped.
void ToFitsUnsigned16(const uint8_t *in, uint8_t *out, size_t samples) {
  for (size_t i = 0; i < samples; ++i) {
    out[2 * i] = uint8_t(in[2 * i + 1] ^ 0x80u);
    out[2 * i + 1] = in[2 * i];
  }
}

// The data unit of a cube whose header CFITSIO wrote: planes appended after
// the header, each padded to whole blocks and then counted in NAXIS3, so the
// file is whole FITS after every plane (a recording cut short keeps every
// plane written).
class CubeFile {
 public:
  ~CubeFile() { Close(); }

  // headerBytes: where the data unit starts (the header is whole blocks).
  bool Open(const std::string &path, uint64_t headerBytes, size_t planeBytes, uint32_t bytesPerSample,
            std::string &error) {
    path_ = path;
    dataStart_ = headerBytes;
    planeBytes_ = planeBytes;
    bytesPerSample_ = bytesPerSample;
    file_ = std::fopen(path.c_str(), "r+b");
    if (file_ == nullptr) return error = "cannot open " + path + ": " + std::strerror(errno), false;
    std::setvbuf(file_, nullptr, _IONBF, 0);
    std::vector<char> header(headerBytes);
    if (std::fread(header.data(), 1, header.size(), file_) != header.size())
      return error = "cannot read the header of " + path, false;
    for (size_t at = 0; at + kCardBytes <= header.size(); at += kCardBytes) {
      if (std::memcmp(&header[at], "NAXIS3  =", 9) == 0) naxis3Card_ = at;
    }
    if (naxis3Card_ == 0) return error = "no NAXIS3 in the header of " + path, false;
    return true;
  }

  // Appends one plane; on failure the file is cut back to the planes before.
  bool Append(const void *samples, std::string &error) {
    const uint64_t at = dataStart_ + planes_ * planeBytes_;
    bool written = Seek(at) && WritePlane(static_cast<const uint8_t *>(samples)) && Pad(at + planeBytes_) &&
                   std::fflush(file_) == 0 && WriteCount(planes_ + 1);
    if (!written) {
      const int cause = errno;
      CutBack();
      error = "cannot write " + path_ + ": " + std::strerror(cause);
      return false;
    }
    ++planes_;
    return true;
  }

  bool Close() {
    if (file_ == nullptr) return true;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    return closed;
  }

 private:
  bool Seek(uint64_t at) { return SeekFile(file_, at); }
  bool Put(const void *bytes, size_t count) { return std::fwrite(bytes, 1, count, file_) == count; }

  bool WritePlane(const uint8_t *samples) {
    if (bytesPerSample_ == 1) return Put(samples, planeBytes_);
    // Converted a cache-sized piece at a time, each written at once.
    constexpr size_t kPiece = 128 * 1024;
    scratch_.resize(kPiece);
    for (size_t done = 0; done < planeBytes_;) {
      const size_t n = std::min(kPiece, planeBytes_ - done);
      ToFitsUnsigned16(samples + done, scratch_.data(), n / 2);
      if (!Put(scratch_.data(), n)) return false;
      done += n;
    }
    return true;
  }

  // Zeros from end to the next block boundary of the file.
  bool Pad(uint64_t end) {
    static const char zeros[kFitsBlock] = {};
    const size_t tail = size_t(end % kFitsBlock);
    return tail == 0 || Put(zeros, kFitsBlock - tail);
  }

  // NAXIS3's value: right-aligned in columns 11 to 30 of its card.
  bool WriteCount(uint64_t planes) {
    char value[21];
    std::snprintf(value, sizeof value, "%20llu", static_cast<unsigned long long>(planes));
    return Seek(naxis3Card_ + 10) && Put(value, 20) && std::fflush(file_) == 0;
  }

  // Back to the planes written before, padded as they were.
  void CutBack() {
    const uint64_t end = dataStart_ + planes_ * planeBytes_;
    if (TruncateFile(file_, end) && Seek(end)) Pad(end);
    std::fflush(file_);
  }

  std::string path_;
  FILE *file_ = nullptr;
  uint64_t dataStart_ = 0;
  size_t planeBytes_ = 0;
  uint32_t bytesPerSample_ = 1;
  size_t naxis3Card_ = 0;
  uint64_t planes_ = 0;
  std::vector<uint8_t> scratch_;
};

// The keywords of the capture, on the current HDU.
void WriteFacts(fitsfile *fits, const SequenceFormat &format, const SequenceFacts &facts, int &status) {
  double exposure = facts.exposureUs / 1e6;
  fits_write_key(fits, TDOUBLE, "EXPTIME", &exposure, "exposure time of each frame [s]", &status);
  if (facts.gain > 0.0) {
    double gain = facts.gain;
    fits_write_key(fits, TDOUBLE, "GAIN", &gain, "camera gain factor", &status);
  }
  int binX = static_cast<int>(facts.binX), binY = static_cast<int>(facts.binY);
  fits_write_key(fits, TINT, "XBINNING", &binX, "binning factor in width", &status);
  fits_write_key(fits, TINT, "YBINNING", &binY, "binning factor in height", &status);
  if (facts.pixelSizeUm > 0.0) {
    double x = facts.pixelSizeUm * facts.binX, y = facts.pixelSizeUm * facts.binY;
    fits_write_key(fits, TDOUBLE, "XPIXSZ", &x, "pixel width including binning [um]", &status);
    fits_write_key(fits, TDOUBLE, "YPIXSZ", &y, "pixel height including binning [um]", &status);
  }
  if (!facts.instrument.empty())
    fits_write_key(fits, TSTRING, const_cast<char *>("INSTRUME"), const_cast<char *>(facts.instrument.c_str()),
                   "camera model and serial", &status);
  if (!facts.telescope.empty())
    fits_write_key(fits, TSTRING, "TELESCOP", const_cast<char *>(facts.telescope.c_str()), nullptr, &status);
  if (!facts.observer.empty())
    fits_write_key(fits, TSTRING, "OBSERVER", const_cast<char *>(facts.observer.c_str()), nullptr, &status);
  if (const char *bayer = BayerName(format.order)) {
    int zero = 0;
    fits_write_key(fits, TSTRING, "BAYERPAT", const_cast<char *>(bayer), "colour filter of the top-left 2x2 cell",
                   &status);
    fits_write_key(fits, TINT, "XBAYROFF", &zero, "Bayer pattern offset in width", &status);
    fits_write_key(fits, TINT, "YBAYROFF", &zero, "Bayer pattern offset in height", &status);
  }
  fits_write_key(fits, TSTRING, "ROWORDER", const_cast<char *>("TOP-DOWN"), "the first row is the top of the image",
                 &status);
  int bits = static_cast<int>(format.bits);
  fits_write_key(fits, TINT, "BITDEPTH", &bits, "significant bits per sample", &status);
  fits_write_key(fits, TSTRING, "TIMESYS", const_cast<char *>("UTC"), "times are UTC", &status);
  if (!facts.software.empty())
    fits_write_key(fits, TSTRING, "SWCREATE", const_cast<char *>(facts.software.c_str()), "software that wrote it",
                   &status);
}

void WriteTimes(fitsfile *fits, int64_t startNs, int64_t endNs, int &status) {
  const std::string start = IsoUtcMs(startNs), end = IsoUtcMs(endNs);
  fits_update_key(fits, TSTRING, "DATE-OBS", const_cast<char *>(start.c_str()),
                  "start of the first exposure (UTC, estimated)", &status);
  fits_update_key(fits, TSTRING, "DATE-END", const_cast<char *>(end.c_str()), "end of the last exposure (UTC)",
                  &status);
}

class FitsWriter final : public SequenceWriter {
 public:
  explicit FitsWriter(bool cube) : cube_(cube) {}
  ~FitsWriter() override {
    std::string ignored;
    Close(ignored);
  }

  bool Open(const std::string &path, const SequenceFormat &format, const SequenceFacts &facts,
            std::string &error) override {
    format_ = format;
    facts_ = facts;
    if (!cube_) {
      target_ = OutputTarget{path, FileKind::Raw, true};
      return true;
    }
    path_ = path;
    if (Exists(path)) return error = path + " exists: remove it or choose another name", false;
    int status = 0;
    // The disk-file call takes the name as it is (no CFITSIO filename syntax).
    fits_create_diskfile(&fits_, path.c_str(), &status);
    long axes[3] = {long(format.width), long(format.height), 0};
    fits_create_img(fits_, ImageType(), 3, axes, &status);
    WriteFacts(fits_, format, facts, status);
    // Room for DATE-OBS and DATE-END, written at the close.
    fits_set_hdrsize(fits_, 2, &status);
    fits_flush_file(fits_, &status);
    LONGLONG headStart = 0, dataStart = 0, dataEnd = 0;
    fits_get_hduaddrll(fits_, &headStart, &dataStart, &dataEnd, &status);
    if (status != 0) {
      error = "cannot create " + path + ": " + FitsError(status);
      int ignored = 0;
      if (fits_ != nullptr) fits_delete_file(fits_, &ignored);
      fits_ = nullptr;
      return false;
    }
    fits_close_file(fits_, &status);
    fits_ = nullptr;
    if (status != 0 ||
        !cubeFile_.Open(path, uint64_t(dataStart), Pixels() * format.bytesPerSample, format.bytesPerSample, error)) {
      if (status != 0) error = "cannot create " + path + ": " + FitsError(status);
      cubeFile_.Close();
      std::remove(path.c_str());
      return false;
    }
    open_ = true;
    return true;
  }

  bool Write(const void *samples, const FrameInfo &info, std::string &error) override {
    return cube_ ? WritePlane(samples, info, error) : WriteFile(samples, info, error);
  }

  bool Close(std::string &error) override {
    if (!open_) return true;
    open_ = false;
    if (!cubeFile_.Close()) return error = "cannot complete " + path_ + ": " + std::strerror(errno), false;
    int status = 0;
    fits_open_diskfile(&fits_, path_.c_str(), READWRITE, &status);
    if (!infos_.empty()) WriteTimes(fits_, infos_.front().startUtcNs, infos_.back().utcNs, status);
    // After a failed write there is no room for the table: the cube of whole
    // frames ends the file.
    if (!failed_) WriteTable(status);
    if (fits_ != nullptr) fits_close_file(fits_, &status);
    fits_ = nullptr;
    bytes_ = FileBytes(path_, bytes_);
    if (status != 0) return error = "cannot complete " + path_ + ": " + FitsError(status), false;
    return true;
  }

  uint64_t bytes() const override { return bytes_; }

 private:
  int ImageType() const { return format_.bytesPerSample == 2 ? USHORT_IMG : BYTE_IMG; }
  int DataType() const { return format_.bytesPerSample == 2 ? TUSHORT : TBYTE; }
  size_t Pixels() const { return size_t(format_.width) * format_.height; }

  bool WritePlane(const void *samples, const FrameInfo &info, std::string &error) {
    if (!open_) return error = "the file " + path_ + " is not open", false;
    if (!cubeFile_.Append(samples, error)) {
      failed_ = true;
      return false;
    }
    infos_.push_back(info);
    bytes_ += Pixels() * format_.bytesPerSample;
    return true;
  }

  // Colour frames become three planes, R, G, B.
  std::vector<uint8_t> Planar(const void *samples) const {
    const size_t n = Pixels(), width = format_.bytesPerSample;
    std::vector<uint8_t> planes(n * 3 * width);
    const auto *in = static_cast<const uint8_t *>(samples);
    for (size_t i = 0; i < n; ++i)
      for (size_t c = 0; c < 3; ++c) {
        const size_t from = format_.order == SampleOrder::Bgr ? 2 - c : c;
        std::memcpy(&planes[(c * n + i) * width], in + (i * 3 + from) * width, width);
      }
    return planes;
  }

  bool WriteFile(const void *samples, const FrameInfo &info, std::string &error) {
    const std::string path = FileNameOf(target_, ++fileIndex_);
    if (Exists(path)) return error = path + " exists: remove it or choose another name", false;
    const bool colour = ChannelsOf(format_.order) == 3;
    std::vector<uint8_t> planes;
    if (colour) planes = Planar(samples);
    int status = 0;
    fitsfile *fits = nullptr;
    fits_create_diskfile(&fits, path.c_str(), &status);
    long axes[3] = {long(format_.width), long(format_.height), 3};
    fits_create_img(fits, ImageType(), colour ? 3 : 2, axes, &status);
    WriteFacts(fits, format_, facts_, status);
    WriteTimes(fits, info.startUtcNs, info.utcNs, status);
    long long sequence = static_cast<long long>(info.sequence);
    fits_write_key(fits, TLONGLONG, "FRAMESEQ", &sequence, "frame number in camera periods from 0", &status);
    const LONGLONG count = LONGLONG(Pixels()) * (colour ? 3 : 1);
    fits_write_img(fits, DataType(), 1, count, colour ? planes.data() : const_cast<void *>(samples), &status);
    fits_close_file(fits, &status);
    if (status != 0) {
      error = "cannot write " + path + ": " + FitsError(status);
      std::remove(path.c_str());
      return false;
    }
    bytes_ += FileBytes(path, uint64_t(count) * format_.bytesPerSample);
    return true;
  }

  // FRAMES: one row per frame of the cube: its plane (from 1), sequence
  // number, completion in ns since 1970 UTC, estimated start and end as text.
  void WriteTable(int &status) {
    char *names[] = {const_cast<char *>("PLANE"),    const_cast<char *>("SEQUENCE"), const_cast<char *>("UTC_NS"),
                     const_cast<char *>("DATE-OBS"), const_cast<char *>("DATE-END"), const_cast<char *>("EXPTIME")};
    char *forms[] = {const_cast<char *>("1J"),  const_cast<char *>("1K"),  const_cast<char *>("1K"),
                     const_cast<char *>("23A"), const_cast<char *>("23A"), const_cast<char *>("1D")};
    char *units[] = {const_cast<char *>(""), const_cast<char *>(""), const_cast<char *>("ns"),
                     const_cast<char *>(""), const_cast<char *>(""), const_cast<char *>("s")};
    fits_create_tbl(fits_, BINARY_TBL, 0, 6, names, forms, units, "FRAMES", &status);
    for (size_t i = 0; i < infos_.size() && status == 0; ++i) {
      const FrameInfo &f = infos_[i];
      const LONGLONG row = LONGLONG(i) + 1;
      int plane = static_cast<int>(row);
      long long sequence = static_cast<long long>(f.sequence), utc = f.utcNs;
      std::string start = IsoUtcMs(f.startUtcNs), end = IsoUtcMs(f.utcNs);
      char *startText = start.data(), *endText = end.data();
      double exposure = f.exposureUs / 1e6;
      fits_write_col(fits_, TINT, 1, row, 1, 1, &plane, &status);
      fits_write_col(fits_, TLONGLONG, 2, row, 1, 1, &sequence, &status);
      fits_write_col(fits_, TLONGLONG, 3, row, 1, 1, &utc, &status);
      fits_write_col(fits_, TSTRING, 4, row, 1, 1, &startText, &status);
      fits_write_col(fits_, TSTRING, 5, row, 1, 1, &endText, &status);
      fits_write_col(fits_, TDOUBLE, 6, row, 1, 1, &exposure, &status);
    }
  }

  bool cube_;
  SequenceFormat format_;
  SequenceFacts facts_;
  std::string path_;
  OutputTarget target_;
  uint32_t fileIndex_ = 0;
  fitsfile *fits_ = nullptr;  // only while the header or the table is written
  CubeFile cubeFile_;
  bool open_ = false;
  bool failed_ = false;
  std::vector<FrameInfo> infos_;
  uint64_t bytes_ = 0;
};

}  // namespace

bool FitsAvailable() { return true; }

std::unique_ptr<SequenceWriter> MakeFitsWriter(bool cube) { return std::make_unique<FitsWriter>(cube); }

}  // namespace orlo::host
#endif
