// capture_setup.h: what grab and stream share: the output format chosen by
// name, the settings prepared and sent, and frame buffers sized from the
// camera's information.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "camera_session.h"
#include "options.h"
#include "output_file.h"
#include "report.h"
#include "vendor_link.h"

namespace orlocam {
using namespace orlo::host;

// The names --format takes, for the help text ("raw8, raw16, ...").
std::string CaptureFormatNames();

// Sets convert, output-format and camera-format for the named format (any
// case); an empty name picks rgb24 for a colour camera and mono8 for a
// monochrome one.
int ApplyCaptureFormat(CameraSession &session, const std::string &name);

// True when the command line chooses what a capture delivers itself: --format,
// --load (a settings file holds the format), or a --set of camera-format,
// convert or output-format.
bool ChoosesFormat(const Options &options);

// Writes the settings file of what a capture with these settings delivers:
// unless the command line chose the format (ChoosesFormat), the format a grab
// takes by default is written, not the camera's raw transfer, so that --load
// later gives the picture the person saw. The session's settings stay as
// they are. Prints why and returns an ExitCode.
int SaveCaptureSettings(CameraSession &session, const std::string &path, const Options &options);

// Refuses (exit code 2, after a message) a measurement region that does not
// lie inside the sensor, unless --force, which sends it with a warning.
int CheckAssistRegion(const CameraSession &session, const Region &region, bool force);

// Reads the settings, applies --load, --format (the default format only
// without --load), then every --set, and, when softTrigger, trigger-mode 5;
// sends the result to the camera. With --auto, auto-exposure and white
// balance follow, and their result is sent too.
int PrepareCapture(CameraSession &session, const Options &options, bool softTrigger);

// Checks an output name before the camera is touched: a file type orlocam
// writes in this build, a pattern it can fill, and (for its first file) a
// place that can be written. option names the option in messages. Prints
// why and returns an ExitCode: 2 for a name orlocam cannot write, 1 for a
// place that cannot be written.
int PrepareOutput(const std::string &name, const char *option, OutputTarget &target);

// Refuses, before the first frame, an output whose file type cannot hold the
// frames of the format the settings deliver (a colour frame into a .pgm).
int CheckOutputChannels(const CameraSession &session, const OutputTarget &target);

// A caller-owned frame buffer with its descriptor.
struct FrameBuffer {
  std::unique_ptr<uint8_t[]> bytes;
  Orlo_Frame frame{};
};

// The bytes a frame buffer needs for the settings last sent: the most that the
// capture writes (converted image, raw data, or the scale-factor capture's 3
// bytes per pixel). 0 (after a message) when the information cannot be read
// or is out of range.
uint32_t FrameBufferBytes(const CameraSession &session);
// Allocates buffer bytes without throwing; false after a message.
bool AllocateFrame(FrameBuffer &buffer, uint32_t bytes);

// "2592x1944 rgb24, 8 bits, Bayer RGGB, 15116544 bytes, Orlo_Success (0)".
std::string FrameSummary(const Orlo_Frame &frame, Orlo_Result result);

// Stores a frame as the target's file for frame index (from 1); prints what
// it wrote, and fills file (path, type, size, depth, channels) when not null.
// With a session, the file keeps the capture's facts beside the pixels
// (frame_metadata.h) where its type can. *exists (when given) tells a failure
// of a target that keeps existing files.
int SaveFrame(const Orlo_Frame &frame, const OutputTarget &target, uint32_t index, Json *file = nullptr,
              CameraSession *session = nullptr, bool *exists = nullptr);

// Notes the camera's model in the session, where the vendor library tells it.
void NoteModel(CameraSession &session, const VendorLink *vendor);

// The frame's fields for a JSON document.
Json FrameJson(const Orlo_Frame &frame, Orlo_Result result);

}  // namespace orlocam
