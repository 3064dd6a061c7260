// jpeg_encoder.h: preview pictures as JPEG: libjpeg-turbo's TurboJPEG where
// the build has it (jpeg_turbo.cpp), else the header-only stb_image_write
// (jpeg_stb.cpp, the win32 build). One encoder per thread: it keeps its
// compressor between frames.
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
  void *handle_ = nullptr;  // TurboJPEG's compressor
  std::string packed_;      // stb: the picture as packed R,G,B rows
};

}  // namespace orlocam
