// os_console.h: orlocam's second seam with the operating system: the
// interrupt a person gives at the console (Ctrl-C) and standard output as a
// byte stream for image data.
#pragma once

#include <string>
#include <vector>

namespace orlo::host {

// From now on an interrupt (SIGINT or SIGTERM on POSIX; on Windows the
// console's Ctrl-C, Ctrl-Break or close) is noted instead of ending the
// process, so that a stream can end cleanly and report. Idempotent.
void CatchInterrupts();

// The first interrupt since CatchInterrupts as its POSIX signal number (2 for
// SIGINT and Ctrl-C, 15 for SIGTERM and the console's close), 0 for none.
// Safe to poll from any thread.
int InterruptSignal();

// "SIGINT", "SIGTERM" or "signal N", for messages.
const char *InterruptName(int signal);

// Makes the console show UTF-8 text ("µs", "×") on Windows, whose consoles
// start in an 8-bit code page; nothing to do on POSIX. False when a console is
// attached and refuses.
bool UseUtf8Console();

// The console's output code page on Windows (65001 is UTF-8), 0 without a
// console; 65001 on POSIX, whose terminals take the bytes as they come.
unsigned ConsoleOutputCodePage();

// The command line's words in UTF-8. Windows hands main() its words in the
// 8-bit code page ("µs" as one byte); they are read again from the wide
// command line. On POSIX the words as they are.
std::vector<std::string> Utf8Arguments(int argc, char **argv);

// Standard output written byte for byte (no newline translation on Windows),
// before image data goes to it.
void SetStdoutBinary();

}  // namespace orlo::host
