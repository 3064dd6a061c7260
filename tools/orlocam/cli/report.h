// report.h: where orlocam's words go. The text a verb reports goes to
// standard output, unless standard output carries a JSON document (--json) or
// image data (-o -), when it goes to standard error; -v adds a line on
// standard error for each step the tool takes.
#pragma once

#include <cstdio>

#include <nlohmann/json.hpp>

namespace orlocam {

using Json = nlohmann::ordered_json;

// Text reports to standard error from now on (standard output is for data).
void ReportTextToStderr(bool on);
bool TextGoesToStderr();
// The stream text reports go to.
FILE *TextOut();
// A report line (printf format), to TextOut().
void Say(const char *format, ...) __attribute__((format(printf, 1, 2)));

// -v: every Step line ("orlocam: opening camera 1") on standard error.
void SetVerbose(bool on);
bool Verbose();
void Step(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The one JSON document of a verb, on standard output.
void PrintJson(const Json &document);

}  // namespace orlocam
