// jpeg_turbo.cpp: the JPEG encoder where libjpeg-turbo is at hand (the
// native build): TurboJPEG's compressor with 4:2:0 chroma for colour (the
// picture of a camera preview loses little by it) and its fast DCT.
#include "jpeg_encoder.h"

#include <turbojpeg.h>

namespace orlocam {

JpegEncoder::JpegEncoder() : handle_(tjInitCompress()) {}

JpegEncoder::~JpegEncoder() {
  if (handle_ != nullptr) tjDestroy(static_cast<tjhandle>(handle_));
}

bool JpegEncoder::Encode(const PreviewImage &image, int quality, std::string &out, std::string &error) {
  if (handle_ == nullptr) return error = "the JPEG compressor could not be set up", false;
  if (image.data == nullptr) return error = "the picture holds no samples", false;
  const bool grey = image.order == PixelOrder::Grey;
  int format = TJPF_GRAY;
  switch (image.order) {
    case PixelOrder::Grey:
      format = TJPF_GRAY;
      break;
    case PixelOrder::Rgb:
      format = TJPF_RGB;
      break;
    case PixelOrder::Bgr:
      format = TJPF_BGR;
      break;
    case PixelOrder::Bgrx:
      format = TJPF_BGRX;
      break;
  }
  unsigned char *jpeg = nullptr;
  unsigned long size = 0;
  const int rc = tjCompress2(static_cast<tjhandle>(handle_), image.data, static_cast<int>(image.width),
                             static_cast<int>(image.rowBytes), static_cast<int>(image.height), format, &jpeg, &size,
                             grey ? TJSAMP_GRAY : TJSAMP_420, quality, TJFLAG_FASTDCT);
  if (rc != 0) {
    error = std::string("JPEG encoding failed: ") + tjGetErrorStr2(static_cast<tjhandle>(handle_));
    if (jpeg != nullptr) tjFree(jpeg);
    return false;
  }
  out.assign(reinterpret_cast<const char *>(jpeg), size);
  tjFree(jpeg);
  return true;
}

}  // namespace orlocam
