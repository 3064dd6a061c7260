// report.cpp: report text, verbose steps and the JSON document.
#include "report.h"

#include <cstdarg>
#include <string>

namespace orlocam {

namespace {
bool gTextToStderr = false;
bool gVerbose = false;
}  // namespace

void ReportTextToStderr(bool on) { gTextToStderr = on; }
bool TextGoesToStderr() { return gTextToStderr; }
// Decided anew at each call, so text printed before ReportTextToStderr stays where it went.
FILE *TextOut() { return gTextToStderr ? stderr : stdout; }

void Say(const char *format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(TextOut(), format, args);
  va_end(args);
}

void SetVerbose(bool on) { gVerbose = on; }
bool Verbose() { return gVerbose; }

void Step(const char *format, ...) {
  if (!gVerbose) return;
  // Keeps the order of lines right when both streams end in the same terminal or file, since
  // stdout may still hold buffered text.
  std::fflush(stdout);
  std::fputs("orlocam: ", stderr);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

void PrintJson(const Json &document) {
  // Invalid UTF-8 in a string is replaced; the default handler would throw.
  const std::string text = document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace orlocam
