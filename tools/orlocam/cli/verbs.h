// verbs.h: the verb table of orlocam: each verb's runner, the arguments and
// options it takes, and its help text.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "commands.h"

namespace orlocam {
using namespace orlo::host;

struct Verb {
  const char *name;
  int (*run)(const Context &ctx);
  const char *arguments;  // "" or "CAM"
  uint32_t options;       // OptionBit mask of the options it takes
  const char *summary;    // one line for the overview
  const char *details;    // the rest of its --help
};

// The verb of that name, or null.
const Verb *FindVerb(const std::string &name);
// " (did you mean grab?)" for a mistyped verb, "" when none is near.
std::string DidYouMeanVerb(const std::string &name);

// The overview: every verb, the common options, the readable names, the exit codes.
void PrintUsage(FILE *out);
// One verb's --help.
void PrintVerbHelp(const Verb &verb, FILE *out);

// Checks the positional arguments and options against the verb; false with a
// one-line reason.
bool CheckVerbArguments(const Verb &verb, const Options &options, std::string &error);

}  // namespace orlocam
