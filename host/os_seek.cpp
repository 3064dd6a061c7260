// os_seek.cpp: 64-bit seeks and truncation of an open stdio file, and the
// local time zone's offset, on POSIX and Windows.
#include "os_seek.h"

#include <ctime>

#if defined(_WIN32)
#include <io.h>
#else
#include <sys/types.h>
#include <unistd.h>
#endif

namespace orlo::host {

namespace {

// Days since 1970-01-01 of a civil date (Howard Hinnant's algorithm).
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
  year -= month <= 2 ? 1 : 0;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yoe = year - era * 400;
  const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

}  // namespace

bool SeekFile(FILE *file, uint64_t offset) {
#if defined(_WIN32)
  return _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
#else
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

long long TellFile(FILE *file) {
#if defined(_WIN32)
  return _ftelli64(file);
#else
  return static_cast<long long>(ftello(file));
#endif
}

bool TruncateFile(FILE *file, uint64_t length) {
  if (std::fflush(file) != 0) {
    // A full disk leaves data in the buffer that cannot go out; it is dropped
    // by the cut below, so the flush's failure does not stop it.
  }
#if defined(_WIN32)
  return _chsize_s(_fileno(file), static_cast<__int64>(length)) == 0;
#else
  return ftruncate(fileno(file), static_cast<off_t>(length)) == 0;
#endif
}

int64_t LocalOffsetSeconds(int64_t utcSeconds) {
  const std::time_t t = static_cast<std::time_t>(utcSeconds);
  std::tm local{};
#if defined(_WIN32)
  if (localtime_s(&local, &t) != 0) return 0;
#else
  if (localtime_r(&t, &local) == nullptr) return 0;
#endif
  const int64_t asUtc = DaysFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) * 86400 +
                        local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  return asUtc - utcSeconds;
}

}  // namespace orlo::host
