// ser_reader.cpp: SER read field by field at the offsets of the definition.
#include "ser_reader.h"

#include <cstdio>

namespace orlo::test {

namespace {

// Builds the value from single bytes, low byte first, so neither alignment nor the host's byte
// order matters: B2 00 00 00 gives 178. The casts keep the top byte's shift out of signed int.
uint32_t Get32(const uint8_t *at) {
  return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

int64_t Get64(const uint8_t *at) { return int64_t(uint64_t(Get32(at)) | uint64_t(Get32(at + 4)) << 32); }

// Cuts at the first NUL; a field filled to its last byte has none and is kept whole.
std::string Text(const uint8_t *at, size_t size) {
  std::string text(reinterpret_cast<const char *>(at), size);
  return text.substr(0, text.find('\0'));
}

}  // namespace

// One second after 1970 adds 10,000,000 ticks. Division drops what is below 100 ns, so 250 ns
// gives 2.
int64_t SerTicks(int64_t utcNs) { return 621355968000000000LL + utcNs / 100; }

bool ReadSer(const std::string &path, SerFile &ser, std::string &error) {
  std::vector<uint8_t> bytes;
  FILE *file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return error = "cannot open " + path, false;
  uint8_t chunk[65536];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(file);
  ser = SerFile{};
  ser.fileBytes = bytes.size();
  if (bytes.size() < 178) return error = path + " is shorter than a SER header", false;
  const uint8_t *h = bytes.data();
  ser.fileId = Text(h, 14);
  ser.luId = int32_t(Get32(h + 14));
  ser.colourId = int32_t(Get32(h + 18));
  ser.littleEndian = int32_t(Get32(h + 22));
  ser.width = int32_t(Get32(h + 26));
  ser.height = int32_t(Get32(h + 30));
  ser.depth = int32_t(Get32(h + 34));
  ser.frameCount = int32_t(Get32(h + 38));
  ser.observer = Text(h + 42, 40);
  ser.instrument = Text(h + 82, 40);
  ser.telescope = Text(h + 122, 40);
  ser.dateTime = Get64(h + 162);
  ser.dateTimeUtc = Get64(h + 170);
  const size_t planes = ser.colourId >= 100 ? 3 : 1;
  // Samples deeper than 8 bits take two bytes: 640 x 480 with three planes at depth 12 makes
  // 1,843,200 bytes a frame.
  ser.frameBytes = size_t(ser.width) * size_t(ser.height) * planes * (ser.depth > 8 ? 2 : 1);
  const uint64_t framesEnd = 178 + uint64_t(ser.frameCount) * ser.frameBytes;
  if (ser.frameCount < 0 || framesEnd > bytes.size())
    return error = path + " holds fewer bytes than its " + std::to_string(ser.frameCount) + " frames", false;
  for (int32_t i = 0; i < ser.frameCount; ++i) {
    const uint8_t *at = h + 178 + size_t(i) * ser.frameBytes;
    ser.frames.emplace_back(at, at + ser.frameBytes);
  }
  // The trailer needs 8 bytes per frame. Two 100-byte frames end at 378, so times are read from
  // 394 bytes up; a shorter file still succeeds, with times empty.
  if (bytes.size() >= framesEnd + 8 * uint64_t(ser.frameCount))
    for (int32_t i = 0; i < ser.frameCount; ++i) ser.times.push_back(Get64(h + framesEnd + 8 * size_t(i)));
  return true;
}

}  // namespace orlo::test
