// verbs.cpp: the verb table, the help texts and the check of a verb's arguments.
#include "verbs.h"

#include "capture_setup.h"
#include "names.h"

namespace orlocam {

namespace {

// Describes the verbs in one constant table that lookup, help and argument checking all read.
// FindVerb returns a row; PrintUsage walks all of them, PrintVerbHelp prints one in full, and
// CheckVerbArguments holds the parsed options against it. A mask of option bits in each row
// decides both which options the help shows and which are accepted, so the two agree. This
// constant is the part of the mask that grab and stream share.
constexpr uint32_t kCaptureOptions = kOptSet | kOptFormat | kOptAuto | kOptRegion;

// A row holds the name, the function to run, the positional argument, the option mask, the
// one-line summary and the long help. An empty argument string means that the verb takes no
// positional argument; a mask of 0 means that it takes no options of its own. A new verb needs its
// accepted bits here, or CheckVerbArguments turns its options away.
const Verb kVerbs[] = {
    {"list", RunList, "", 0, "list the attached cameras: number, type, serial, open state",
     "Enumerates the cameras (Orlo_ListCameras) and prints one row per camera.\n"},
    {"info", RunInfo, "CAM", 0, "every information key of camera CAM and its serial text",
     "Opens camera CAM and prints each information key (Orlo_GetInfo) by name with\n"
     "its value, then the serial text (Orlo_GetSerialString).\n"},
    {"params", RunParams, "CAM", kOptSet, "every parameter of camera CAM: value, limits, values, support",
     "Opens camera CAM, reads its current settings and prints one row per parameter:\n"
     "number, name, value, min, max, the sparse list of values or 'range', and whether\n"
     "the camera supports it. --set changes the settings read before they are shown\n"
     "(nothing is sent to the camera).\n"},
    {"grab", RunGrab, "CAM", kCaptureOptions | kOptOutput | kOptCount, "grab frames from camera CAM, optionally to a PNG",
     "Opens camera CAM, applies --format and every --set, sends the settings and grabs\n"
     "--count frames (Orlo_GrabFrame), printing one summary line per frame: size,\n"
     "format, bits, Bayer pattern, bytes and result. -o FILE stores the last frame:\n"
     "FILE.png as a PNG (16-bit where the format has 16-bit samples), FILE.pgm/.ppm\n"
     "as binary PGM/PPM (8 or 16 bits on every build). --auto runs auto-exposure and\n"
     "(on a colour camera) white balance first and sends their result.\n"},
    {"stream", RunStream, "CAM", kCaptureOptions | kOptFrames | kOptTrigger | kOptInterval | kOptBuffers,
     "stream queued frames from camera CAM and report the rate",
     "Opens camera CAM, applies --format and every --set, starts streaming and queues\n"
     "--frames frames (Orlo_QueueFrame) over --buffers buffers with a completion\n"
     "callback. Prints a progress bar on a terminal, then frames per second and the\n"
     "latency from queueing a frame to its callback (median, p99).\n"
     "--trigger soft selects the software trigger and releases one frame every\n"
     "--interval milliseconds with Orlo_Trigger. --auto runs auto-exposure and (on a\n"
     "colour camera) white balance before the stream starts.\n"},
    {"autoexpose", RunAutoExpose, "CAM", kOptSet | kOptRegion, "one-shot auto-exposure on camera CAM",
     "Opens camera CAM, reads its settings, applies and sends every --set and runs the\n"
     "one-shot auto-exposure (Orlo_AutoExpose) over --region, by default the whole\n"
     "region of interest; prints the exposure in milliseconds before and after and\n"
     "sends the result to the camera.\n"},
    {"whitebalance", RunWhiteBalance, "CAM", kOptSet | kOptRegion, "one-shot white balance on camera CAM",
     "Opens camera CAM, reads its settings, applies and sends every --set and runs the\n"
     "one-shot white balance (Orlo_WhiteBalance) over --region, by default the whole\n"
     "region of interest; prints the gains (red, green, blue as factors) before and\n"
     "after and sends the result to the camera.\n"},
};

// Ties one option bit to its help line; PrintVerbHelp shows the line when the verb's mask has that
// bit.
struct OptionHelp {
  uint32_t bit;
  const char *usage;
  const char *text;
};

// Rows print in this order. A bit that a verb accepts but that has no row here would work on the
// command line and be absent from the help.
constexpr OptionHelp kOptionHelp[] = {
    {kOptSet, "--set NAME=VALUE", "set a parameter by name or number (repeatable, applied in order)"},
    {kOptFormat, "--format NAME", "output format (default rgb24 on a colour camera, mono8 otherwise)"},
    {kOptOutput, "-o, --output FILE", "store the last frame as FILE (.png, .pgm, .ppm)"},
    {kOptCount, "--count K", "grab K frames (default 1)"},
    {kOptFrames, "--frames N", "queue N frames in all (default 100)"},
    {kOptTrigger, "--trigger soft", "software trigger: each frame waits for Orlo_Trigger"},
    {kOptInterval, "--interval MS", "milliseconds between software triggers (default 100)"},
    {kOptBuffers, "--buffers B", "frame buffers kept queued (default 4)"},
    {kOptAuto, "--auto", "auto-exposure and white balance before capturing"},
    {kOptRegion, "--region X,Y,W,H", "measure over this region in sensor pixels (default: all of it)"},
};

void PrintCommonOptions(FILE *out) {
  std::fprintf(out,
               "Common options:\n"
               "  --help, -h         this text; after a verb, the verb's help\n"
               "  --version          orlocam's version and the module's (Orlo_LibVersion)\n"
               "  --trace            print every vendor call the command caused (simulator only)\n"
               "  --module PATH      load the module from PATH instead of beside orlocam\n");
}

void PrintParamNames(FILE *out) {
  std::fprintf(out, "Parameter names for --set (or the parameter's number):\n ");
  // Starts at 1 for the space already printed at the beginning of the line; the same holds after
  // each wrap.
  int column = 1;
  for (size_t i = 0; i < kParamNameCount; ++i) {
    // FindPlainParam finds plain rows only, so names of other families are not offered here.
    if (kParamNames[i].family != ParamFamily::Plain) continue;
    std::string item = std::string(" ") + kParamNames[i].name + "(" + std::to_string(kParamNames[i].number) + ")";
    // Each item carries its own leading space, which counts towards the width. At column 70 an
    // item of 9 characters would reach 79, over the limit of 78, so it starts a new line. Items
    // are not split.
    if (column + item.size() > 78) {
      std::fprintf(out, "\n ");
      column = 1;
    }
    std::fprintf(out, "%s", item.c_str());
    column += static_cast<int>(item.size());
  }
  std::fprintf(out, "\n");
}

void PrintFormatNames(FILE *out) { std::fprintf(out, "Format names for --format:\n  %s\n", CaptureFormatNames().c_str()); }

void PrintExitCodes(FILE *out) {
  std::fprintf(out,
               "Exit codes: 0 success, 1 the module or the camera reported a failure,\n"
               "  2 wrong command line, 3 the module, the vendor library or a module function is missing.\n");
}

}  // namespace

const Verb *FindVerb(const std::string &name) {
  // The match is exact and case-sensitive. The pointer refers to the constant table, so it stays
  // valid for the whole run and the caller has nothing to free.
  for (const Verb &verb : kVerbs)
    if (name == verb.name) return &verb;
  return nullptr;
}

void PrintUsage(FILE *out) {
  std::fprintf(out, "Usage: orlocam VERB [CAM] [options]\n\nVerbs:\n");
  for (const Verb &verb : kVerbs) {
    // The separating space is added only when there is an argument, giving "info CAM" but plain
    // "list". The longest head, "whitebalance CAM", has 16 characters and fits the 18-wide column;
    // a head longer than that would push its summary out of line.
    std::string head = std::string(verb.name) + (verb.arguments[0] ? " " : "") + verb.arguments;
    std::fprintf(out, "  %-18s %s\n", head.c_str(), verb.summary);
  }
  std::fprintf(out, "\nCAM is a camera number from 1 on, as orlocam list shows.\n\n");
  PrintCommonOptions(out);
  std::fprintf(out, "\n");
  PrintParamNames(out);
  PrintFormatNames(out);
  std::fprintf(out, "\n");
  PrintExitCodes(out);
  std::fprintf(out, "orlocam VERB --help describes one verb and its options.\n");
}

void PrintVerbHelp(const Verb &verb, FILE *out) {
  std::fprintf(out, "Usage: orlocam %s%s%s [options]\n  %s\n\n%s\n", verb.name, verb.arguments[0] ? " " : "",
               verb.arguments, verb.summary, verb.details);
  // The list verb has no options of its own, so its help goes straight to the common ones.
  if (verb.options != 0) {
    std::fprintf(out, "Options:\n");
    for (const OptionHelp &row : kOptionHelp)
      if (verb.options & row.bit) std::fprintf(out, "  %-18s %s\n", row.usage, row.text);
    std::fprintf(out, "\n");
  }
  PrintCommonOptions(out);
  // The parameter and format names are long lists, printed only for verbs whose mask takes --set
  // or --format.
  if (verb.options & kOptSet) {
    std::fprintf(out, "\n");
    PrintParamNames(out);
  }
  if (verb.options & kOptFormat) PrintFormatNames(out);
  std::fprintf(out, "\n");
  PrintExitCodes(out);
}

bool CheckVerbArguments(const Verb &verb, const Options &options, std::string &error) {
  // The argument text doubles as a count: a verb takes exactly one positional argument or none.
  size_t wanted = verb.arguments[0] ? 1 : 0;
  if (options.positional.size() < wanted) {
    error = std::string(verb.name) + " needs " + verb.arguments + " (see orlocam " + verb.name + " --help)";
    return false;
  }
  if (options.positional.size() > wanted) {
    // Index wanted is the first one too many: for "info 1 2" it is 1 and the message names "2";
    // for "list 1" it is 0 and names "1". The size test above makes the index valid.
    error = std::string(verb.name) + ": unexpected argument '" + options.positional[wanted] + "'";
    return false;
  }
  // Keeps the bits that were given but are not in the verb's mask: given 0110 with accepted 0010
  // leaves 0100.
  uint32_t extra = options.given & ~verb.options;
  // Finds the lowest surplus bit and reports that one alone, even if several are set. The loop is
  // entered only when extra has a bit set, so it returns before the shift runs out of bits.
  for (uint32_t bit = 1; extra != 0; bit <<= 1) {
    if (!(extra & bit)) continue;
    error = std::string(verb.name) + " does not take " + OptionSpelling(static_cast<OptionBit>(bit)) +
            " (see orlocam " + verb.name + " --help)";
    return false;
  }
  return true;
}

}  // namespace orlocam
