// options.h: orlocam's command line as one record: the verb, its positional
// arguments and every option, with a mask of the options that were given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orlocam {

// orlocam's version, as --version prints it and stored files name it.
constexpr const char *kToolVersion = "1.1";

// Exit codes of orlocam.
enum ExitCode : int {
  kExitOk = 0,
  kExitFailed = 1,   // the module or the camera reported a failure
  kExitUsage = 2,    // the command line is wrong
  kExitMissing = 3,  // the module, the vendor library or a module function is missing
};

// Options that only some verbs take; the verb table lists which.
enum OptionBit : uint32_t {
  kOptSet = 1u << 0,
  kOptFormat = 1u << 1,
  kOptOutput = 1u << 2,
  kOptCount = 1u << 3,
  kOptFrames = 1u << 4,
  kOptTrigger = 1u << 5,
  kOptInterval = 1u << 6,
  kOptBuffers = 1u << 7,
  kOptRegion = 1u << 8,
  kOptAuto = 1u << 9,
  kOptJson = 1u << 10,
  kOptWatch = 1u << 11,
  kOptDuration = 1u << 12,
  kOptSave = 1u << 13,
  kOptLoad = 1u << 14,
  kOptPort = 1u << 15,
  kOptListen = 1u << 16,
  kOptQuality = 1u << 17,
  kOptForce = 1u << 18,
};

// A measurement region of --region X,Y,W,H in sensor pixels; all 0 is the
// whole region of interest.
struct Region {
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

struct Options {
  std::string verb;
  std::vector<std::string> positional;
  bool help = false;
  bool version = false;
  bool trace = false;
  bool verbose = false;              // -v, --verbose
  bool quiet = false;                // -q, --quiet: no live status line
  std::string modulePath;            // --module PATH
  std::vector<std::string> sets;     // --set NAME=VALUE, in order
  std::string format;                // --format NAME
  std::string output;                // -o FILE
  uint32_t count = 1;                // --count K
  uint32_t frames = 0;               // --frames N (0: until stopped)
  bool softTrigger = false;          // --trigger soft
  uint32_t intervalMs = 100;         // --interval MS
  uint32_t buffers = 4;              // --buffers B
  Region region;                     // --region X,Y,W,H
  bool autoAdjust = false;           // --auto
  bool force = false;                // --force: send values the camera's limits refuse
  bool json = false;                 // --json
  bool watch = false;                // --watch
  double durationSeconds = 0.0;      // --duration SECONDS
  std::string save;                  // --save FILE (params) or PATTERN (stream)
  std::string load;                  // --load FILE
  uint32_t port = 8080;              // --port N (0: any free port)
  std::string listen = "127.0.0.1";  // --listen ADDR
  uint32_t quality = 80;             // --quality Q, of the preview's JPEG frames
  uint32_t given = 0;                // OptionBit mask
};

// The option's spelling for messages, e.g. "--format".
const char *OptionSpelling(OptionBit bit);

// Parses argv[1..]; false with a one-line reason for a malformed command line.
// A value option takes its value as the next word or after '=' in the same
// word (--set=NAME=VALUE, --output=FILE).
bool ParseCommandLine(int argc, char **argv, Options &options, std::string &error);

}  // namespace orlocam
