// sequence_writer.cpp: the layouts of delivered frames, the kinds chosen by
// name, which kind holds which layout, and the UTC text the writers share.
#include "sequence_writer.h"

#include <cstdio>
#include <ctime>

#include "image_writer.h"
#include "names.h"

namespace orlo::host {

namespace {

bool EndsWith(const std::string &text, const char *tail) {
  const std::string t(tail);
  return text.size() >= t.size() && text.compare(text.size() - t.size(), t.size(), t) == 0;
}

bool HasNumberField(const std::string &name) {
  for (size_t i = 0; i + 1 < name.size(); ++i) {
    if (name[i] != '%') continue;
    if (name[i + 1] == '%') {
      ++i;
      continue;
    }
    return true;
  }
  return false;
}

}  // namespace

uint32_t ChannelsOf(SampleOrder order) { return order == SampleOrder::Rgb || order == SampleOrder::Bgr ? 3 : 1; }

size_t FrameBytes(const SequenceFormat &format) {
  return size_t(format.width) * format.height * ChannelsOf(format.order) * format.bytesPerSample;
}

const char *SampleOrderName(SampleOrder order) {
  switch (order) {
    case SampleOrder::Mono:
      return "mono";
    case SampleOrder::BayerRggb:
      return "Bayer RGGB";
    case SampleOrder::BayerGrbg:
      return "Bayer GRBG";
    case SampleOrder::BayerGbrg:
      return "Bayer GBRG";
    case SampleOrder::BayerBggr:
      return "Bayer BGGR";
    case SampleOrder::Rgb:
      return "RGB";
    case SampleOrder::Bgr:
      return "BGR";
  }
  return "?";
}

bool FormatOfFrame(const Orlo_Frame &frame, SequenceFormat &format, std::string &error) {
  format = SequenceFormat{};
  format.width = frame.width;
  format.height = frame.height;
  const bool bayer = frame.bayerPattern < 4;
  static constexpr SampleOrder kBayer[] = {SampleOrder::BayerRggb, SampleOrder::BayerGrbg, SampleOrder::BayerGbrg,
                                           SampleOrder::BayerBggr};
  switch (frame.format) {
    case Orlo_FormatRaw8:
    case Orlo_FormatRaw16:
    case Orlo_FormatBayer8:
    case Orlo_FormatBayer16:
      format.order = bayer ? kBayer[frame.bayerPattern] : SampleOrder::Mono;
      break;
    case Orlo_FormatMono8:
    case Orlo_FormatMono16:
      format.order = SampleOrder::Mono;
      break;
    case Orlo_FormatRgb24:
      format.order = SampleOrder::Bgr;
      break;
    case Orlo_FormatRgb48:
    case Orlo_FormatRgb24Finished:
      format.order = SampleOrder::Rgb;
      break;
    case Orlo_FormatRgba32:
      error = "a recording holds no alpha channel: record rgb24 instead of rgba32";
      return false;
    default:
      error = "a recording cannot hold frames of format " + std::to_string(frame.format);
      return false;
  }
  const bool wide = frame.format == Orlo_FormatRaw16 || frame.format == Orlo_FormatMono16 ||
                    frame.format == Orlo_FormatBayer16 || frame.format == Orlo_FormatRgb48;
  format.bytesPerSample = wide ? 2 : 1;
  format.bits = frame.bits != 0 && frame.bits <= 8 * format.bytesPerSample ? frame.bits : 8 * format.bytesPerSample;
  if (format.width == 0 || format.height == 0) {
    error = "the camera delivered an empty frame";
    return false;
  }
  return true;
}

bool ParseSequenceName(const std::string &name, uint32_t frames, SequenceKind &kind, std::string &error) {
  const std::string lower = Lower(name);
  const bool numbered = HasNumberField(name);
  if (EndsWith(lower, ".ser")) {
    kind = SequenceKind::Ser;
  } else if (EndsWith(lower, ".fits") || EndsWith(lower, ".fit") || EndsWith(lower, ".fts")) {
    kind = numbered ? SequenceKind::FitsFiles : SequenceKind::FitsCube;
  } else if (EndsWith(lower, ".ome.tif") || EndsWith(lower, ".ome.tiff")) {
    kind = SequenceKind::OmeTiff;
  } else if (EndsWith(lower, ".tif") || EndsWith(lower, ".tiff")) {
    kind = SequenceKind::Tiff;
    if (frames == 1) {
      error = "a .tif of one frame is a single image: use orlocam grab, or name it .ome.tif";
      return false;
    }
  } else {
    error = "cannot tell what to record to '" + name +
            "': name it .ser, .fits (.fit, .fts; with a number field for one file per frame), .ome.tif or .tif";
    return false;
  }
  if (numbered && kind != SequenceKind::FitsFiles) {
    error = "only a FITS name may hold a number field (one file per frame); '" + name + "' is one file";
    return false;
  }
  return true;
}

const char *SequenceKindName(SequenceKind kind) {
  switch (kind) {
    case SequenceKind::Ser:
      return "SER";
    case SequenceKind::FitsCube:
      return "FITS cube";
    case SequenceKind::FitsFiles:
      return "FITS files";
    case SequenceKind::OmeTiff:
      return "OME-TIFF";
    case SequenceKind::Tiff:
      return "multi-page TIFF";
  }
  return "?";
}

bool SequenceKindAvailable(SequenceKind kind) {
  switch (kind) {
    case SequenceKind::Ser:
      return true;
    case SequenceKind::FitsCube:
    case SequenceKind::FitsFiles:
      return FitsAvailable();
    case SequenceKind::OmeTiff:
    case SequenceKind::Tiff:
      return TiffAvailable();
  }
  return false;
}

bool KindHoldsFormat(SequenceKind kind, const SequenceFormat &format, std::string &why) {
  const bool colour = ChannelsOf(format.order) == 3;
  if (kind == SequenceKind::FitsCube && colour) {
    why = std::string("a FITS cube holds grey or Bayer frames and these are ") + SampleOrderName(format.order) +
          ": record a raw format (--format raw8 or raw16) and debayer later, or name the file .ser or with a "
          "number field (one FITS file per frame)";
    return false;
  }
  return true;
}

std::unique_ptr<SequenceWriter> MakeSequenceWriter(SequenceKind kind) {
  if (!SequenceKindAvailable(kind)) return nullptr;
  switch (kind) {
    case SequenceKind::Ser:
      return MakeSerWriter();
    case SequenceKind::FitsCube:
      return MakeFitsWriter(true);
    case SequenceKind::FitsFiles:
      return MakeFitsWriter(false);
    case SequenceKind::OmeTiff:
      return MakeTiffSequenceWriter(true);
    case SequenceKind::Tiff:
      return MakeTiffSequenceWriter(false);
  }
  return nullptr;
}

std::string IsoUtcMs(int64_t utcNs) {
  int64_t seconds = utcNs / 1000000000;
  int64_t ms = (utcNs % 1000000000) / 1000000;
  if (ms < 0) ms += 1000, --seconds;
  // Civil date from days since 1970 (Howard Hinnant's algorithm), so that
  // no time-zone or thread-unsafe library call is involved.
  int64_t days = seconds / 86400, rest = seconds % 86400;
  if (rest < 0) rest += 86400, --days;
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t doe = days - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  char text[40];
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld.%03lld", static_cast<long long>(year),
                static_cast<long long>(month), static_cast<long long>(day), static_cast<long long>(rest / 3600),
                static_cast<long long>(rest / 60 % 60), static_cast<long long>(rest % 60), static_cast<long long>(ms));
  return text;
}

}  // namespace orlo::host
