// os_misc.cpp: sleeping, the debugger channel, the last error and system
// message texts on Windows.
#include "hal/win32/win32_support.h"

namespace orlo::os {

void SleepMs(uint32_t ms) { Sleep(ms); }

void DebugOutputToSystem(const char *text) { OutputDebugStringA(text); }

uint32_t LastError() { return static_cast<uint32_t>(GetLastError()); }

void SetLastErrorNumber(uint32_t error) { ::SetLastError(error); }

// The text comes from the system message table in the neutral language, with
// no inserts, into a buffer the system allocates; it is kept as the system
// wrote it (including its line end).
std::string SystemMessage(uint32_t error) {
  char *buffer = nullptr;
  const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  const DWORD length = FormatMessageA(flags, nullptr, error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                      reinterpret_cast<LPSTR>(&buffer), 0, nullptr);
  std::string text;
  if (length != 0 && buffer != nullptr) {
    try {
      text.assign(buffer, length);
    } catch (...) {
      LocalFree(buffer);
      throw;
    }
  }
  if (buffer != nullptr) LocalFree(buffer);
  return text;
}

}  // namespace orlo::os
