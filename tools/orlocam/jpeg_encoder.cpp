// jpeg_encoder.cpp: TurboJPEG's compressor with 4:2:0 chroma for colour (the
// picture of a camera preview loses little by it) and its fast DCT.
#include "jpeg_encoder.h"

#include <turbojpeg.h>

namespace orlocam {

// Compresses a picture in memory and hands the JPEG back in a string. One TurboJPEG handle lives
// as long as the object and serves each Encode; if it could not be made, Encode reports that
// instead of the constructor.
JpegEncoder::JpegEncoder() : handle_(tjInitCompress()) {}

JpegEncoder::~JpegEncoder() {
  if (handle_ != nullptr) tjDestroy(static_cast<tjhandle>(handle_));
}

bool JpegEncoder::Encode(const PreviewImage &image, int quality, std::string &out, std::string &error) {
  if (handle_ == nullptr) return error = "the JPEG compressor could not be set up", false;
  if (image.channels != 1 && image.channels != 3) return error = "a JPEG holds grey or RGB pictures", false;
  const bool grey = image.channels == 1;
  unsigned char *jpeg = nullptr;
  unsigned long size = 0;
  // The pitch of 0 means rows without padding. A null jpeg pointer lets TurboJPEG allocate the
  // buffer, which must go back through tjFree on both paths.
  const int rc = tjCompress2(static_cast<tjhandle>(handle_), image.pixels.data(), static_cast<int>(image.width), 0,
                             static_cast<int>(image.height), grey ? TJPF_GRAY : TJPF_RGB, &jpeg, &size,
                             grey ? TJSAMP_GRAY : TJSAMP_420, quality, TJFLAG_FASTDCT);
  if (rc != 0) {
    error = std::string("JPEG encoding failed: ") + tjGetErrorStr2(static_cast<tjhandle>(handle_));
    if (jpeg != nullptr) tjFree(jpeg);
    return false;
  }
  // The bytes are copied before the buffer is freed.
  out.assign(reinterpret_cast<const char *>(jpeg), size);
  tjFree(jpeg);
  return true;
}

}  // namespace orlocam
