// os_console.cpp: SIGINT and SIGTERM through sigaction on POSIX, the console
// control handler on Windows; standard output in binary mode. With
// os_loader.cpp the only files of orlocam that include system headers.
#include "os_console.h"

#include <atomic>
#include <cstdio>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#else
#include <signal.h>
#endif

namespace orlo::host {

namespace {

// Lock-free, so the handler may store to it on either platform.
std::atomic<int> gSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

void Note(int signal) {
  int none = 0;
  gSignal.compare_exchange_strong(none, signal);
}

#if defined(_WIN32)

// Runs on a thread of its own that the console starts; returning TRUE keeps
// the process alive until the stream has ended (a close gives a few seconds).
BOOL WINAPI OnConsoleControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      Note(2);
      return TRUE;
    case CTRL_CLOSE_EVENT:
      Note(15);
      return TRUE;
    default:
      return FALSE;
  }
}

#else

void OnSignal(int signal) { Note(signal); }

#endif

}  // namespace

#if defined(_WIN32)

void CatchInterrupts() { SetConsoleCtrlHandler(OnConsoleControl, TRUE); }

bool UseUtf8Console() {
  if (GetConsoleWindow() == nullptr && GetConsoleOutputCP() == 0) return true;
  return SetConsoleOutputCP(CP_UTF8) != 0;
}

unsigned ConsoleOutputCodePage() { return GetConsoleOutputCP(); }

std::vector<std::string> Utf8Arguments(int argc, char **argv) {
  std::vector<std::string> words;
  int count = 0;
  LPWSTR *wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr || count != argc) {
    if (wide != nullptr) LocalFree(wide);
    return std::vector<std::string>(argv, argv + argc);
  }
  for (int i = 0; i < count; ++i) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    std::string word(bytes > 0 ? static_cast<size_t>(bytes) : 1, '\0');
    if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, word.data(), bytes, nullptr, nullptr);
    word.resize(word.size() - 1);  // the terminating zero
    words.push_back(word);
  }
  LocalFree(wide);
  return words;
}

void SetStdoutBinary() {
  std::fflush(stdout);
  _setmode(_fileno(stdout), _O_BINARY);
}

#else

void CatchInterrupts() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a blocking call returns early and the loop looks at the flag.
  action.sa_flags = 0;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

void SetStdoutBinary() { std::fflush(stdout); }

bool UseUtf8Console() { return true; }

unsigned ConsoleOutputCodePage() { return 65001; }

std::vector<std::string> Utf8Arguments(int argc, char **argv) { return std::vector<std::string>(argv, argv + argc); }

#endif

int InterruptSignal() { return gSignal.load(); }

const char *InterruptName(int signal) {
  if (signal == 2) return "SIGINT";
  if (signal == 15) return "SIGTERM";
  return "a signal";
}

}  // namespace orlo::host
