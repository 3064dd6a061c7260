// debug_capture.cpp: the debugger output hook behind DebugCapture.
#include "support/debug_capture.h"

#include <mutex>

#include "hal/os.h"

namespace orlo::test {
namespace {

// Gathers hooked debugger output in one list shared by the whole process: construction empties it
// and installs the hook, destruction passes a null hook, and the mutex guards every access to the
// list.
std::mutex g_mutex;
std::vector<std::string> g_messages;

void Collect(const char *text) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_messages.emplace_back(text);
}

}  // namespace

DebugCapture::DebugCapture() {
  // The destructor leaves old messages in place, so they are dropped here, before the hook can add
  // new ones.
  Clear();
  os::SetDebugOutputHook(Collect);
}

DebugCapture::~DebugCapture() { os::SetDebugOutputHook(nullptr); }

std::vector<std::string> DebugCapture::Messages() const {
  std::lock_guard<std::mutex> lock(g_mutex);
  // The copy is made under the lock, so later messages do not change the caller's list.
  return g_messages;
}

void DebugCapture::Clear() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_messages.clear();
}

}  // namespace orlo::test
