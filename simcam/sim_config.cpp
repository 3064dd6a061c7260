// sim_config.cpp: the parser of the camera description text
// ("model=485,serial=48501,pattern=8;model=139"), see README.md.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "sim_model.h"

namespace simcam {
namespace {

using std::string_view;

// Reads a text of cameras separated by semicolons, each a comma-separated list of key=value pairs,
// into an array of camera records. The pieces are trimmed views into the caller's text, which lets
// a fault be reported as an offset from its start. Each camera is read twice: first for the keys
// that choose its defaults, then for the keys that change them. Once all cameras are read,
// repeated serials are refused, and only then are the missing ones filled in. The first fault ends
// the parse with -1.
string_view Trim(string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n')) text.remove_suffix(1);
  return text;
}

// Splits off the text before the first separator; text keeps the rest.
string_view Next(string_view &text, char separator) {
  size_t at = text.find(separator);
  string_view head = text.substr(0, at);
  // Without a separator the rest becomes empty, which ends the callers' loops. A trailing
  // separator does the same, so "1/2/" yields two items, while "1//2" yields an empty one in the
  // middle.
  text = at == string_view::npos ? string_view() : text.substr(at + 1);
  return Trim(head);
}

bool ParseU32(string_view text, uint32_t &out) {
  char buffer[32];
  // The view is not zero-terminated, so strtoull needs a copy, and at most 31 characters fit. A
  // leading minus is refused because strtoull would accept it and wrap the value round.
  if (text.empty() || text.size() >= sizeof buffer || text.front() == '-') return false;
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = 0;
  char *end = nullptr;
  // Base 0 follows the C prefixes: "0x10" is 16 and "010" is 8.
  unsigned long long value = std::strtoull(buffer, &end, 0);
  if (*end != 0 || value > 0xFFFFFFFFull) return false;
  out = static_cast<uint32_t>(value);
  return true;
}

bool ParseFloat(string_view text, float &out) {
  char buffer[48];
  if (text.empty() || text.size() >= sizeof buffer) return false;
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = 0;
  char *end = nullptr;
  out = std::strtof(buffer, &end);
  return *end == 0;
}

// "a/b/c" into up to capacity floats; returns the count or -1.
int32_t ParseFloatList(string_view text, float *out, uint32_t capacity) {
  uint32_t count = 0;
  while (!text.empty()) {
    // Values read before a fault stay in out, so a caller must not use them after -1. An empty
    // text is no fault and gives 0.
    if (count == capacity || !ParseFloat(Next(text, '/'), out[count])) return -1;
    ++count;
  }
  return static_cast<int32_t>(count);
}

struct Pair {
  string_view key;
  string_view value;
};

// The keys that shape the model defaults: model, width, height, pattern.
struct Shape {
  uint32_t model = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  float pattern = 0.0f;
};

// Where a parse stands: the whole text (for offsets) and the first fault.
struct Parse {
  const char *base;
  ParseError *error;
  bool failed = false;

  // Records the first fault, at the start of item; always false.
  bool Fail(string_view item, const char *format, string_view detail = "") {
    if (failed) return false;
    failed = true;
    if (error == nullptr) return false;
    // item must be a view into the parsed text, while detail may live elsewhere. In
    // "model=485;serial=x" the faulty item starts at offset 10.
    error->offset = static_cast<uint32_t>(item.data() - base);
    std::snprintf(error->reason, sizeof error->reason, format, static_cast<int>(detail.size()), detail.data());
    return false;
  }
};

// A key of another kind returns true with known false, so the first pass steps over it. False
// means a shape key with a bad value, including a width or height of 0, which in Shape stands for
// "not given".
bool ApplyShapeKey(const Pair &pair, Shape &shape, bool &known) {
  known = true;
  if (pair.key == "model") return ParseU32(pair.value, shape.model);
  if (pair.key == "width") return ParseU32(pair.value, shape.width) && shape.width > 0;
  if (pair.key == "height") return ParseU32(pair.value, shape.height) && shape.height > 0;
  if (pair.key == "pattern") return ParseFloat(pair.value, shape.pattern);
  known = false;
  return true;
}

Property *PropertyOf(string_view key, string_view prefix, CameraDesc &camera) {
  uint32_t number = 0;
  // The prefix is compared first, so the second substr never starts beyond the end of a short key.
  if (key.substr(0, prefix.size()) != prefix || !ParseU32(key.substr(prefix.size()), number)) return nullptr;
  return number < kPropertyCount ? &camera.prop[number] : nullptr;
}

bool IsPropertyKey(string_view key) {
  return key.substr(0, 5) == "prop." || key.substr(0, 6) == "range." || key.substr(0, 6) == "flags.";
}

bool ApplyPropertyKey(const Pair &pair, CameraDesc &camera) {
  if (Property *p = PropertyOf(pair.key, "prop.", camera)) {
    if (!ParseFloat(pair.value, p->value)) return false;
    // A read-only property has a single possible value, so its range collapses onto the value
    // given.
    if (p->readOnly) p->min = p->max = p->def = p->value;
    return p->present = true;
  }
  if (Property *p = PropertyOf(pair.key, "range.", camera)) {
    float values[3];
    // The numbers go through a local array, so a list that is too short or malformed leaves the
    // property untouched.
    if (ParseFloatList(pair.value, values, 3) != 3) return false;
    p->min = values[0], p->max = values[1], p->def = values[2];
    return p->present = true;
  }
  if (Property *p = PropertyOf(pair.key, "flags.", camera)) return p->present = ParseU32(pair.value, p->flags);
  return false;
}

bool ApplyTiming(string_view value, CameraDesc &camera) {
  if (value == "real")
    camera.timing = kTimingReal;
  else if (value == "fast")
    camera.timing = kTimingFast;
  else
    return false;
  return true;
}

// One key that is not a shape key; false for a bad value or an unknown key
// (known tells which).
bool ApplyKey(const Pair &pair, CameraDesc &camera, bool &serialGiven, bool &known) {
  known = true;
  if (pair.key == "serial") return serialGiven = ParseU32(pair.value, camera.serial);
  if (pair.key == "word0") return ParseU32(pair.value, camera.word0);
  if (pair.key == "bits") return ParseU32(pair.value, camera.bits) && camera.bits >= 8 && camera.bits <= 16;
  if (pair.key == "timing") return ApplyTiming(pair.value, camera);
  if (pair.key == "rates") {
    int32_t count = ParseFloatList(pair.value, camera.rates, kMaxRates);
    camera.rateCount = count < 0 ? 0 : static_cast<uint32_t>(count);
    return count >= 0;
  }
  if (pair.key == "absent") {
    string_view list = pair.value;
    while (!list.empty()) {
      uint32_t number = 0;
      if (!ParseU32(Next(list, '/'), number) || number >= kPropertyCount) return false;
      // Pairs apply in text order: "absent=5,prop.5=1" leaves property 5 present, the reverse
      // order leaves it absent.
      camera.prop[number].present = false;
    }
    return true;
  }
  known = IsPropertyKey(pair.key);
  return known && ApplyPropertyKey(pair, camera);
}

bool SplitPair(string_view item, Pair &pair) {
  size_t at = item.find('=');
  if (at == string_view::npos) return false;
  pair.key = Trim(item.substr(0, at));
  pair.value = Trim(item.substr(at + 1));
  return true;
}

bool BadPair(Parse &parse, string_view item, const Pair &pair, bool known) {
  if (!known) return parse.Fail(item, "unknown key '%.*s'", pair.key);
  return parse.Fail(item, "bad value for '%.*s'", pair.key);
}

// One camera from its key=value list.
bool ParseCamera(Parse &parse, string_view text, CameraDesc &camera, bool &serialGiven) {
  Shape shape;
  Pair pair;
  for (string_view rest = text; !rest.empty();) {
    string_view item = Next(rest, ',');
    bool known = false;
    if (item.empty()) continue;
    if (!SplitPair(item, pair)) return parse.Fail(item, "'%.*s' is not key=value", item);
    if (!ApplyShapeKey(pair, shape, known)) return BadPair(parse, item, pair, known);
  }
  // This assignment replaces the whole record, so the shape keys must be gathered before any other
  // key is applied. That way "serial=7,model=139" keeps its serial although the model comes later.
  camera = ModelDefaults(shape.model, shape.width, shape.height, shape.pattern);
  serialGiven = false;
  for (string_view rest = text; !rest.empty();) {
    string_view item = Next(rest, ',');
    bool known = false;
    if (item.empty()) continue;
    // The first pass has already refused items without "=", so the result needs no check. The
    // shape keys are parsed again only to learn which pairs to skip.
    SplitPair(item, pair);
    ApplyShapeKey(pair, shape, known);
    if (!known && !ApplyKey(pair, camera, serialGiven, known)) return BadPair(parse, item, pair, known);
  }
  return true;
}

bool SerialTaken(const CameraDesc *cameras, const bool *given, uint32_t count, uint32_t serial) {
  for (uint32_t i = 0; i < count; ++i)
    if (given[i] && cameras[i].serial == serial) return true;
  return false;
}

// The serials the text left out: model x 100 + the smallest k that no other
// camera of the text holds, in the order of the text.
void AssignDefaultSerials(CameraDesc *cameras, bool *given, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    if (given[i]) continue;
    // Serials from the text are all marked as given beforehand, so a default also avoids one that
    // appears later. For two cameras of model 139, the second with serial 13901, the first gets
    // 13902. At most count - 1 serials can be taken, so the search ends.
    uint32_t k = 1;
    while (SerialTaken(cameras, given, count, cameras[i].model * 100 + k)) ++k;
    cameras[i].serial = cameras[i].model * 100 + k;
    given[i] = true;
  }
}

}  // namespace

int32_t ParseCameras(const char *text, CameraDesc *out, ParseError *error) {
  if (text == nullptr) return -1;
  Parse parse{text, error};
  uint32_t count = 0;
  bool serialGiven[kMaxCameras] = {};
  string_view items[kMaxCameras];
  for (string_view rest = text; !rest.empty();) {
    string_view item = Next(rest, ';');
    if (item.empty()) continue;
    // Tested before out[count] is written, so out needs room for kMaxCameras records. Blank items
    // were skipped above and do not count.
    if (count == kMaxCameras) return parse.Fail(item, "more than 16 cameras"), -1;
    if (!ParseCamera(parse, item, out[count], serialGiven[count])) return -1;
    items[count++] = item;
  }
  for (uint32_t i = 1; i < count; ++i) {
    // Passing i as the count compares only with earlier cameras, so the fault is placed at the
    // later of the two. Cameras without a serial are left to AssignDefaultSerials.
    if (!serialGiven[i] || !SerialTaken(out, serialGiven, i, out[i].serial)) continue;
    char serial[16];
    std::snprintf(serial, sizeof serial, "%u", static_cast<unsigned>(out[i].serial));
    return parse.Fail(items[i], "serial %.*s repeats an earlier camera's", serial), -1;
  }
  AssignDefaultSerials(out, serialGiven, count);
  return static_cast<int32_t>(count);
}

}  // namespace simcam
