// frame_metadata.cpp: a capture's facts as text pairs, and the pairs read
// back from PNG chunks (parsed here: the chunk layout is a few fixed fields,
// the same on both targets, where win32 has no libpng) and TIFF tags (libtiff).
#include "frame_metadata.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>

#include "names.h"
#include "param_facts.h"

#if defined(ORLO_HOST_TIFF_LIBTIFF)
#include <tiffio.h>
#endif

namespace orlo::host {

namespace {

// The result is tested before value is used, so whatever a failed call may have left in value
// gives way to otherwise.
uint32_t Plain(const ModuleApi &api, Orlo_Settings *blob, uint32_t param, uint32_t otherwise) {
  uint32_t value = otherwise;
  return api.GetParam(blob, param, &value) == Orlo_Success ? value : otherwise;
}

// Each byte is widened to uint32_t before its shift, since a byte from 0x80 up shifted by 24 would
// not fit a signed int. The bytes 00 00 01 02 give 258. The caller must ensure that four bytes can
// be read at p.
uint32_t Be32(const unsigned char *p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// Every tEXt and uncompressed iTXt chunk up to IDAT.
bool ReadPngText(const std::string &bytes, Metadata &pairs, std::string &error) {
  const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
  // The walk starts behind the 8-byte signature. A chunk takes 12 bytes besides its data (length,
  // type and checksum, four each), so the condition lets the length and type be read and keeps the
  // subtraction in the length check from wrapping.
  for (size_t at = 8; at + 12 <= bytes.size();) {
    const uint32_t length = Be32(p + at);
    const std::string type = bytes.substr(at + 4, 4);
    // The length comes from the file, so it is compared with what is left instead of being added
    // to at, where a sum could wrap with a 32-bit size_t. With 20 bytes left, a length up to 8
    // passes. Pairs found before a failure stay in pairs.
    if (length > bytes.size() - at - 12) return error = "a PNG chunk runs past the end of the file", false;
    const std::string data = bytes.substr(at + 8, length);
    at += 12 + size_t(length);
    if (type == "IEND") break;
    // The keyword ends at the first zero byte, and a chunk without one cannot be a text chunk.
    // Binary chunks that happen to hold a zero get past this test but match neither type below.
    const size_t nul = data.find('\0');
    if (nul == std::string::npos) continue;
    if (type == "tEXt") pairs.push_back({data.substr(0, nul), data.substr(nul + 1)});
    // iTXt: keyword, 0, compression flag, method, language, 0, translated keyword, 0, text.
    if (type == "iTXt" && nul + 2 < data.size() && data[nul + 1] == 0) {
      // With the keyword "Title", nul is 5, the compression flag is at 6, the method at 7, and the
      // language starts at 8.
      const size_t language = data.find('\0', nul + 3);
      // A missing zero is passed on as npos, because npos + 1 would wrap to 0 and search again
      // from the keyword.
      const size_t translated = language == std::string::npos ? language : data.find('\0', language + 1);
      if (translated != std::string::npos) pairs.push_back({data.substr(0, nul), data.substr(translated + 1)});
    }
  }
  return true;
}

#if defined(ORLO_HOST_TIFF_LIBTIFF)
void Silent(const char *, const char *, va_list) {}

bool ReadTiffTags(const std::string &path, Metadata &pairs, std::string &error) {
  // libtiff's handlers are global to the process, so the old ones are kept and put back whether or
  // not the file opens. A return added in between would leave libtiff mute for its other users.
  TIFFErrorHandler previous = TIFFSetErrorHandler(Silent);
  TIFFErrorHandler warnings = TIFFSetWarningHandler(Silent);
  TIFF *tiff = TIFFOpen(path.c_str(), "r");
  if (tiff != nullptr) {
    char *description = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_IMAGEDESCRIPTION, &description) == 1 && description != nullptr) {
      // The text belongs to libtiff and lasts only while the file is open, so it is copied, and
      // the pairs are made before TIFFClose.
      const std::string lines = description;
      for (size_t at = 0; at < lines.size();) {
        size_t end = lines.find('\n', at);
        if (end == std::string::npos) end = lines.size();
        const std::string line = lines.substr(at, end - at);
        // The first colon followed by a space splits the line, so "Creation Time:
        // 2027-01-02T01:40:00.123Z" keeps the colons of its time in the value. Lines without such
        // a colon are dropped.
        const size_t colon = line.find(": ");
        if (colon != std::string::npos) pairs.push_back({line.substr(0, colon), line.substr(colon + 2)});
        at = end + 1;
      }
    }
    // A file of another writer may have the tags alone.
    const struct {
      uint32_t tag;
      const char *key;
    } tags[] = {{TIFFTAG_MODEL, "Model"}, {TIFFTAG_SOFTWARE, "Software"}, {TIFFTAG_DATETIME, "DateTime"}};
    // These tags count only when description stayed null, which keeps a file with both from giving
    // the same fact twice.
    for (const auto &t : tags) {
      char *text = nullptr;
      if (description == nullptr && TIFFGetField(tiff, t.tag, &text) == 1 && text != nullptr)
        pairs.push_back({t.key, text});
    }
    TIFFClose(tiff);
  }
  TIFFSetErrorHandler(previous);
  TIFFSetWarningHandler(warnings);
  if (tiff == nullptr) return error = "libtiff cannot read " + path, false;
  return true;
}
#endif

}  // namespace

CaptureFacts ReadCaptureFacts(const ModuleApi &api, Orlo_Handle camera, Orlo_Settings *blob, uint32_t model,
                              uint32_t serial, const std::string &software) {
  CaptureFacts f;
  f.model = model;
  f.serial = serial;
  f.software = software;
  f.utcMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
  // Without GetParam the identity and the time still stand, and the rest keeps the defaults of
  // CaptureFacts, such as 1x1 binning.
  if (api.GetParam == nullptr) return f;
  f.binX = Plain(api, blob, ParamBinningX, 1);
  f.binY = Plain(api, blob, ParamBinningY, 1);
  f.roiX = Plain(api, blob, ParamRoiX, 0);
  f.roiY = Plain(api, blob, ParamRoiY, 0);
  f.roiWidth = Plain(api, blob, ParamRoiWidth, 0);
  f.roiHeight = Plain(api, blob, ParamRoiHeight, 0);
  f.exposureUs = Plain(api, blob, ParamExposure, 0);
  // The exposure read above stays unless this second read succeeds. The gain has no such fallback:
  // it stays 0, and DescribeCapture then leaves it out.
  if (HasParamExports(api)) {
    for (size_t i = 0; i < kParamNameCount; ++i) {
      const ParamName &p = kParamNames[i];
      if (p.family != ParamFamily::Plain || (p.number != ParamExposure && p.number != ParamProperty40)) continue;
      const ParamFacts facts = ReadFacts(api, camera, blob, p);
      // Negative values are dropped before the cast, where -1 would become 4294967295.
      if (facts.valueResult != Orlo_Success || facts.value < 0) continue;
      (p.number == ParamExposure ? f.exposureUs : f.gainMillionths) = static_cast<uint32_t>(facts.value);
    }
  }
  return f;
}

// The time is split into whole seconds and a rest: 1798854000123 gives 1798854000 and 123, shown
// as "2027-01-02T01:40:00.123Z".
std::string UtcTimestamp(int64_t utcMs) {
  const std::time_t seconds = static_cast<std::time_t>(utcMs / 1000);
  std::tm parts{};
#if defined(_WIN32)
  // The two systems take these arguments in opposite order. Both fill the caller's own struct, not
  // the shared one of plain gmtime.
  gmtime_s(&parts, &seconds);
#else
  gmtime_r(&seconds, &parts);
#endif
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900, parts.tm_mon + 1,
                parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, static_cast<int>(utcMs % 1000));
  return text;
}

Metadata DescribeCapture(const CaptureFacts &f) {
  Metadata pairs;
  if (f.model != 0) pairs.push_back({"Camera", "model " + std::to_string(f.model)});
  pairs.push_back({"Serial", std::to_string(f.serial)});
  // ShowValue turns microseconds into milliseconds, so 20000 is written as "20.000 ms".
  pairs.push_back({"Exposure", ShowValue(ParamUnit::Microseconds, f.exposureUs) + " ms"});
  if (f.gainMillionths != 0) pairs.push_back({"Gain", ShowValue(ParamUnit::Millionths, f.gainMillionths)});
  pairs.push_back({"Binning", std::to_string(f.binX) + "x" + std::to_string(f.binY)});
  pairs.push_back({"Region", std::to_string(f.roiX) + "," + std::to_string(f.roiY) + " " + std::to_string(f.roiWidth) +
                                 "x" + std::to_string(f.roiHeight) + " binned px"});
  pairs.push_back({"Creation Time", UtcTimestamp(f.utcMs)});
  pairs.push_back({"Software", f.software});
  return pairs;
}

bool ReadImageMetadata(const std::string &path, Metadata &pairs, std::string &error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return error = "cannot open " + path, false;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file shorter than the signature compares unequal, so no length test is needed first.
  if (bytes.compare(0, 8, "\x89PNG\r\n\x1a\n", 8) == 0) return ReadPngText(bytes, pairs, error);
  // The lengths are passed because both TIFF signatures contain a zero byte, at which a plain C
  // string comparison would stop.
  const bool tiff = bytes.compare(0, 4, "II*\0", 4) == 0 || bytes.compare(0, 4, "MM\0*", 4) == 0;
#if defined(ORLO_HOST_TIFF_LIBTIFF)
  if (tiff) return ReadTiffTags(path, pairs, error);
#else
  if (tiff) return error = "this build has no TIFF reader", false;
#endif
  return error = path + " is neither a PNG nor a TIFF file", false;
}

}  // namespace orlo::host
