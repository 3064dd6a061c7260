// output_file.cpp: output names, patterns and the writability check.
#include "output_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "names.h"

namespace orlo::host {

namespace {

struct Extension {
  const char *suffix;
  FileKind kind;
};

constexpr Extension kExtensions[] = {
    {".png", FileKind::Png}, {".tif", FileKind::Tiff}, {".tiff", FileKind::Tiff}, {".pgm", FileKind::Pgm},
    {".ppm", FileKind::Ppm}, {".pnm", FileKind::Pnm},  {".raw", FileKind::Raw},
};

bool EndsWith(const std::string &text, const std::string &tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Checks the pattern's conversions: at most one %d, %Nd or %0Nd, any number
// of %%; numbered tells whether there is a field.
bool CheckPattern(const std::string &name, bool &numbered, std::string &error) {
  numbered = false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] != '%') continue;
    if (i + 1 < name.size() && name[i + 1] == '%') {
      ++i;
      continue;
    }
    size_t j = i + 1;
    while (j < name.size() && name[j] >= '0' && name[j] <= '9' && j - i <= 2) ++j;
    if (j >= name.size() || name[j] != 'd' || numbered) {
      error = "the name '" + name + "' may hold one number field (%d, %4d or %04d; %% for a percent sign)";
      return false;
    }
    numbered = true;
    i = j;
  }
  return true;
}

}  // namespace

bool ParseOutput(const std::string &name, OutputTarget &target, std::string &error) {
  target = OutputTarget{name, FileKind::Stdout, false};
  if (name == "-") return true;
  const std::string lower = Lower(name);
  bool known = false;
  for (const Extension &row : kExtensions)
    if (EndsWith(lower, row.suffix)) target.kind = row.kind, known = true;
  if (!known) {
    error = "cannot tell what to write to '" + name +
            "': name it .png, .tif, .tiff, .pgm (one channel), .ppm (three), .pnm or .raw, or - for standard output";
    return false;
  }
  return CheckPattern(name, target.numbered, error);
}

std::string FileNameOf(const OutputTarget &target, uint32_t index) {
  if (!target.numbered && target.name.find('%') == std::string::npos) return target.name;
  std::string out;
  for (size_t i = 0; i < target.name.size(); ++i) {
    const char c = target.name[i];
    if (c != '%') {
      out += c;
      continue;
    }
    if (target.name[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    const size_t d = target.name.find('d', i);
    const std::string flags = target.name.substr(i + 1, d - i - 1);
    const bool zeros = !flags.empty() && flags[0] == '0';
    const size_t width = flags.empty() ? 0 : static_cast<size_t>(std::atoi(flags.c_str()));
    std::string digits = std::to_string(index);
    if (digits.size() < width) digits.insert(0, width - digits.size(), zeros ? '0' : ' ');
    out += digits;
    i = d;
  }
  return out;
}

const char *KindName(FileKind kind) {
  switch (kind) {
    case FileKind::Png:
      return "PNG";
    case FileKind::Tiff:
      return "TIFF";
    case FileKind::Pgm:
      return "PGM";
    case FileKind::Ppm:
      return "PPM";
    case FileKind::Pnm:
      return "PGM/PPM";
    case FileKind::Raw:
      return "raw";
    case FileKind::Stdout:
      return "PNG on standard output";
  }
  return "?";
}

bool KindHoldsChannels(FileKind kind, uint32_t channels, std::string &why) {
  if (kind == FileKind::Pgm && channels != 1) {
    why = "a .pgm holds one channel and this frame has " + std::to_string(channels) + " (name it .ppm or .png)";
    return false;
  }
  if (kind == FileKind::Ppm && channels == 1) {
    why = "a .ppm holds three channels and this frame has one (name it .pgm or .png)";
    return false;
  }
  return true;
}

bool CheckWritable(const std::string &path, std::string &error) {
  FILE *existing = std::fopen(path.c_str(), "rb");
  const bool existed = existing != nullptr;
  if (existing != nullptr) std::fclose(existing);
  FILE *file = std::fopen(path.c_str(), "ab");
  if (file == nullptr) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  std::fclose(file);
  if (!existed) std::remove(path.c_str());
  return true;
}

bool ReadWholeFile(const std::string &path, std::string &text, std::string &error, size_t limit) {
  FILE *file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return error = "cannot read " + path + ": " + std::strerror(errno), false;
  char chunk[4096];
  for (size_t n;
       text.size() < limit && (n = std::fread(chunk, 1, std::min(sizeof chunk, limit - text.size()), file)) > 0;)
    text.append(chunk, n);
  const bool ok = std::ferror(file) == 0;
  std::fclose(file);
  if (!ok) error = "cannot read " + path;
  return ok;
}

}  // namespace orlo::host
