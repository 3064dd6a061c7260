// ser_reader.h: a reader of SER sequence files for the tests, written from
// the format's definition alone (not from the writer): the 178-byte header,
// the frames, and the trailer of UTC times when the file holds one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orlo::test {

struct SerFile {
  std::string fileId;  // 14 characters
  int32_t luId = 0;
  int32_t colourId = 0;
  int32_t littleEndian = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t depth = 0;       // bits per plane
  int32_t frameCount = 0;  // as the header says
  std::string observer, instrument, telescope;
  int64_t dateTime = 0;     // local, 100 ns ticks since 0001-01-01
  int64_t dateTimeUtc = 0;  // UTC, the same ticks
  uint64_t fileBytes = 0;
  size_t frameBytes = 0;
  std::vector<std::vector<uint8_t>> frames;  // as stored
  std::vector<int64_t> times;                // the trailer, empty when the file has none
};

// Reads path whole; false with a reason for a file too short for its header,
// or for the frames its header counts.
bool ReadSer(const std::string &path, SerFile &ser, std::string &error);

// 100 ns ticks since 0001-01-01 of a time in ns since 1970 (UTC).
int64_t SerTicks(int64_t utcNs);

}  // namespace orlo::test
