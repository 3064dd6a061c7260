// os_seek.h: what a sequence writer needs of a file beyond stdio: positions
// past 2 GiB on every target, and cutting a file back to a length (the whole
// frames after a failed write).
#pragma once

#include <cstdint>
#include <cstdio>

namespace orlo::host {

// Moves file's position to offset from its start; false on failure.
bool SeekFile(FILE *file, uint64_t offset);
// file's position from its start, -1 on failure.
long long TellFile(FILE *file);
// Flushes file and cuts (or extends) it to length bytes; false on failure.
bool TruncateFile(FILE *file, uint64_t length);
// Seconds the local time zone was ahead of UTC at utcSeconds.
int64_t LocalOffsetSeconds(int64_t utcSeconds);

}  // namespace orlo::host
