// debug_capture.h: collects what the module writes to the debugger output
// while a DebugCapture is alive (one at a time), on both targets.
#pragma once

#include <string>
#include <vector>

namespace orlo::test {

class DebugCapture {
 public:
  DebugCapture();
  ~DebugCapture();
  DebugCapture(const DebugCapture &) = delete;
  DebugCapture &operator=(const DebugCapture &) = delete;

  // Each message as written, in order.
  std::vector<std::string> Messages() const;
  void Clear();
};

}  // namespace orlo::test
