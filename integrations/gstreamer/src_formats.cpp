// src_formats.cpp: the element's formats in one table, and caps from it.
#include "src_formats.h"

#include <cmath>
#include <cstring>

#include "orlo.h"

namespace orlo::gst {

// Keeps one table of output formats and derives everything else from it: caps are built by walking
// the rows, and negotiated caps are matched back to a row by media type and format string. The row
// found then tells which transfer to ask of the camera. A new raw row reaches the template and the
// lookup by itself, but a camera offers it only once its name is also in the preference lists of
// CameraCaps.
const OutputFormat kOutputFormats[] = {
    {"video/x-raw", "GRAY8", Orlo_FormatMono8, true, false, 1},
    {"video/x-raw", "GRAY16_LE", Orlo_FormatMono16, true, true, 2},
    {"video/x-raw", "BGR", Orlo_FormatRgb24, true, false, 3},
    {"video/x-raw", "RGB", Orlo_FormatRgb24Finished, true, false, 3},
    {"video/x-raw", "BGRx", Orlo_FormatRgba32, true, false, 4},
    // The arrangements in the order of Orlo_Frame::bayerPattern.
    {"video/x-bayer", "rggb", 0, false, false, 1},
    {"video/x-bayer", "grbg", 1, false, false, 1},
    {"video/x-bayer", "gbrg", 2, false, false, 1},
    {"video/x-bayer", "bggr", 3, false, false, 1},
};
const size_t kOutputFormatCount = sizeof kOutputFormats / sizeof kOutputFormats[0];

namespace {

// Tells how to read outputFormat: in a Bayer row it holds an arrangement from 0 to 3, not a module
// format.
bool IsBayer(const OutputFormat &f) { return std::strcmp(f.media, "video/x-bayer") == 0; }

GstStructure *Structure(const OutputFormat &f) {
  return gst_structure_new(f.media, "format", G_TYPE_STRING, f.caps, nullptr);
}

// The caps take ownership of the structure, so it is not freed here. A period of 33333333 ns gives
// 30000 after rounding, then 30.0 and 30/1; a period of 0 gives 0/1, which also avoids the
// division.
void AppendSized(GstCaps *caps, const OutputFormat &f, uint32_t width, uint32_t height, uint64_t periodNs) {
  GstStructure *s = Structure(f);
  gst_structure_set(s, "width", G_TYPE_INT, int(width), "height", G_TYPE_INT, int(height), nullptr);
  if (periodNs > 0) {
    gint num = 0, den = 1;
    // Rounded to a thousandth of a frame per second, so that 30 frames per
    // second read 30/1 rather than a fraction of the period's nanoseconds.
    gst_util_double_to_fraction(std::round(1e12 / double(periodNs)) / 1000.0, &num, &den);
    gst_structure_set(s, "framerate", GST_TYPE_FRACTION, num, den, nullptr);
  } else {
    gst_structure_set(s, "framerate", GST_TYPE_FRACTION, 0, 1, nullptr);
  }
  if (!IsBayer(f)) gst_structure_set(s, "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
  gst_caps_append_structure(caps, s);
}

}  // namespace

GstCaps *TemplateCaps() {
  GstCaps *caps = gst_caps_new_empty();
  for (size_t i = 0; i < kOutputFormatCount; ++i) {
    GstStructure *s = Structure(kOutputFormats[i]);
    // The rate range starts at 0/1 so that it also covers the caps AppendSized makes for a period
    // of 0.
    gst_structure_set(s, "width", GST_TYPE_INT_RANGE, 1, G_MAXINT, "height", GST_TYPE_INT_RANGE, 1, G_MAXINT,
                      "framerate", GST_TYPE_FRACTION_RANGE, 0, 1, G_MAXINT, 1, nullptr);
    gst_caps_append_structure(caps, s);
  }
  return caps;
}

GstCaps *CameraCaps(bool colour, uint32_t bayerPattern, uint32_t width, uint32_t height, uint64_t periodNs) {
  GstCaps *caps = gst_caps_new_empty();
  // Preference: what the sensor holds first.
  static const char *const kColourOrder[] = {"BGR", "RGB", "BGRx", "bayer", "GRAY8", "GRAY16_LE"};
  static const char *const kMonoOrder[] = {"GRAY8", "GRAY16_LE", "BGR", "RGB", "BGRx"};
  const char *const *order = colour ? kColourOrder : kMonoOrder;
  const size_t count = colour ? G_N_ELEMENTS(kColourOrder) : G_N_ELEMENTS(kMonoOrder);
  // The outer loop follows the preference list, since the order of structures in caps is their
  // order of preference. A colour camera with pattern 3 gets bggr between BGRx and GRAY8; a
  // pattern above 3 matches no row and yields no Bayer caps.
  for (size_t k = 0; k < count; ++k) {
    for (size_t i = 0; i < kOutputFormatCount; ++i) {
      const OutputFormat &f = kOutputFormats[i];
      const bool match = std::strcmp(order[k], "bayer") == 0 ? IsBayer(f) && f.outputFormat == bayerPattern
                                                             : !IsBayer(f) && std::strcmp(order[k], f.caps) == 0;
      if (match) AppendSized(caps, f, width, height, periodNs);
    }
  }
  return caps;
}

// Looks at the first structure only, and a format that is still a list is not a string and so
// gives null. The result points into the static table and must not be freed.
const OutputFormat *FindOutputFormat(const GstCaps *caps) {
  if (caps == nullptr || gst_caps_get_size(caps) < 1) return nullptr;
  const GstStructure *s = gst_caps_get_structure(caps, 0);
  const char *format = gst_structure_get_string(s, "format");
  if (format == nullptr) return nullptr;
  for (size_t i = 0; i < kOutputFormatCount; ++i)
    if (gst_structure_has_name(s, kOutputFormats[i].media) && std::strcmp(format, kOutputFormats[i].caps) == 0)
      return &kOutputFormats[i];
  return nullptr;
}

// The camera's kind decides here, not the output's: GRAY16_LE from a colour camera still transfers
// Bayer16, and BGR from a monochrome one transfers Mono8.
uint32_t TransferFormat(const OutputFormat &f, bool colour) {
  if (colour) return f.deep ? Orlo_FormatBayer16 : Orlo_FormatBayer8;
  return f.deep ? Orlo_FormatMono16 : Orlo_FormatMono8;
}

}  // namespace orlo::gst
