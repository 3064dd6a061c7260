// tiff_sequence_libtiff.cpp: multi-page TIFF recordings through libtiff
// (native build): one page per frame, BigTIFF so that long recordings pass
// 4 GiB, each page's capture time in its DateTime tag. The OME form puts
// OME-XML into the first page's description when the file is closed (size,
// type, channels, and per plane its DeltaT and exposure), as microscopy
// software reads it.
#if defined(ORLO_HOST_TIFF_LIBTIFF)
#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "os_seek.h"
#include "sequence_writer.h"

namespace orlo::host {

namespace {

// libtiff reports through a process-wide handler; the recorder writes one
// file at a time from its writer thread, and the message is kept per call.
thread_local std::string tTiffError;

void KeepError(const char *module, const char *format, va_list args) {
  char text[256];
  std::vsnprintf(text, sizeof text, format, args);
  tTiffError = std::string(module ? module : "libtiff") + ": " + text;
}

std::string Escaped(const std::string &text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// "2027:01:02 01:40:00", the form of the DateTime tag.
std::string TiffDateTime(int64_t utcNs) {
  std::string iso = IsoUtcMs(utcNs).substr(0, 19);
  iso[4] = iso[7] = ':';
  iso[10] = ' ';
  return iso;
}

class TiffSequenceWriter final : public SequenceWriter {
 public:
  explicit TiffSequenceWriter(bool ome) : ome_(ome) {}
  ~TiffSequenceWriter() override {
    std::string ignored;
    Close(ignored);
  }

  bool Open(const std::string &path, const SequenceFormat &format, const SequenceFacts &facts,
            std::string &error) override {
    path_ = path;
    format_ = format;
    facts_ = facts;
    if (FILE *existing = std::fopen(path.c_str(), "rb")) {
      std::fclose(existing);
      return error = path + " exists: remove it or choose another name", false;
    }
    Handler handler;
    tiff_ = TIFFOpen(path.c_str(), "w8");
    if (tiff_ == nullptr) return error = "cannot create " + path + Reason(), false;
    return true;
  }

  bool Write(const void *samples, const FrameInfo &info, std::string &error) override {
    if (tiff_ == nullptr) return error = "the file " + path_ + " is not open", false;
    Handler handler;
    const uint32_t channels = ChannelsOf(format_.order);
    const void *data = samples;
    if (format_.order == SampleOrder::Bgr) data = (rgb_ = ToRgb(samples)).data();
    const std::string when = TiffDateTime(info.utcNs);
    bool ok = TIFFSetField(tiff_, TIFFTAG_IMAGEWIDTH, format_.width) == 1 &&
              TIFFSetField(tiff_, TIFFTAG_IMAGELENGTH, format_.height) == 1 &&
              TIFFSetField(tiff_, TIFFTAG_SAMPLESPERPIXEL, channels) == 1 &&
              TIFFSetField(tiff_, TIFFTAG_BITSPERSAMPLE, format_.bytesPerSample * 8) == 1 &&
              TIFFSetField(tiff_, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == 1 &&
              TIFFSetField(tiff_, TIFFTAG_PHOTOMETRIC, channels == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB) == 1 &&
              TIFFSetField(tiff_, TIFFTAG_COMPRESSION, COMPRESSION_NONE) == 1 &&
              TIFFSetField(tiff_, TIFFTAG_ROWSPERSTRIP, format_.height) == 1 &&
              TIFFSetField(tiff_, TIFFTAG_DATETIME, when.c_str()) == 1;
    if (ok && !facts_.software.empty()) ok = TIFFSetField(tiff_, TIFFTAG_SOFTWARE, facts_.software.c_str()) == 1;
    // The first page's description is written again at the close, with the
    // OME-XML of every plane; a placeholder keeps its place until then.
    if (ok && ome_ && infos_.empty()) ok = TIFFSetField(tiff_, TIFFTAG_IMAGEDESCRIPTION, "OME-XML follows") == 1;
    const tmsize_t size = static_cast<tmsize_t>(FrameBytes(format_));
    ok = ok && TIFFWriteEncodedStrip(tiff_, 0, const_cast<void *>(data), size) == size;
    ok = ok && TIFFWriteDirectory(tiff_) == 1;
    if (!ok) {
      error = "cannot write " + path_ + Reason();
      return false;
    }
    infos_.push_back(info);
    bytes_ += uint64_t(size);
    return true;
  }

  bool Close(std::string &error) override {
    if (tiff_ == nullptr) return true;
    Handler handler;
    TIFFClose(tiff_);
    tiff_ = nullptr;
    const bool ok = !ome_ || infos_.empty() || PatchDescription(OmeXml());
    std::error_code failure;
    const auto size = std::filesystem::file_size(path_, failure);
    if (!failure) bytes_ = uint64_t(size);
    if (!ok) return error = "cannot write the OME-XML of " + path_ + " (its pages are whole)", false;
    return true;
  }

  uint64_t bytes() const override { return bytes_; }

 private:
  // Sets libtiff's error handler for the life of a call.
  struct Handler {
    Handler() : previous(TIFFSetErrorHandler(KeepError)) { tTiffError.clear(); }
    ~Handler() { TIFFSetErrorHandler(previous); }
    TIFFErrorHandler previous;
  };

  // The first page's description becomes text appended to the file: its
  // directory entry (tag 270, out of line since the placeholder is longer
  // than 8 bytes) gets the new count and offset. libtiff cannot do it: a
  // directory read for update has its strips chopped, and would be written
  // back so. The file is little-endian BigTIFF, as this writer made it.
  bool PatchDescription(const std::string &xml) const {
    FILE *file = std::fopen(path_.c_str(), "r+b");
    if (file == nullptr) return false;
    uint8_t header[16] = {};
    bool ok = std::fread(header, 1, sizeof header, file) == sizeof header && header[0] == 'I' && header[1] == 'I' &&
              header[2] == 43;
    const uint64_t ifd = ok ? Get64(header + 8) : 0;
    uint8_t count[8] = {};
    ok = ok && SeekFile(file, ifd) && std::fread(count, 1, 8, file) == 8;
    uint64_t entryAt = 0;
    for (uint64_t i = 0, n = Get64(count); ok && i < n && entryAt == 0; ++i) {
      uint8_t entry[20];
      ok = std::fread(entry, 1, sizeof entry, file) == sizeof entry;
      if (ok && entry[0] == 270 % 256 && entry[1] == 270 / 256) entryAt = ifd + 8 + i * 20;
    }
    ok = ok && entryAt != 0 && std::fseek(file, 0, SEEK_END) == 0;
    const long long end = ok ? TellFile(file) : -1;
    ok = ok && end > 0 && std::fwrite(xml.c_str(), 1, xml.size() + 1, file) == xml.size() + 1;
    uint8_t field[16];
    Put64(field, xml.size() + 1);
    Put64(field + 8, static_cast<uint64_t>(end));
    ok = ok && SeekFile(file, entryAt + 4) && std::fwrite(field, 1, sizeof field, file) == sizeof field;
    return std::fclose(file) == 0 && ok;
  }

  static uint64_t Get64(const uint8_t *at) {
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = value << 8 | at[i];
    return value;
  }

  static void Put64(uint8_t *at, uint64_t value) {
    for (int i = 0; i < 8; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
  }

  static std::string Reason() { return tTiffError.empty() ? "" : " (" + tTiffError + ")"; }

  std::vector<uint8_t> ToRgb(const void *samples) const {
    const size_t pixels = size_t(format_.width) * format_.height, width = format_.bytesPerSample;
    std::vector<uint8_t> rgb(pixels * 3 * width);
    const auto *in = static_cast<const uint8_t *>(samples);
    for (size_t i = 0; i < pixels; ++i)
      for (size_t c = 0; c < 3; ++c) std::memcpy(&rgb[(i * 3 + c) * width], in + (i * 3 + 2 - c) * width, width);
    return rgb;
  }

  std::string OmeXml() const {
    const uint32_t channels = ChannelsOf(format_.order);
    const size_t planes = infos_.size();
    char number[64];
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<OME xmlns=\"http://www.openmicroscopy.org/Schemas/OME/2016-06\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xsi:schemaLocation=\"http://www.openmicroscopy.org/Schemas/OME/2016-06 "
        "http://www.openmicroscopy.org/Schemas/OME/2016-06/ome.xsd\" Creator=\"" +
        Escaped(facts_.software) + "\">\n";
    xml += "<Instrument ID=\"Instrument:0\"><Detector ID=\"Detector:0\" Model=\"" + Escaped(facts_.instrument) +
           "\"/></Instrument>\n";
    xml += "<Image ID=\"Image:0\" Name=\"" + Escaped(path_) + "\">\n<AcquisitionDate>" +
           IsoUtcMs(infos_.front().startUtcNs) + "</AcquisitionDate>\n<InstrumentRef ID=\"Instrument:0\"/>\n";
    xml += "<Pixels ID=\"Pixels:0\" DimensionOrder=\"XYCZT\" Type=\"" +
           std::string(format_.bytesPerSample == 2 ? "uint16" : "uint8") + "\" SignificantBits=\"" +
           std::to_string(format_.bits) + "\" SizeX=\"" + std::to_string(format_.width) + "\" SizeY=\"" +
           std::to_string(format_.height) + "\" SizeC=\"" + std::to_string(channels) + "\" SizeZ=\"1\" SizeT=\"" +
           std::to_string(planes) + "\">\n";
    xml += "<Channel ID=\"Channel:0:0\" SamplesPerPixel=\"" + std::to_string(channels) +
           "\"><DetectorSettings ID=\"Detector:0\"/></Channel>\n";
    xml += "<TiffData IFD=\"0\" PlaneCount=\"" + std::to_string(planes) + "\"/>\n";
    for (size_t t = 0; t < planes; ++t) {
      const double deltaT = double(infos_[t].utcNs - infos_.front().utcNs) / 1e9;
      std::snprintf(number, sizeof number, "%.6f", deltaT);
      xml += "<Plane TheC=\"0\" TheZ=\"0\" TheT=\"" + std::to_string(t) + "\" DeltaT=\"" + number +
             "\" DeltaTUnit=\"s\" ExposureTime=\"";
      std::snprintf(number, sizeof number, "%.6f", infos_[t].exposureUs / 1e6);
      xml += std::string(number) + "\" ExposureTimeUnit=\"s\"/>\n";
    }
    xml += "</Pixels>\n</Image>\n</OME>\n";
    return xml;
  }

  bool ome_;
  std::string path_;
  SequenceFormat format_;
  SequenceFacts facts_;
  TIFF *tiff_ = nullptr;
  std::vector<FrameInfo> infos_;
  std::vector<uint8_t> rgb_;
  uint64_t bytes_ = 0;
};

}  // namespace

std::unique_ptr<SequenceWriter> MakeTiffSequenceWriter(bool ome) { return std::make_unique<TiffSequenceWriter>(ome); }

}  // namespace orlo::host
#endif
