// capture_setup.cpp: output formats by name, settings for a capture, frame
// buffers and the summary line of a frame.
#include "capture_setup.h"

#include <cstdio>
#include <new>

#include "assist.h"
#include "frame_image.h"
#include "frame_metadata.h"
#include "image_writer.h"
#include "names.h"
#include "settings_file.h"
#include "suggest.h"

namespace orlocam {
using namespace orlo::host;

namespace {

// A --format choice: one of the module's image formats, by its short name.
// The transfer formats (raw and colour-filter raw) are delivered as the camera
// sends them; the others are converted, the 16-bit outputs from 16-bit
// samples, and take the camera format of the sensor's colour.
struct CaptureFormat {
  const char *name;
  uint32_t code;
};

// The rows are generated from ORLO_FORMAT_LIST, the third item of an entry becoming the name and
// the first the code, so an entry added there becomes a --format choice by itself. A new format
// delivered as the camera sends it must also be added to IsTransferFormat, or it is treated as a
// converted one.
constexpr CaptureFormat kCaptureFormats[] = {
#define ORLOCAM_CAPTURE_FORMAT(format, code, text) {text, format},
    ORLO_FORMAT_LIST(ORLOCAM_CAPTURE_FORMAT)
#undef ORLOCAM_CAPTURE_FORMAT
};

constexpr bool IsTransferFormat(uint32_t code) {
  return code == Orlo_FormatRaw8 || code == Orlo_FormatRaw16 || code == Orlo_FormatBayer8 || code == Orlo_FormatBayer16;
}
// Decides which depth the camera is asked for: a 16-bit output converted from 8-bit samples would
// be wide but carry no finer steps.
constexpr bool FromDeepSamples(uint32_t code) { return code == Orlo_FormatMono16 || code == Orlo_FormatRgb48; }

// Only the request is lowered, so a table name has to be lower case to be found. The result points
// into the static table, or is null for an unknown name.
const CaptureFormat *FindCaptureFormat(const std::string &name) {
  const std::string lower = Lower(name);
  for (const CaptureFormat &row : kCaptureFormats)
    if (lower == row.name) return &row;
  return nullptr;
}

std::vector<std::string> CaptureFormatList() {
  std::vector<std::string> names;
  for (const CaptureFormat &row : kCaptureFormats) names.push_back(row.name);
  return names;
}

// The sensor's colour picks the family and the output picks the depth. For example,
// Orlo_FormatMono16 asked of a colour camera gives Orlo_FormatBayer16, and Orlo_FormatRgb24 asked
// of a monochrome one gives Orlo_FormatMono8.
uint32_t TransferFormat(const CaptureFormat &f, bool colour) {
  if (IsTransferFormat(f.code)) return f.code;
  const bool deep = FromDeepSamples(f.code);
  if (colour) return deep ? Orlo_FormatBayer16 : Orlo_FormatBayer8;
  return deep ? Orlo_FormatMono16 : Orlo_FormatMono8;
}

}  // namespace

std::string CaptureFormatNames() {
  std::string text;
  for (const CaptureFormat &row : kCaptureFormats) text += (text.empty() ? "" : ", ") + std::string(row.name);
  return text;
}

// Changes only the blob in the session; the caller sends it. The steps are not undone on failure:
// if convert is refused, the new camera format stays in the blob.
int ApplyCaptureFormat(CameraSession &session, const std::string &name) {
  std::string chosen = !name.empty() ? name : (session.colour ? "rgb24" : "mono8");
  const CaptureFormat *f = FindCaptureFormat(chosen);
  if (f == nullptr) {
    std::fprintf(stderr, "orlocam: unknown --format '%s'%s (one of %s)\n", chosen.c_str(),
                 DidYouMean(chosen, CaptureFormatList()).c_str(), CaptureFormatNames().c_str());
    return kExitUsage;
  }
  Step("choosing the format %s", f->name);
  std::string what = "--format " + chosen + ": ";
  if (int rc = SetParam(session, ParamCameraFormat, TransferFormat(*f, session.colour), what + "camera-format");
      rc != kExitOk)
    return rc;
  const bool convert = !IsTransferFormat(f->code);
  if (int rc = SetParam(session, ParamConvert, convert ? 1 : 0, what + "convert"); rc != kExitOk) return rc;
  // With conversion off, the output format keeps its earlier value, which says nothing about the
  // frames. CheckOutputChannels therefore reads camera-format in that case.
  if (!convert) return kExitOk;
  return SetParam(session, ParamOutputFormat, f->code, what + "output-format");
}

bool ChoosesFormat(const Options &options) {
  if (!options.format.empty() || !options.load.empty()) return true;
  for (const std::string &item : options.sets) {
    // Without an '=', find returns npos and substr yields the whole item, so a malformed --set is
    // simply looked up as a name here and no error is raised.
    const ParamName *p = FindPlainParam(item.substr(0, item.find('=')));
    if (p != nullptr && (p->number == ParamCameraFormat || p->number == ParamConvert || p->number == ParamOutputFormat))
      return true;
  }
  return false;
}

int SaveCaptureSettings(CameraSession &session, const std::string &path, const Options &options) {
  if (ChoosesFormat(options)) return SaveSettingsFile(session, path);
  // SaveSettingsFile writes what the session holds, so the default format is put into the session
  // for the write and taken out again. The restore below must be reached on failure too, which is
  // why rc is carried along instead of returned early.
  const Orlo_Settings kept = session.settings;
  int rc = ApplyCaptureFormat(session, "");
  if (rc == kExitOk) rc = SaveSettingsFile(session, path);
  session.settings = kept;
  return rc;
}

int CheckAssistRegion(const CameraSession &session, const Region &region, bool force) {
  // Four zeros stand for no region and pass without asking the camera. A region such as 10,0,0,0
  // does not match and is refused below for its zero width.
  if (region.width == 0 && region.height == 0 && region.x == 0 && region.y == 0) return kExitOk;
  uint32_t width = 0, height = 0;
  if (!GetInfo(session, InfoMaxWidth, width) || !GetInfo(session, InfoMaxHeight, height)) return kExitFailed;
  // The sums are made in 64 bits because x 4294967295 plus width 2 would wrap to 1 in 32 bits and
  // look inside. The edges are exclusive: x 100 with width 200 ends at 300 and fits a sensor 300
  // wide.
  const uint64_t right = uint64_t(region.x) + region.width, bottom = uint64_t(region.y) + region.height;
  const bool inside = region.width > 0 && region.height > 0 && right <= width && bottom <= height;
  if (inside) return kExitOk;
  const std::string shown = std::to_string(region.x) + "," + std::to_string(region.y) + "," +
                            std::to_string(region.width) + "," + std::to_string(region.height);
  const std::string sensor = std::to_string(width) + "x" + std::to_string(height);
  if (!force) {
    std::fprintf(stderr,
                 "orlocam: --region %s lies outside the sensor of %s (or is empty); refused (--force sends it "
                 "anyway)\n",
                 shown.c_str(), sensor.c_str());
    return kExitUsage;
  }
  std::fprintf(stderr, "orlocam: warning: --region %s lies outside the sensor of %s; sent anyway (--force)\n",
               shown.c_str(), sensor.c_str());
  return kExitOk;
}

int PrepareCapture(CameraSession &session, const Options &options, bool softTrigger) {
  // Has to come before the first SetParam, which reads it to choose between refusing a value and
  // warning.
  session.force = options.force;
  if (options.autoAdjust) {
    // Checked first, so that a refused region ends the run before any setting is read or sent.
    if (int rc = CheckAssistRegion(session, options.region, options.force); rc != kExitOk) return rc;
  }
  if (int rc = ReadSettings(session); rc != kExitOk) return rc;
  if (!options.load.empty()) {
    if (int rc = LoadSettingsFile(session, options.load); rc != kExitOk) return rc;
  }
  // With --load alone the file's format stands; with --load and --format together, --format wins
  // because it is applied later.
  if (options.load.empty() || !options.format.empty()) {
    if (int rc = ApplyCaptureFormat(session, options.format); rc != kExitOk) return rc;
  }
  // Later steps override earlier ones: a --set wins over the file and --format, and the soft
  // trigger below wins over a --set of trigger-mode.
  if (int rc = ApplySets(session, options.sets); rc != kExitOk) return rc;
  if (softTrigger) {
    if (int rc = SetParam(session, ParamTriggerMode, 5, "--trigger soft: trigger-mode=5"); rc != kExitOk) return rc;
  }
  // Sent before AutoAdjust because the module measures with the camera's current settings.
  // AutoAdjust then sends its own result.
  if (int rc = SendSettings(session); rc != kExitOk) return rc;
  return options.autoAdjust ? AutoAdjust(session, options.region) : kExitOk;
}

uint32_t FrameBufferBytes(const CameraSession &session) {
  uint32_t imageBytes = 0, rawBytes = 0, width = 0, height = 0;
  if (!GetInfo(session, InfoImageBytes, imageBytes) || !GetInfo(session, InfoRawImageBytes, rawBytes) ||
      !GetInfo(session, InfoImageWidth, width) || !GetInfo(session, InfoImageHeight, height))
    return 0;
  // The capture writes the converted image (InfoImageBytes) or the raw data
  // (InfoRawImageBytes, which a raw-copy conversion writes in full); the
  // scale-factor capture writes 3 bytes per delivered pixel whatever the format.
  uint64_t bytes = imageBytes > rawBytes ? imageBytes : rawBytes;
  uint32_t captureMode = 0;
  // GetParam takes a non-const blob while the session is const here, so a copy is handed over.
  Orlo_Settings blob = session.settings;
  if (session.api->GetParam(&blob, ParamCaptureMode, &captureMode) == Orlo_Success && captureMode == 2) {
    // Widened before multiplying so that the product cannot wrap. A frame of 2592x1944 needs
    // 15116544 bytes this way, three times its 5038848 pixels, so an 8-bit mono image size alone
    // would be too small.
    uint64_t scaled = uint64_t(width) * height * 3;
    if (scaled > bytes) bytes = scaled;
  }
  // Zero is this function's failure value, so a reported size of zero also gets the message. The
  // upper limit keeps the cast below lossless.
  if (bytes == 0 || bytes > 0x7FFFFFFFull) {
    std::fprintf(stderr, "orlocam: the camera reports an image of %llu bytes; cannot size a frame buffer\n",
                 static_cast<unsigned long long>(bytes));
    return 0;
  }
  return static_cast<uint32_t>(bytes);
}

bool AllocateFrame(FrameBuffer &buffer, uint32_t bytes) {
  // The array is not cleared, so its content means nothing until a capture has written it. The
  // descriptor only borrows the pointer and is valid as long as bytes holds this array.
  buffer.bytes.reset(new (std::nothrow) uint8_t[bytes]);
  if (!buffer.bytes) {
    std::fprintf(stderr, "orlocam: cannot allocate a frame buffer of %u bytes\n", static_cast<unsigned>(bytes));
    return false;
  }
  buffer.frame = Orlo_Frame{};
  buffer.frame.buffer = buffer.bytes.get();
  buffer.frame.bufferSize = bytes;
  return true;
}

std::string FrameSummary(const Orlo_Frame &f, Orlo_Result result) {
  char text[200];
  std::snprintf(text, sizeof text, "%ux%u %s, %u bits, Bayer %s, %u bytes, ", static_cast<unsigned>(f.width),
                static_cast<unsigned>(f.height), FormatName(f.format).c_str(), static_cast<unsigned>(f.bits),
                BayerName(f.bayerPattern), static_cast<unsigned>(f.size));
  // The result name is appended outside the fixed array, so it stays whole even if snprintf cuts
  // the text before it.
  return text + ResultName(result);
}

int PrepareOutput(const std::string &name, const char *option, OutputTarget &target) {
  std::string error;
  if (!ParseOutput(name, target, error)) {
    std::fprintf(stderr, "orlocam: %s: %s\n", option, error.c_str());
    return kExitUsage;
  }
  if (target.kind == FileKind::Tiff && !TiffAvailable()) {
    // Called with an empty image only for the reason it leaves in error, which is printed next.
    WriteTiff(name, Image{}, error);
    std::fprintf(stderr, "orlocam: %s: %s\n", option, error.c_str());
    return kExitUsage;
  }
  if (target.kind == FileKind::Stdout) return kExitOk;
  // Only the name for frame 1 is tried; trouble with a later name of a pattern shows up in
  // SaveFrame.
  const std::string first = FileNameOf(target, 1);
  Step("checking that %s can be written", first.c_str());
  if (!CheckWritable(first, error)) {
    std::fprintf(stderr, "orlocam: %s: %s\n", option, error.c_str());
    return kExitFailed;
  }
  return kExitOk;
}

int CheckOutputChannels(const CameraSession &session, const OutputTarget &target) {
  uint32_t convert = 0, format = 0;
  Orlo_Settings blob = session.settings;
  const ModuleApi &api = *session.api;
  // A parameter that cannot be read lets the output pass, leaving the outcome to the write itself.
  if (api.GetParam(&blob, ParamConvert, &convert) != Orlo_Success) return kExitOk;
  if (api.GetParam(&blob, convert ? ParamOutputFormat : ParamCameraFormat, &format) != Orlo_Success) return kExitOk;
  const uint32_t channels = StoredChannels(format);
  std::string why;
  if (channels == 0 || KindHoldsChannels(target.kind, channels, why)) return kExitOk;
  std::fprintf(stderr, "orlocam: cannot store %s frames in %s: %s\n", FormatName(format).c_str(), target.name.c_str(),
               why.c_str());
  return kExitUsage;
}

// The bytes value is the size the frame reports, whereas the raw entry made by SaveFrame is
// limited to the buffer.
Json FrameJson(const Orlo_Frame &f, Orlo_Result result) {
  return Json{{"width", f.width},
              {"height", f.height},
              {"format", FormatName(f.format)},
              {"bits", f.bits},
              {"bayer", BayerName(f.bayerPattern)},
              {"bytes", f.size},
              {"result", ResultName(result)}};
}

// Looks the model up by serial, so the session must be open already. Without a vendor library or a
// matching serial, the model stays as it was.
void NoteModel(CameraSession &session, const VendorLink *vendor) {
  if (vendor == nullptr) return;
  const auto models = VendorModels(*vendor);
  const auto found = models.find(session.serial);
  if (found != models.end()) session.model = found->second;
}

int SaveFrame(const Orlo_Frame &frame, const OutputTarget &target, uint32_t index, Json *file, CameraSession *session,
              bool *exists) {
  const std::string path = target.kind == FileKind::Stdout ? "standard output" : FileNameOf(target, index);
  std::string error, note;
  Step("writing frame %u to %s", static_cast<unsigned>(index), path.c_str());
  if (target.kind == FileKind::Raw) {
    // Limits the write to the buffer: a frame reporting 6000 bytes in a buffer of 5000 is stored
    // as 5000.
    const uint32_t size = frame.size < frame.bufferSize ? frame.size : frame.bufferSize;
    // A null buffer skips WriteRaw and leaves error empty, which is how the message below tells
    // the two failures apart.
    if (frame.buffer == nullptr || !WriteRaw(path, frame.buffer, size, error, !target.keepExisting, exists)) {
      std::fprintf(stderr, "orlocam: %s\n", error.empty() ? "the frame holds no data" : error.c_str());
      return kExitFailed;
    }
    Say("wrote %s: %u bytes as delivered (%ux%u %s, %u bits)\n", path.c_str(), static_cast<unsigned>(size),
        static_cast<unsigned>(frame.width), static_cast<unsigned>(frame.height), FormatName(frame.format).c_str(),
        static_cast<unsigned>(frame.bits));
    if (file != nullptr) *file = Json{{"path", path}, {"type", "raw"}, {"bytes", size}};
    return kExitOk;
  }
  Image image;
  const bool converted = FrameToImage(frame, image, error);
  if (converted && session != nullptr)
    image.metadata =
        DescribeCapture(ReadCaptureFacts(*session->api, session->handle, &session->settings, session->model,
                                         session->serial, std::string("orlocam ") + kToolVersion));
  // A failed conversion skips the write, so error holds the reason of whichever step failed.
  if (!converted || !WriteImage(path, target.kind, image, error, note, !target.keepExisting, exists)) {
    std::fprintf(stderr, "orlocam: %s\n", error.c_str());
    return kExitFailed;
  }
  const char *channels = image.channels == 1 ? "grey" : image.channels == 3 ? "RGB" : "RGBA";
  Say("wrote %s: %ux%u, %u-bit %s%s, %.2f %% clipped\n", path.c_str(), static_cast<unsigned>(image.width),
      static_cast<unsigned>(image.height), static_cast<unsigned>(image.depth), channels,
      target.kind == FileKind::Stdout ? " PNG" : "", 100.0 * ClippedShare(image));
  if (!note.empty()) Say("note: %s\n", note.c_str());
  // Filled only after a successful write; on failure the caller's document is left untouched.
  if (file != nullptr)
    *file = Json{{"path", path},           {"type", KindName(target.kind)}, {"width", image.width},
                 {"height", image.height}, {"depth", image.depth},          {"channels", image.channels}};
  return kExitOk;
}

}  // namespace orlocam
