// png_stb.cpp: the PNG writer over the header-only stb_image_write (win32
// build, where there is no libpng). stb_image_write stores 8-bit samples
// only, so 16-bit images are written here as PNG chunks of our own around
// stb's zlib compressor: the same file libpng would write, with every bit kept.
#if defined(ORLO_HOST_PNG_STB)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "stb_write.h"

#include "image_writer.h"

namespace orlo::host {

namespace {

uint32_t Crc32(uint32_t crc, const uint8_t *data, size_t size) {
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void PutU32(std::vector<uint8_t> &out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// One chunk: length, type, data, CRC over type and data.
void PutChunk(std::vector<uint8_t> &out, const char type[4], const uint8_t *data, size_t size) {
  PutU32(out, static_cast<uint32_t>(size));
  size_t typeAt = out.size();
  out.insert(out.end(), type, type + 4);
  if (size > 0) out.insert(out.end(), data, data + size);
  PutU32(out, Crc32(0, out.data() + typeAt, size + 4));
}

uint8_t ColourType(uint32_t channels) { return channels == 1 ? 0 : channels == 4 ? 6 : 2; }

// The image's text pairs as tEXt chunks.
void PutText(std::vector<uint8_t> &out, const Image &image) {
  for (const auto &[key, value] : image.metadata) {
    std::vector<uint8_t> data(key.begin(), key.end());
    data.push_back(0);
    data.insert(data.end(), value.begin(), value.end());
    PutChunk(out, "tEXt", data.data(), data.size());
  }
}

// The signature and IHDR chunk of a PNG: 8 + 25 bytes.
constexpr size_t kHeaderBytes = 33;

bool WritePng16(FILE *out, const std::string &path, const Image &image, std::string &error) {
  std::vector<uint8_t> samples = PackSamples(image, false);  // big-endian, as PNG stores them
  size_t stride = size_t(image.width) * image.channels * 2;
  std::vector<uint8_t> rows;
  rows.reserve((stride + 1) * image.height);
  for (uint32_t y = 0; y < image.height; ++y) {
    rows.push_back(0);  // filter type None
    rows.insert(rows.end(), samples.begin() + y * stride, samples.begin() + (y + 1) * stride);
  }
  int packedSize = 0;
  unsigned char *packed = stbi_zlib_compress(rows.data(), static_cast<int>(rows.size()), &packedSize, 5);
  if (packed == nullptr) return error = "cannot compress the PNG " + path, false;

  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> file(kSignature, kSignature + 8);
  std::vector<uint8_t> header;
  PutU32(header, image.width);
  PutU32(header, image.height);
  header.insert(header.end(), {16, ColourType(image.channels), 0, 0, 0});
  PutChunk(file, "IHDR", header.data(), header.size());
  PutText(file, image);
  PutChunk(file, "IDAT", packed, static_cast<size_t>(packedSize));
  PutChunk(file, "IEND", nullptr, 0);
  std::free(packed);  // stb_image_write allocates with malloc

  if (std::fwrite(file.data(), 1, file.size(), out) != file.size())
    return error = "cannot write the PNG " + path, false;
  return true;
}

void ToBytes(void *context, void *data, int size) {
  auto &bytes = *static_cast<std::vector<uint8_t> *>(context);
  if (size > 0) bytes.insert(bytes.end(), static_cast<uint8_t *>(data), static_cast<uint8_t *>(data) + size);
}

}  // namespace

bool WritePng(FILE *file, const std::string &path, const Image &image, std::string &error) {
  if (image.depth == 16) return WritePng16(file, path, image, error);
  std::vector<uint8_t> bytes = PackSamples(image, false);
  int stride = static_cast<int>(image.width * image.channels);
  // stb writes the whole file to memory; the text chunks go in after its
  // header.
  std::vector<uint8_t> png;
  if (stbi_write_png_to_func(ToBytes, &png, static_cast<int>(image.width), static_cast<int>(image.height),
                             static_cast<int>(image.channels), bytes.data(), stride) == 0 ||
      png.size() < kHeaderBytes)
    return error = "cannot write the PNG " + path, false;
  std::vector<uint8_t> out(png.begin(), png.begin() + kHeaderBytes);
  PutText(out, image);
  out.insert(out.end(), png.begin() + kHeaderBytes, png.end());
  if (std::fwrite(out.data(), 1, out.size(), file) != out.size() || std::ferror(file) != 0)
    return error = "cannot write the PNG " + path, false;
  return true;
}

}  // namespace orlo::host
#endif
