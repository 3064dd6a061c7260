// src_formats.h: the caps orlosrc offers and the module's settings behind
// each: which conversion delivers which byte order.
#pragma once

#include <gst/gst.h>

#include <cstdint>

namespace orlo::gst {

// One output of the element. The module's conversions deliver: mono8 one
// grey byte; mono16 one little-endian 16-bit word whose `bits` significant
// bits are right-aligned; rgb24 B,G,R; rgb24-finished R,G,B; rgba32
// B,G,R,255; every one top-down. A Bayer frame is the camera's 8-bit transfer
// as it is, in the camera's own arrangement.
struct OutputFormat {
  const char *media;      // "video/x-raw" or "video/x-bayer"
  const char *caps;       // its caps format ("BGR"); Bayer rows name the arrangement
  uint32_t outputFormat;  // the module's ParamOutputFormat; for Bayer the arrangement 0..3
  bool convert;           // ParamConvert
  bool deep;              // the camera transfers 16-bit samples
  uint32_t bytesPerPixel;
};

extern const OutputFormat kOutputFormats[];
extern const size_t kOutputFormatCount;

// The template caps: every format, any size and rate.
GstCaps *TemplateCaps();

// The caps of a camera: its formats in the order of preference (colour
// first on a colour camera, grey first on a monochrome one; Bayer only in
// the camera's own arrangement), its image size and rate.
GstCaps *CameraCaps(bool colour, uint32_t bayerPattern, uint32_t width, uint32_t height, uint64_t periodNs);

// The row that fixed caps name; null when none does.
const OutputFormat *FindOutputFormat(const GstCaps *caps);

// ParamCameraFormat for a row: the 8- or 16-bit transfer, Bayer on a colour
// camera and grey on a monochrome one.
uint32_t TransferFormat(const OutputFormat &f, bool colour);

}  // namespace orlo::gst
