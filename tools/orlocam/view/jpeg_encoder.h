// jpeg_encoder.h: preview pictures as JPEG, with libjpeg-turbo's TurboJPEG
// interface. One encoder per thread: it keeps its compressor between frames.
#pragma once

#include <string>

#include "view_preview.h"

namespace orlocam {

class JpegEncoder {
 public:
  JpegEncoder();
  ~JpegEncoder();
  JpegEncoder(const JpegEncoder &) = delete;
  JpegEncoder &operator=(const JpegEncoder &) = delete;

  // Encodes image (any PixelOrder) at quality 1..100 into out; false with the
  // library's reason.
  bool Encode(const PreviewImage &image, int quality, std::string &out, std::string &error);

 private:
  void *handle_ = nullptr;
};

}  // namespace orlocam
