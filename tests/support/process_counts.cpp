// process_counts.cpp: what a process holds, for tests that check that
// nothing is left behind: descriptors and resident memory from /proc on
// Linux, handles and the working set on Windows.
#include "support/http_client.h"

#if defined(_WIN32)
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>
#else
#include <dirent.h>
#include <unistd.h>

#include <fstream>
#endif

namespace orlo::test {

#if defined(_WIN32)

size_t OpenHandles() {
  DWORD count = 0;
  return GetProcessHandleCount(GetCurrentProcess(), &count) ? count : 0;
}

std::string HandleList() { return ""; }

size_t ResidentKilobytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  return GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters) ? counters.WorkingSetSize / 1024 : 0;
}

#else

size_t OpenHandles() {
  size_t count = 0;
  if (DIR *dir = opendir("/proc/self/fd")) {
    while (readdir(dir) != nullptr) ++count;
    closedir(dir);
  }
  return count;
}

std::string HandleList() {
  std::string text;
  if (DIR *dir = opendir("/proc/self/fd")) {
    while (dirent *e = readdir(dir)) {
      char target[256] = {};
      const std::string link = std::string("/proc/self/fd/") + e->d_name;
      if (readlink(link.c_str(), target, sizeof target - 1) > 0) text += std::string(e->d_name) + "=" + target + " ";
    }
    closedir(dir);
  }
  return text;
}

size_t ResidentKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stoul(line.substr(6));
  return 0;
}

#endif

}  // namespace orlo::test
