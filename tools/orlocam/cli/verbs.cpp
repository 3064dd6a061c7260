// verbs.cpp: the verb table, the help texts and the check of a verb's arguments.
#include "verbs.h"

#include <vector>

#include "capture_setup.h"
#include "names.h"
#include "suggest.h"

namespace orlocam {
using namespace orlo::host;

namespace {

// Options shared by the four capturing verbs, grab, stream, record and view. A bit added here is
// accepted by all of them and shows up in the help of each.
constexpr uint32_t kCaptureOptions = kOptSet | kOptLoad | kOptFormat | kOptAuto | kOptRegion | kOptForce;

// One row per verb: its name, the function main runs, its argument, the options it takes, a
// summary for the general usage and the details for its own help. The option mask serves twice:
// CheckVerbArguments refuses whatever is outside it, and PrintVerbHelp lists whatever is in it.
// Row order is the order of the verbs in PrintUsage. An empty argument string means that the verb
// takes no positional argument.
const Verb kVerbs[] = {
    {"list", RunList, "", kOptJson | kOptWatch, "list the attached cameras: number, serial, model, sensor, colour",
     "Enumerates the cameras (Orlo_ListCameras) and prints one row per camera: its\n"
     "number, serial, model (from the vendor library), camera type, sensor size and\n"
     "whether it is a colour or a monochrome camera (each camera is opened briefly\n"
     "to ask). --watch then reports cameras arriving and leaving, asking once a\n"
     "second, until Ctrl-C.\n"},
    {"info", RunInfo, "CAM", kOptJson, "every information key of camera CAM and its serial text",
     "Opens camera CAM and prints each information key (Orlo_GetInfo) by name with\n"
     "its value, then the serial text (Orlo_GetSerialString).\n"},
    {"params", RunParams, "CAM", kOptSet | kOptLoad | kOptSave | kOptJson | kOptForce,
     "every parameter of camera CAM: value and unit, limits, values, support",
     "Opens camera CAM, reads its current settings and prints one row per parameter:\n"
     "number, name, value, unit, min, max, the listed values (by name for formats\n"
     "and trigger modes) or 'range', and whether the camera supports it; then where\n"
     "the module's answers contradict each other. --load and --set change the\n"
     "settings read before they are shown (nothing is sent to the camera); --save\n"
     "writes them as a settings file that --load applies.\n"},
    {"grab", RunGrab, "CAM", kCaptureOptions | kOptOutput | kOptCount | kOptJson,
     "grab frames from camera CAM into a file",
     "Opens camera CAM, applies --load, --format and every --set, sends the settings\n"
     "and grabs --count frames (Orlo_GrabFrame), printing one summary line per frame:\n"
     "size, format, bits, Bayer pattern, bytes and result. -o FILE stores the last\n"
     "frame, or every frame when FILE holds a number field (frame-%04d.png). The\n"
     "file type follows the name: .png and .tif/.tiff (8 or 16-bit), .pgm (one\n"
     "channel), .ppm (three), .raw (the bytes as delivered), - (a PNG on standard\n"
     "output). --auto runs auto-exposure and (on a colour camera) white balance first\n"
     "and sends their result.\n"},
    {"stream", RunStream, "CAM",
     kCaptureOptions | kOptFrames | kOptTrigger | kOptInterval | kOptBuffers | kOptDuration | kOptSave | kOptJson,
     "stream queued frames from camera CAM and report the rate",
     "Opens camera CAM, applies --load, --format and every --set, starts streaming and\n"
     "queues --frames frames (Orlo_QueueFrame) over --buffers buffers with a completion\n"
     "callback, until they have come, --duration has passed or Ctrl-C (exit code 130;\n"
     "the camera's queue is aborted and the figures so far are printed). Prints a\n"
     "status line once a second (frames, frames per second, late frames; drawn over\n"
     "on a terminal, -q silences it), then the frames delivered, failed and late, frames\n"
     "per second, the frame interval (min, mean, max, jitter) and the latency from\n"
     "queueing a frame to its callback (median, p99). --save PATTERN stores every\n"
     "frame. --trigger soft selects the software trigger and releases one frame every\n"
     "--interval milliseconds with Orlo_Trigger. --auto runs auto-exposure and (on a\n"
     "colour camera) white balance before the stream starts.\n"},
    {"record", RunRecord, "CAM", kCaptureOptions | kOptOutput | kOptFrames | kOptDuration | kOptBuffers | kOptJson,
     "record frames from camera CAM into one SER, FITS or TIFF file with their times",
     "Opens camera CAM, applies --load, --format and every --set, starts streaming and\n"
     "records into -o FILE until --frames have come, --duration has passed or Ctrl-C\n"
     "(the file is completed either way). The file type follows the name: .ser (every\n"
     "format, the UTC time of each frame in its trailer), .fits/.fit/.fts (a cube of\n"
     "grey or Bayer frames with a table of their times; with a number field,\n"
     "run-%04d.fits, one file per frame, colour too), .ome.tif (OME-XML with each\n"
     "plane's time and exposure) or .tif (pages). An existing file is never replaced.\n"
     "Frames are queued over --buffers buffers (Orlo_QueueFrame), stamped when their\n"
     "callback comes, and copied into a ring that a writer thread empties, so a slow\n"
     "disk never holds up the camera: a frame that finds the ring full is lost, said at\n"
     "once and counted. Frames the camera made and nobody took are counted from its\n"
     "frame period (dropped), frames that came a period late too (late). A status line\n"
     "shows frames, frames/s, dropped, late, lost and MB/s on a terminal; the summary\n"
     "gives the same counts and the file's size. A full disk or a write error ends the\n"
     "recording with a message and a file readable up to its last whole frame.\n"},
    {"autoexpose", RunAutoExpose, "CAM", kOptSet | kOptLoad | kOptRegion | kOptSave | kOptForce,
     "one-shot auto-exposure on camera CAM",
     "Opens camera CAM, reads its settings, applies and sends --load and every --set\n"
     "and runs the one-shot auto-exposure (Orlo_AutoExpose) over --region, by default\n"
     "the whole region of interest; prints the exposure in milliseconds before and\n"
     "after and sends the result to the camera. --save FILE keeps the settings it\n"
     "found as a settings file that --load applies.\n"},
    {"whitebalance", RunWhiteBalance, "CAM", kOptSet | kOptLoad | kOptRegion | kOptSave | kOptForce,
     "one-shot white balance on camera CAM",
     "Opens camera CAM, reads its settings, applies and sends --load and every --set\n"
     "and runs the one-shot white balance (Orlo_WhiteBalance) over --region, by\n"
     "default the whole region of interest; prints the gains (red, green, blue as\n"
     "factors) before and after and sends the result to the camera. --save FILE\n"
     "keeps the settings it found as a settings file that --load applies.\n"},
    {"view", RunView, "CAM",
     kCaptureOptions | kOptTrigger | kOptBuffers | kOptDuration | kOptSave | kOptPort | kOptListen | kOptQuality,
     "live view of camera CAM in a browser, with its controls",
     "Opens camera CAM, applies --load, --format and every --set, streams it through\n"
     "the module's queue (as stream does) and serves a live view on\n"
     "http://127.0.0.1:8080/ until Ctrl-C or --duration: the picture, a histogram\n"
     "per channel, frames per second and latency, a control for every writable\n"
     "parameter, region by dragging, auto-exposure, white balance, trigger,\n"
     "snapshot (a full-resolution PNG, saved as --save PATTERN, default\n"
     "snapshot-%04d.png) and pause. Scripts use the same JSON API (/api/camera,\n"
     "/api/params, /api/set, /api/stats, ...) and the stream at /stream (multipart\n"
     "JPEG). --listen ADDR serves on another address; then every request needs the\n"
     "random token of the address printed at start.\n"},
};

// Help for one option that only some verbs take. The bit ties the row to a verb's option mask;
// usage and text are the two printed columns.
struct OptionHelp {
  uint32_t bit;
  const char *usage;
  const char *text;
};

// PrintVerbHelp prints the matching rows in this order, not in the order of the bits. An option
// without a row would still be accepted by its verbs but would not appear in their help. The
// defaults and limits quoted here are plain text, so they have to be changed together with the
// values in Options and the checks in StoreValue.
constexpr OptionHelp kOptionHelp[] = {
    {kOptSet, "--set NAME=VALUE", "set a parameter by name or number, VALUE in its unit (repeatable)"},
    {kOptLoad, "--load FILE", "apply a settings file (as params --save writes it) before --set"},
    {kOptSave, "--save FILE",
     "params, autoexpose, whitebalance: write the settings as a file; stream: store every frame; view: snapshots "
     "(PATTERN)"},
    {kOptFormat, "--format NAME", "output format (default rgb24 on a colour camera, mono8 otherwise)"},
    {kOptOutput, "-o, --output FILE",
     "grab: store the frame(s) as FILE: .png .tif .tiff .pgm .ppm .raw, or -; record: .ser .fits .ome.tif .tif"},
    {kOptCount, "--count K", "grab K frames (default 1)"},
    {kOptFrames, "--frames N", "queue N frames in all (default 100; 0: until stopped)"},
    {kOptDuration, "--duration SECONDS", "stream or record for this long (then the queue is aborted)"},
    {kOptTrigger, "--trigger soft", "software trigger: each frame waits for Orlo_Trigger"},
    {kOptInterval, "--interval MS", "milliseconds between software triggers (default 100)"},
    {kOptBuffers, "--buffers B", "frame buffers kept queued (default 4)"},
    {kOptAuto, "--auto", "auto-exposure and white balance before capturing"},
    {kOptRegion, "--region X,Y,W,H", "measure over this region in sensor pixels (default: all of it)"},
    {kOptForce, "--force", "send values outside the camera's limits, and regions outside its sensor"},
    {kOptJson, "--json", "print one JSON document on standard output (the text goes to stderr)"},
    {kOptWatch, "--watch", "then report cameras arriving and leaving until Ctrl-C"},
    {kOptPort, "--port N", "port of the viewer (default 8080; 0: any free port)"},
    {kOptListen, "--listen ADDR", "address of the viewer (default 127.0.0.1; others need the token)"},
    {kOptQuality, "--quality Q", "JPEG quality of the live picture, 1 .. 100 (default 80)"},
};

// These options have their own branches in ParseCommandLine and set no bit in the given mask, so
// they belong to no verb's row and are printed in both the general and the verb help.
void PrintCommonOptions(FILE *out) {
  std::fprintf(out,
               "Common options:\n"
               "  --help, -h         this text; after a verb, the verb's help\n"
               "  --version          orlocam's version and the module's (Orlo_LibVersion)\n"
               "  -v, --verbose      say on standard error what orlocam does, step by step\n"
               "  -q, --quiet        no live status line while streaming\n"
               "  --trace            print every vendor call the command caused (simulator only)\n"
               "  --module PATH      load the module from PATH instead of beside orlocam\n");
}

// Prints two lists from the parameter catalogue, the current names with their numbers and then the
// aliases, each wrapped so that a line stays within 78 columns unless a single item is longer.
void PrintParamNames(FILE *out) {
  std::fprintf(out, "Parameter names for --set (or the parameter's number); see orlocam params CAM for units:\n ");
  // Starts at 1 because the heading ends with a newline and one space, which is already the indent
  // of the first row.
  int column = 1;
  for (size_t i = 0; i < kParamNameCount; ++i) {
    // Parameters of other families are left out of both lists.
    if (kParamNames[i].family != ParamFamily::Plain) continue;
    std::string item = std::string(" ") + kParamNames[i].name + "(" + std::to_string(kParamNames[i].number) + ")";
    // Wraps before the item is printed, never inside it. At column 70, an item of 8 characters
    // still fits and ends at 78, while one of 9 starts a new row. Each item brings its own leading
    // space, which together with the indent makes two.
    if (column + item.size() > 78) {
      std::fprintf(out, "\n ");
      column = 1;
    }
    std::fprintf(out, "%s", item.c_str());
    column += static_cast<int>(item.size());
  }
  std::fprintf(out, "\n");
  // This list is gathered in a string and written a row at a time, so its length serves as the
  // column. The heading is part of the first row and counts towards the width.
  std::string line = "  Older names still taken:";
  for (size_t i = 0; i < kParamNameCount; ++i) {
    if (kParamNames[i].family != ParamFamily::Plain || kParamNames[i].alias == nullptr) continue;
    const std::string item = std::string(" ") + kParamNames[i].alias + " (" + kParamNames[i].name + ")";
    // The comma operator joins both steps under the one condition: the full row is printed, then
    // the next begins with its indent. Without the reset the old text would be printed again.
    if (line.size() + item.size() > 78) std::fprintf(out, "%s\n", line.c_str()), line = " ";
    line += item;
  }
  // The last row is still unprinted when the loop ends. Were there no alias at all, this would
  // print the heading alone.
  std::fprintf(out, "%s\n", line.c_str());
  std::fprintf(out, "  The exposure in ms, or with its unit: 20ms, 20000us, 0.02s.\n");
}

// The names come from CaptureFormatNames rather than from text typed here.
void PrintFormatNames(FILE *out) {
  std::fprintf(out, "Format names for --format:\n  %s\n", CaptureFormatNames().c_str());
}

// Codes 0 to 3 repeat ExitCode in options.h and must be kept in step with it. The other two follow
// the shell's convention of 128 plus the signal number: 128 + 2 for SIGINT and 128 + 15 for
// SIGTERM.
void PrintExitCodes(FILE *out) {
  std::fprintf(out,
               "Exit codes: 0 success, 1 a failure (the module, the camera or a file),\n"
               "  2 wrong command line, 3 the module, the vendor library or a module function is missing,\n"
               "  130 interrupted by Ctrl-C (143 by SIGTERM).\n");
}

}  // namespace

// Hands every verb name to DidYouMean as a candidate. Main appends the result directly after the
// quoted unknown word in its message.
std::string DidYouMeanVerb(const std::string &name) {
  std::vector<std::string> names;
  for (const Verb &verb : kVerbs) names.push_back(verb.name);
  return DidYouMean(name, names);
}

// The match is exact, so case counts and abbreviations are not accepted. The result points into
// the static table and stays valid for the whole run; null means that there is no such verb.
const Verb *FindVerb(const std::string &name) {
  for (const Verb &verb : kVerbs)
    if (name == verb.name) return &verb;
  return nullptr;
}

// The general help, printed when --help comes without a verb. Options that belong to particular
// verbs are left to PrintVerbHelp.
void PrintUsage(FILE *out) {
  std::fprintf(out, "Usage: orlocam VERB [CAM] [options]\n\nVerbs:\n");
  for (const Verb &verb : kVerbs) {
    // The space is added only when there is an argument, so "list" gets no trailing blank.
    std::string head = std::string(verb.name) + (verb.arguments[0] ? " " : "") + verb.arguments;
    // The column of 18 leaves room for the longest head, "whitebalance CAM" with 16 characters. A
    // longer one would not be cut, but would push its summary out of line.
    std::fprintf(out, "  %-18s %s\n", head.c_str(), verb.summary);
  }
  std::fprintf(out,
               "\nCAM is a camera number from 1 on, as orlocam list shows, or serial:N for the camera\n"
               "with serial number N. A value option also takes its value after '=' (--set=NAME=VALUE).\n\n");
  PrintCommonOptions(out);
  std::fprintf(out, "\n");
  PrintParamNames(out);
  PrintFormatNames(out);
  std::fprintf(out, "\n");
  PrintExitCodes(out);
  std::fprintf(out, "orlocam VERB --help describes one verb and its options.\n");
}

// The help of one verb, put together from its table row. Main calls it before CheckVerbArguments,
// so "orlocam grab --help" works without a camera number.
void PrintVerbHelp(const Verb &verb, FILE *out) {
  // The details end with a newline of their own, so the one in the format leaves a blank line
  // after them.
  std::fprintf(out, "Usage: orlocam %s%s%s [options]\n  %s\n\n%s\n", verb.name, verb.arguments[0] ? " " : "",
               verb.arguments, verb.summary, verb.details);
  if (verb.options != 0) {
    std::fprintf(out, "Options:\n");
    for (const OptionHelp &row : kOptionHelp)
      if (verb.options & row.bit) std::fprintf(out, "  %-20s %s\n", row.usage, row.text);
    std::fprintf(out, "\n");
  }
  PrintCommonOptions(out);
  // The parameter names are long and of use only where --set is accepted, so "list --help" goes
  // without them.
  if (verb.options & kOptSet) {
    std::fprintf(out, "\n");
    PrintParamNames(out);
  }
  if (verb.options & kOptFormat) PrintFormatNames(out);
  std::fprintf(out, "\n");
  PrintExitCodes(out);
}

// Checks the parsed command line against the verb's row before any module is loaded. Main depends
// on it: for info it reads positional[0] straight afterwards, which exists only because a missing
// argument has been refused here. The text in error carries no program name, since main puts it in
// front.
bool CheckVerbArguments(const Verb &verb, const Options &options, std::string &error) {
  // A verb takes either one positional argument or none; the table has no way to ask for more.
  size_t wanted = verb.arguments[0] ? 1 : 0;
  if (options.positional.size() < wanted) {
    error = std::string(verb.name) + " needs " + verb.arguments + " (see orlocam " + verb.name + " --help)";
    return false;
  }
  if (options.positional.size() > wanted) {
    // The index equals the number wanted, so it names the first surplus word: for "grab 1 2" that
    // is '2', and for "list 1" it is '1'.
    error = std::string(verb.name) + ": unexpected argument '" + options.positional[wanted] + "'";
    return false;
  }
  // Leaves the bits that were given but are not in the verb's mask. For "list --count 3", given is
  // 1 << 3 and list accepts only bits 10 and 11, so bit 3 remains.
  uint32_t extra = options.given & ~verb.options;
  // Looks for the lowest remaining bit and returns there, which is why extra need not be cleared:
  // if it is not 0, one of the shifts must meet a set bit. With several wrong options, the message
  // names the one with the lowest bit, not the first one typed.
  for (uint32_t bit = 1; extra != 0; bit <<= 1) {
    if (!(extra & bit)) continue;
    error = std::string(verb.name) + " does not take " + OptionSpelling(static_cast<OptionBit>(bit)) +
            " (see orlocam " + verb.name + " --help)";
    return false;
  }
  return true;
}

}  // namespace orlocam
