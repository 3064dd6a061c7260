// os_debug.cpp: the debugger output channel with its test hook, shared by
// both platforms; each platform supplies DebugOutputToSystem.
#include <atomic>

#include "hal/os.h"

namespace orlo::os {
namespace {

std::atomic<DebugOutputHook> g_debugHook{nullptr};

}  // namespace

void DebugOutput(const char *text) {
  if (text == nullptr) return;
  if (DebugOutputHook hook = g_debugHook.load(std::memory_order_acquire)) {
    hook(text);
    return;
  }
  DebugOutputToSystem(text);
}

void SetDebugOutputHook(DebugOutputHook hook) { g_debugHook.store(hook, std::memory_order_release); }

}  // namespace orlo::os
