// sequence_writer.h: files that hold a sequence of frames, each with its
// timestamp: SER, a FITS cube or one FITS file per frame, and multi-page
// (OME-)TIFF. The kind follows the file's name; a kind refuses, before any
// frame is taken, frames it cannot hold; every kind is written through one
// interface that a recorder drives from its own thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "orlo.h"

namespace orlo::host {

enum class SequenceKind {
  Ser,        // .ser: every layout, 8 or 16 bits, the timestamps in its trailer
  FitsCube,   // .fits, .fit, .fts: one cube of grey or Bayer frames, timestamps in a table
  FitsFiles,  // the same names with a number field: one FITS file per frame
  OmeTiff,    // .ome.tif, .ome.tiff: pages with OME-XML in the first page's description
  Tiff,       // .tif, .tiff: one page per frame
};

// How the samples of a frame lie, in the terms every sequence file uses.
enum class SampleOrder { Mono, BayerRggb, BayerGrbg, BayerGbrg, BayerBggr, Rgb, Bgr };

struct SequenceFormat {
  uint32_t width = 0;
  uint32_t height = 0;
  SampleOrder order = SampleOrder::Mono;
  uint32_t bytesPerSample = 1;  // 1, or 2 for 16-bit samples, little-endian
  uint32_t bits = 8;            // significant bits per sample, right-aligned
};

// 1 for grey and Bayer, 3 for RGB and BGR.
uint32_t ChannelsOf(SampleOrder order);
// Bytes of one frame.
size_t FrameBytes(const SequenceFormat &format);
// "mono", "Bayer RGGB", "RGB", ... for messages.
const char *SampleOrderName(SampleOrder order);

// The layout of a delivered frame (its format, Bayer arrangement and bits).
// False with a reason for a format no sequence file holds (rgba32, whose
// alpha has no place; an unknown code).
bool FormatOfFrame(const Orlo_Frame &frame, SequenceFormat &format, std::string &error);

// What the file says about the capture, beside each frame's own facts.
struct SequenceFacts {
  std::string observer;
  std::string instrument;  // camera model and serial
  std::string telescope;
  std::string software;  // "orlocam 1.2"
  uint32_t exposureUs = 0;
  double gain = 0.0;  // the camera's gain factor, 0 when it has none
  uint32_t binX = 1;
  uint32_t binY = 1;
  double pixelSizeUm = 0.0;  // 0: not known
  int64_t startUtcNs = 0;    // when the recording started
};

// One frame's facts.
struct FrameInfo {
  uint64_t sequence = 0;     // counted in camera periods from 0
  int64_t utcNs = 0;         // completion (the host's stamp), ns since 1970 UTC
  int64_t startUtcNs = 0;    // start of exposure: an estimate (completion minus exposure)
  uint64_t monotonicNs = 0;  // completion on the monotonic clock
  uint32_t exposureUs = 0;
};

// The kind for a file name; frames is the count asked for (0: not known
// yet). False with a reason for a name that holds no sequence, a number
// field in a name other than FITS, or .tif with --frames 1 (grab writes a
// single image).
bool ParseSequenceName(const std::string &name, uint32_t frames, SequenceKind &kind, std::string &error);
// "SER", "FITS cube", ... for messages.
const char *SequenceKindName(SequenceKind kind);
// Whether this build writes the kind (FITS needs CFITSIO, TIFF libtiff).
bool SequenceKindAvailable(SequenceKind kind);
// Whether a file of the kind holds frames of this layout; why names
// another kind or format when it does not.
bool KindHoldsFormat(SequenceKind kind, const SequenceFormat &format, std::string &why);

// Writes one sequence file. Open, any number of Write, then Close; after a
// failed Write the frames before it stay readable once Close has run.
class SequenceWriter {
 public:
  virtual ~SequenceWriter() = default;
  // Creates path (an existing file is refused) and writes its header.
  virtual bool Open(const std::string &path, const SequenceFormat &format, const SequenceFacts &facts,
                    std::string &error) = 0;
  // Appends one frame of FrameBytes(format) bytes.
  virtual bool Write(const void *samples, const FrameInfo &info, std::string &error) = 0;
  // Completes the file with the frames written so far.
  virtual bool Close(std::string &error) = 0;
  // Bytes in the file (or files) so far; after Close, their size.
  virtual uint64_t bytes() const = 0;
};

// A writer of the kind, null where this build has none.
std::unique_ptr<SequenceWriter> MakeSequenceWriter(SequenceKind kind);

// The writers, each in its own file.
std::unique_ptr<SequenceWriter> MakeSerWriter();
std::unique_ptr<SequenceWriter> MakeFitsWriter(bool cube);
std::unique_ptr<SequenceWriter> MakeTiffSequenceWriter(bool ome);
bool FitsAvailable();

// "2027-01-02T01:40:00.123" from ns since 1970 UTC (milliseconds, no zone).
std::string IsoUtcMs(int64_t utcNs);

}  // namespace orlo::host
