// os_misc.cpp: sleeping, the debugger channel (standard error), the last
// error (errno) and system message texts on POSIX.
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "hal/os.h"
#include "hal/posix/posix_support.h"

namespace orlo::os {

ORLO_CANCELLATION_FRAME void SleepMs(uint32_t ms) {
  timespec remaining{static_cast<time_t>(ms / 1000u), static_cast<long>(ms % 1000u) * 1000000L};
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

void DebugOutputToSystem(const char *text) {
  size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t written = ::write(STDERR_FILENO, text, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text += written;
    left -= static_cast<size_t>(written);
  }
}

uint32_t LastError() { return static_cast<uint32_t>(errno); }

void SetLastErrorNumber(uint32_t error) { errno = static_cast<int>(error); }

namespace {

// strerror_r comes in two forms; each overload picks the text out of one.
[[maybe_unused]] const char *MessageOf(int result, const char *buffer) { return result == 0 ? buffer : ""; }
[[maybe_unused]] const char *MessageOf(const char *result, const char *) { return result; }

}  // namespace

std::string SystemMessage(uint32_t error) {
  char buffer[256] = {};
  return MessageOf(strerror_r(static_cast<int>(error), buffer, sizeof buffer), buffer);
}

}  // namespace orlo::os
