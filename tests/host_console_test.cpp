// host_console_test.cpp: the console takes UTF-8 text once a host asks for it
// (Windows consoles start in an 8-bit code page; POSIX terminals take bytes).
#include <gtest/gtest.h>

#include "os_console.h"

namespace orlo::host {
namespace {

TEST(HostConsole, ShowsUtf8OnceAsked) {
  ASSERT_TRUE(UseUtf8Console());
  // Without a console there is no code page to set.
  if (ConsoleOutputCodePage() != 0) {
    EXPECT_EQ(ConsoleOutputCodePage(), 65001u);
  }
}

}  // namespace
}  // namespace orlo::host
