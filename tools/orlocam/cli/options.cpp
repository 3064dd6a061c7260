// options.cpp: parsing orlocam's command line.
#include "options.h"

#include <cstdlib>

#include "names.h"

namespace orlocam {
using namespace orlo::host;

namespace {

// Pairs one spelling of an option that takes a value with its OptionBit. A spelling found here, as
// a word of its own or before '=', leads StoreValue to the right case through the bit, so a new
// value option needs a bit, a row and a case.
struct ValueOption {
  const char *spelling;
  OptionBit bit;
};

// An option may have several spellings with the same bit. OptionSpelling returns the first row
// that matches, so row order decides what messages show: kOptOutput is named "-o", not "--output".
constexpr ValueOption kValueOptions[] = {
    {"--set", kOptSet},         {"--format", kOptFormat}, {"-o", kOptOutput},           {"--output", kOptOutput},
    {"--count", kOptCount},     {"--frames", kOptFrames}, {"--trigger", kOptTrigger},   {"--interval", kOptInterval},
    {"--buffers", kOptBuffers}, {"--region", kOptRegion}, {"--duration", kOptDuration}, {"--save", kOptSave},
    {"--load", kOptLoad},       {"--port", kOptPort},     {"--listen", kOptListen},     {"--quality", kOptQuality},
};

// Options without a value that only some verbs take.
struct FlagOption {
  const char *spelling;
  OptionBit bit;
  // Pointer to the bool member of Options that the flag turns on, which lets ParseCommandLine set
  // every flag with one statement instead of a branch for each.
  bool Options::*field;
};

constexpr FlagOption kFlagOptions[] = {
    {"--auto", kOptAuto, &Options::autoAdjust},
    {"--json", kOptJson, &Options::json},
    {"--watch", kOptWatch, &Options::watch},
    {"--force", kOptForce, &Options::force},
};

const FlagOption *FindFlagOption(const std::string &arg) {
  for (const FlagOption &row : kFlagOptions)
    if (arg == row.spelling) return &row;
  return nullptr;
}

const ValueOption *FindValueOption(const std::string &arg) {
  for (const ValueOption &row : kValueOptions)
    if (arg == row.spelling) return &row;
  return nullptr;
}

// --NAME=VALUE of a value option, or null.
const ValueOption *JoinedOption(const std::string &arg) {
  // The first '=' ends the name, so --set=gain=2 splits into --set and gain=2. A single dash is
  // not accepted here: -o=FILE finds no option and is refused as unknown. A flag such as --json=1
  // is refused too, since only the value table is searched.
  const size_t eq = arg.find('=');
  if (arg.rfind("--", 0) != 0 || eq == std::string::npos) return nullptr;
  return FindValueOption(arg.substr(0, eq));
}

// "X,Y,W,H": four whole numbers.
bool ParseRegion(const std::string &text, Region &region, std::string &error) {
  // The fields are filled in the order they are written, so a malformed text can leave the first
  // ones changed; the caller gives up on false.
  uint32_t *fields[] = {&region.x, &region.y, &region.width, &region.height};
  size_t start = 0;
  for (size_t i = 0; i < 4; ++i) {
    const size_t comma = text.find(',', start);
    const bool last = i == 3;
    // A comma must follow each of the first three numbers and none may follow the fourth. "1,2,3"
    // fails at i = 2, where the comma is missing, and "1,2,3,4,5" fails at i = 3, where one is
    // left over. For the last number comma is npos, and substr stops at the end of the text.
    if (last != (comma == std::string::npos) || !ParseU32(text.substr(start, comma - start), *fields[i])) {
      error = "--region needs X,Y,W,H (four whole numbers), not '" + text + "'";
      return false;
    }
    start = comma + 1;
  }
  return true;
}

// The spelling is only for the message, so --count, --interval and --buffers share this check.
// Zero is refused here, whereas --frames accepts it and is parsed apart.
bool ParseCountValue(const std::string &spelling, const std::string &text, uint32_t &out, std::string &error) {
  if (!ParseU32(text, out) || out == 0) {
    error = spelling + " needs a whole number above 0, not '" + text + "'";
    return false;
  }
  return true;
}

// Seconds: a decimal number above 0, at most a day.
bool ParseSeconds(const std::string &text, double &out, std::string &error) {
  char *end = nullptr;
  // A leading sign or an empty text skips strtod and leaves end null, which the next test refuses.
  const double value = text.empty() || text[0] == '-' || text[0] == '+' ? -1.0 : std::strtod(text.c_str(), &end);
  // The whole text must be used up, so "5s" fails at the 's'. Writing !(value > 0.0) rather than
  // value <= 0.0 also refuses the NaN that strtod reads from "nan"; infinity fails the upper
  // limit. Exactly 86400 passes.
  if (end == nullptr || *end != '\0' || !(value > 0.0) || value > 86400.0) {
    error = "--duration needs seconds above 0 (at most 86400), not '" + text + "'";
    return false;
  }
  out = value;
  return true;
}

// Converts one value and stores it in its field. A repeated option overwrites the earlier value,
// except --set, which collects all of them in order. On false, error holds the message and the
// parse ends.
bool StoreValue(Options &o, const ValueOption &opt, const std::string &value, std::string &error) {
  // An empty value is never meant: a format, a file name or a number left out.
  if (value.empty()) return error = std::string(opt.spelling) + " needs a value, not an empty one", false;
  // Records that the option was given, even when its value equals the default; CheckVerbArguments
  // compares this mask with what the verb accepts.
  o.given |= opt.bit;
  switch (opt.bit) {
    case kOptSet:
      // Only the presence of '=' is checked here; whether the name is a parameter is not decided
      // while parsing the command line.
      if (value.find('=') == std::string::npos) {
        error = "--set needs NAME=VALUE, not '" + value + "'";
        return false;
      }
      o.sets.push_back(value);
      return true;
    case kOptFormat:
      o.format = value;
      return true;
    case kOptOutput:
      o.output = value;
      return true;
    case kOptCount:
      return ParseCountValue("--count", value, o.count, error);
    case kOptFrames:
      if (!ParseU32(value, o.frames)) {
        error = "--frames needs a whole number (0: until stopped), not '" + value + "'";
        return false;
      }
      return true;
    case kOptDuration:
      return ParseSeconds(value, o.durationSeconds, error);
    case kOptSave:
      o.save = value;
      return true;
    case kOptLoad:
      o.load = value;
      return true;
    case kOptPort:
      // A uint32_t holds far more than a port number, so the upper limit needs its own test.
      if (!ParseU32(value, o.port) || o.port > 65535) {
        error = "--port needs a port number 0 .. 65535 (0: any free port), not '" + value + "'";
        return false;
      }
      return true;
    case kOptListen:
      if (value.empty()) return error = "--listen needs an address", false;
      o.listen = value;
      return true;
    case kOptQuality:
      if (!ParseU32(value, o.quality) || o.quality < 1 || o.quality > 100) {
        error = "--quality needs a JPEG quality 1 .. 100, not '" + value + "'";
        return false;
      }
      return true;
    case kOptJson:
    case kOptWatch:
    case kOptInterval:
      return ParseCountValue("--interval", value, o.intervalMs, error);
    case kOptBuffers:
      return ParseCountValue("--buffers", value, o.buffers, error);
    case kOptRegion:
      return ParseRegion(value, o.region, error);
    case kOptAuto:
    case kOptForce:
      return true;  // flags, parsed on their own
    case kOptTrigger:
      if (value != "soft") {
        error = "--trigger takes only 'soft', not '" + value + "'";
        return false;
      }
      o.softTrigger = true;
      return true;
  }
  return true;
}

}  // namespace

// Looks through both tables, so the result covers value options and flags alike; "?" stands for a
// bit that neither table lists.
const char *OptionSpelling(OptionBit bit) {
  for (const ValueOption &row : kValueOptions)
    if (row.bit == bit) return row.spelling;
  for (const FlagOption &row : kFlagOptions)
    if (row.bit == bit) return row.spelling;
  return "?";
}

// Walks the words once, from the one after the program name. The first word that is no option
// becomes the verb and later ones the positional arguments, so options may stand before or after
// the verb. Parsing goes on after --help, and a malformed option later on still fails.
bool ParseCommandLine(int argc, char **argv, Options &o, std::string &error) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else if (arg == "--version") {
      o.version = true;
    } else if (arg == "--trace") {
      o.trace = true;
    } else if (arg == "--module") {
      // The comma operator assigns the message first and then returns false.
      if (i + 1 >= argc) return error = "--module needs a path", false;
      o.modulePath = argv[++i];
    } else if (arg.rfind("--module=", 0) == 0) {
      // 9 is the length of "--module=".
      o.modulePath = arg.substr(9);
    } else if (arg == "-v" || arg == "--verbose") {
      o.verbose = true;
    } else if (arg == "-q" || arg == "--quiet") {
      o.quiet = true;
    } else if (const FlagOption *flag = FindFlagOption(arg)) {
      o.*(flag->field) = true;
      // Only options from the two tables enter the mask. --trace, --quiet and the other common
      // ones do not, which is why no verb refuses them.
      o.given |= flag->bit;
    } else if (const ValueOption *opt = FindValueOption(arg)) {
      if (i + 1 >= argc) return error = arg + " needs a value", false;
      // The next word is taken as it is, even with a leading dash, so that "-o -" works. It also
      // means that in "--count --json" the second word is read as the count and refused.
      if (!StoreValue(o, *opt, argv[++i], error)) return false;
    } else if (const ValueOption *joined = JoinedOption(arg)) {
      if (!StoreValue(o, *joined, arg.substr(arg.find('=') + 1), error)) return false;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return error = "unknown option '" + arg + "' (see orlocam --help)", false;
    } else if (o.verb.empty()) {
      o.verb = arg;
    } else {
      o.positional.push_back(arg);
    }
  }
  return true;
}

}  // namespace orlocam
