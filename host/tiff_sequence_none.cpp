// tiff_sequence_none.cpp: a build without libtiff writes no multi-page TIFF.
#if !defined(ORLO_HOST_TIFF_LIBTIFF)
#include "sequence_writer.h"

namespace orlo::host {

std::unique_ptr<SequenceWriter> MakeTiffSequenceWriter(bool) { return nullptr; }

}  // namespace orlo::host
#endif
