// bayer_to_rgb.cpp: Orlo_BayerToRgb, the conversion of a raw colour-filter
// frame that the host captured earlier into a colour image. The vendor's
// conversion calls do the demosaicing, as they do for a converting capture;
// this file picks the call, prepares 16-bit input for the 16-bit output and
// finishes the output with the capture's own pixel passes.
#include <algorithm>
#include <cstring>
#include <limits>

#include "acquisition/capture.h"
#include "acquisition/pixel_passes.h"
#include "core/camera_table.h"
#include "core/vendor.h"
#include "orlo.h"
#include "settings/image_formats.h"

namespace orlo {
namespace {

// What follows the conversion call for each colour format.
enum class Finish : uint8_t { FlipRows, Format12, Deep };

struct OutputRow {
  uint32_t format;
  Finish finish;
};

// The conversion call of each format is the capture's (ConversionRowOf): the
// same vendor call converts on the fly and afterwards.
constexpr OutputRow kOutputRows[] = {
    {Orlo_FormatRgb24, Finish::FlipRows},
    {Orlo_FormatRgb48, Finish::Deep},
    {Orlo_FormatRgba32, Finish::FlipRows},
    {Orlo_FormatRgb24Finished, Finish::Format12},
};

const OutputRow *OutputRowOf(uint32_t format) {
  for (const OutputRow &row : kOutputRows) {
    if (row.format == format) return &row;
  }
  return nullptr;
}

constexpr uint64_t kSizeLimit = std::numeric_limits<uint64_t>::max();

// width x height x unit in 64 bits, saturating: a descriptor with absurd
// fields can never pass for a small image.
uint64_t ImageBytes(const Orlo_Frame &frame, uint32_t unit) {
  const uint64_t pixels = uint64_t{frame.width} * frame.height;
  return pixels > kSizeLimit / unit ? kSizeLimit : pixels * unit;
}

// The vendor writes the source's image into the destination and the passes
// walk the destination's: both must fit the declared buffer. The source must
// hold every sample the conversion reads. Null buffers count as empty.
bool BuffersHoldImages(const Orlo_Frame &source, const Orlo_Frame &destination, uint32_t bytesPerPixel) {
  const uint64_t room = destination.buffer != nullptr ? destination.bufferSize : 0;
  const uint64_t held = source.buffer != nullptr ? source.size : 0;
  return room >= ImageBytes(source, bytesPerPixel) && room >= ImageBytes(destination, bytesPerPixel) &&
         held >= ImageBytes(source, BytesPerPixel(source.format));
}

// The vendor's error number of a failed conversion is the result. A library
// that reports no number (0) would make the failure read as success, so it
// becomes Orlo_ErrFrameFailed.
Orlo_Result ConversionFailure(VendorApi &vendor) {
  const uint32_t error = vendor.lastError();
  return error != 0 ? error : Orlo_Result{Orlo_ErrFrameFailed};
}

// The inverse of the capture's sample normalisation (ShiftSamples with the
// byte exchange): each word shifted left within 16 bits by 16 - bits, then its
// two bytes exchanged, so the conversion sees samples as the camera delivers
// them.
void RestoreDeliveredSamples(unsigned char *data, size_t words, uint32_t bits) {
  const uint32_t shift = bits >= 16 ? 0u : 16u - bits;
  for (size_t i = 0; i < words; ++i) {
    uint16_t word = 0;
    std::memcpy(&word, data + 2 * i, 2);
    word = shift >= 16 ? uint16_t{0} : static_cast<uint16_t>(word << shift);
    word = static_cast<uint16_t>((word << 8) | (word >> 8));
    std::memcpy(data + 2 * i, &word, 2);
  }
}

// The 16-bit output: convert from a prepared copy of the source, then put the
// samples in red-green-blue order, the rows top-down and the samples at the
// camera's depth. The last pass covers the whole declared buffer.
Orlo_Result ConvertDeep(const CameraEntry &entry, const Orlo_Frame &source, Orlo_Frame &destination,
                        VendorApi::ConvertFn convert, uint32_t sampleFlag, const ConversionRecord &conversion) {
  ScratchBuffer copy = AllocateScratch(source.size);
  if (!copy) return Orlo_ErrOutOfMemory;
  std::memcpy(copy.get(), source.buffer, source.size);
  // Only the whole 16-bit samples the copy holds are prepared: for 8-bit
  // source samples that is fewer than width x height.
  const uint64_t samples = std::min<uint64_t>(uint64_t{source.width} * source.height, source.size / 2);
  RestoreDeliveredSamples(copy.get(), static_cast<size_t>(samples), source.bits);
  VendorApi &vendor = Vendor();
  if (convert(entry.handle, destination.buffer, copy.get(), source.width, source.height, sampleFlag, &conversion) ==
      0) {
    return ConversionFailure(vendor);
  }
  destination.bits = static_cast<uint16_t>(entry.bitDepth);
  SwapOuterSamples(&destination);
  FlipImageRows(static_cast<unsigned char *>(destination.buffer), size_t{destination.width} * 6, destination.height);
  ShiftSamples(&destination, true);
  return Orlo_Success;
}

Orlo_Result Convert(const CameraEntry &entry, const Orlo_Frame &source, Orlo_Frame &destination,
                    const OutputRow &output) {
  if (!BuffersHoldImages(source, destination, BytesPerPixel(output.format))) return Orlo_ErrBufferTooSmall;
  const SettingsRecord current = ReadCurrent(entry);
  const ConversionRecord conversion{current.prop64, current.prop65};
  const uint32_t sampleFlag = source.format == Orlo_FormatBayer16 ? 1 : 0;
  VendorApi &vendor = Vendor();
  const VendorApi::ConvertFn convert = vendor.*ConversionRowOf(output.format).convert;
  if (output.finish == Finish::Deep) {
    return ConvertDeep(entry, source, destination, convert, sampleFlag, conversion);
  }
  if (convert(entry.handle, destination.buffer, source.buffer, source.width, source.height, sampleFlag, &conversion) ==
      0) {
    return ConversionFailure(vendor);
  }
  destination.bits = 8;
  if (output.finish == Finish::FlipRows) {
    FlipRows(&destination);
  } else {
    vendor.finishFormat12(destination.buffer, source.width, source.height);  // result ignored
  }
  return Orlo_Success;
}

}  // namespace
}  // namespace orlo

extern "C" {

// Decided here: null descriptors give Orlo_ErrInvalidValue; a source format
// other than 4 and 5, or a destination format other than 8, 10, 11 and 12,
// gives Orlo_ErrNotSupported; a source camera that is not open gives
// Orlo_ErrInvalidHandle without reading any entry; the 16-bit output's copy
// that cannot be had gives Orlo_ErrOutOfMemory. In every such case nothing is
// converted or written.
ORLO_API Orlo_Result ORLO_CALL Orlo_BayerToRgb(uint32_t, Orlo_Frame *source, Orlo_Frame *destination) {
  using namespace orlo;
  if (source == nullptr || destination == nullptr) return Orlo_ErrInvalidValue;
  if (source->format != Orlo_FormatBayer8 && source->format != Orlo_FormatBayer16) return Orlo_ErrNotSupported;
  const HeldEntry held(source->camera);
  const CameraEntry *entry = held.get();
  if (entry == nullptr) return Orlo_ErrInvalidHandle;
  const OutputRow *output = OutputRowOf(destination->format);
  if (output == nullptr) return Orlo_ErrNotSupported;
  return Convert(*entry, *source, *destination, *output);
}

}  // extern "C"
