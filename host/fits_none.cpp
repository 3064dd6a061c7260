// fits_none.cpp: a build without CFITSIO (win32: Debian has none for MinGW)
// writes no FITS; record refuses the name before the camera is touched.
#if !defined(ORLO_HOST_FITS_CFITSIO)
#include "sequence_writer.h"

namespace orlo::host {

bool FitsAvailable() { return false; }

std::unique_ptr<SequenceWriter> MakeFitsWriter(bool) { return nullptr; }

}  // namespace orlo::host
#endif
