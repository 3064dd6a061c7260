// orlocam_options_test.cpp: orlocam's command line: parsing into Options and
// the check of a verb's arguments and options.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "commands.h"
#include "options.h"
#include "verbs.h"

namespace orlocam {
using namespace orlo::host;
namespace {

// Parses the words as argv[1..].
bool Parse(std::initializer_list<const char *> words, Options &options, std::string &error) {
  // Stands in for the program name in argv[0], so the given words start at index 1.
  std::vector<std::string> storage{"orlocam"};
  storage.insert(storage.end(), words.begin(), words.end());
  std::vector<char *> argv;
  // The pointers are taken only once storage is complete: adding a word later could move the
  // strings and leave argv dangling. The strings own the characters, because argv needs writable
  // char pointers and the words are literals.
  for (std::string &word : storage) argv.push_back(word.data());
  return ParseCommandLine(static_cast<int>(argv.size()), argv.data(), options, error);
}

TEST(OrlocamOptions, VerbCameraAndEveryValueOption) {
  Options o;
  std::string error;
  ASSERT_TRUE(Parse({"grab", "2", "--set", "exposure=500", "--format", "rgb48", "-o", "f.png", "--count", "3", "--set",
                     "binning=2", "--trace", "--module", "m.so"},
                    o, error))
      << error;
  EXPECT_EQ(o.verb, "grab");
  EXPECT_EQ(o.positional, std::vector<std::string>{"2"});
  // A repeated --set adds to the list in the order given, where a later value could otherwise
  // replace an earlier one.
  EXPECT_EQ(o.sets, (std::vector<std::string>{"exposure=500", "binning=2"}));
  EXPECT_EQ(o.format, "rgb48");
  EXPECT_EQ(o.output, "f.png");
  EXPECT_EQ(o.count, 3u);
  EXPECT_TRUE(o.trace);
  EXPECT_EQ(o.modulePath, "m.so");
  // Each bit stands for an option that was present, however often. --trace and --module leave no
  // bit, so the check against a verb does not see them.
  EXPECT_EQ(o.given, uint32_t(kOptSet | kOptFormat | kOptOutput | kOptCount));
}

TEST(OrlocamOptions, StreamOptions) {
  Options o;
  std::string error;
  ASSERT_TRUE(
      Parse({"stream", "1", "--frames", "20", "--trigger", "soft", "--interval", "0x10", "--buffers", "2"}, o, error))
      << error;
  EXPECT_EQ(o.frames, 20u);
  EXPECT_TRUE(o.softTrigger);
  // Number options take hexadecimal too: 0x10 is 16.
  EXPECT_EQ(o.intervalMs, 16u);
  EXPECT_EQ(o.buffers, 2u);
  EXPECT_EQ(o.given, uint32_t(kOptFrames | kOptTrigger | kOptInterval | kOptBuffers));
}

TEST(OrlocamOptions, RegionAndAuto) {
  Options o;
  std::string error;
  ASSERT_TRUE(Parse({"grab", "1", "--auto", "--region", "8,16,0x20,48"}, o, error)) << error;
  EXPECT_TRUE(o.autoAdjust);
  // --auto and --region each set their own bit, and neither requires the other to be parsed.
  EXPECT_EQ(o.given, uint32_t{kOptAuto | kOptRegion});
  EXPECT_EQ(o.region.x, 8u);
  EXPECT_EQ(o.region.y, 16u);
  // The four parts are parsed one by one, so decimal and hexadecimal may be mixed: 0x20 is 32.
  EXPECT_EQ(o.region.width, 32u);
  EXPECT_EQ(o.region.height, 48u);
}

TEST(OrlocamOptions, ValuesAfterAnEqualsSignAndTheNewFlags) {
  Options o;
  std::string error;
  // Mixes both spellings of a value, after a blank and after an equals sign. Only the first equals
  // sign separates: --set=exposure=500 leaves exposure=500 as the value.
  ASSERT_TRUE(Parse({"stream", "serial:48501", "--set=exposure=500", "--output=x.png", "--frames", "0", "--duration",
                     "2.5", "--save", "f-%d.png", "--load=s.txt", "--json", "-v", "--module=m.so"},
                    o, error))
      << error;
  EXPECT_EQ(o.positional, std::vector<std::string>{"serial:48501"});
  EXPECT_EQ(o.sets, std::vector<std::string>{"exposure=500"});
  EXPECT_EQ(o.output, "x.png");
  // 0 is a valid number of frames, while --count refuses 0.
  EXPECT_EQ(o.frames, 0u);
  EXPECT_DOUBLE_EQ(o.durationSeconds, 2.5);
  EXPECT_EQ(o.save, "f-%d.png");
  EXPECT_EQ(o.load, "s.txt");
  EXPECT_TRUE(o.json);
  EXPECT_TRUE(o.verbose);
  EXPECT_EQ(o.modulePath, "m.so");
  // -v and --module are absent here although both were given; like --trace they set no bit.
  EXPECT_EQ(o.given, uint32_t(kOptSet | kOptOutput | kOptFrames | kOptDuration | kOptSave | kOptLoad | kOptJson));
  // A fresh object, so the bits and values of the first line cannot mix with those of the second.
  Options watch;
  ASSERT_TRUE(Parse({"list", "--watch"}, watch, error)) << error;
  EXPECT_TRUE(watch.watch);
  EXPECT_EQ(watch.given, uint32_t{kOptWatch});
}

TEST(OrlocamOptions, DefaultsWhenNothingIsGiven) {
  Options o;
  std::string error;
  ASSERT_TRUE(Parse({"list"}, o, error));
  EXPECT_EQ(o.count, 1u);
  EXPECT_FALSE(o.softTrigger);
  EXPECT_EQ(o.intervalMs, 100u);
  EXPECT_EQ(o.buffers, 4u);
  // Defaults set no bit. Otherwise a verb that does not take --count would be refused because of
  // the default 1.
  EXPECT_EQ(o.given, 0u);
  EXPECT_FALSE(o.help || o.version || o.trace);
}

TEST(OrlocamOptions, HelpAndVersionFlags) {
  Options o;
  std::string error;
  ASSERT_TRUE(Parse({"grab", "-h"}, o, error));
  EXPECT_TRUE(o.help);
  Options v;
  ASSERT_TRUE(Parse({"--version"}, v, error));
  EXPECT_TRUE(v.version);
  // A line without a verb parses; whoever uses the options has to deal with the empty verb.
  EXPECT_TRUE(v.verb.empty());
}

struct BadLine {
  std::vector<const char *> words;
  // Only a part of the message, so the wording around it may change without breaking the test.
  const char *errorPart;
};

class OrlocamBadLine : public ::testing::TestWithParam<BadLine> {};

TEST_P(OrlocamBadLine, IsRefusedWithAReason) {
  const BadLine &c = GetParam();
  std::vector<std::string> storage{"orlocam"};
  storage.insert(storage.end(), c.words.begin(), c.words.end());
  std::vector<char *> argv;
  for (std::string &word : storage) argv.push_back(word.data());
  Options o;
  std::string error;
  // The parser itself must refuse the line; no verb is looked up here.
  EXPECT_FALSE(ParseCommandLine(static_cast<int>(argv.size()), argv.data(), o, error));
  EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
}

// The numeric rows sit at the limits: 4294967296 is one more than 32 bits hold, and 0 is refused
// for --count and --duration. A region needs exactly four filled parts, so 1,,3,4 fails like three
// or five numbers. A flag takes no value, which makes --json=1 an unknown option as a whole.
INSTANTIATE_TEST_SUITE_P(
    Cases, OrlocamBadLine,
    ::testing::Values(BadLine{{"grab", "1", "--count"}, "--count needs a value"},
                      BadLine{{"grab", "1", "--count", "0"}, "whole number above 0"},
                      BadLine{{"grab", "1", "--count", "-3"}, "whole number above 0"},
                      BadLine{{"grab", "1", "--count", "4294967296"}, "whole number above 0"},
                      BadLine{{"stream", "1", "--frames", "ten"}, "--frames needs a whole number"},
                      BadLine{{"stream", "1", "--trigger", "hard"}, "only 'soft'"},
                      BadLine{{"grab", "1", "--set", "exposure"}, "NAME=VALUE"},
                      BadLine{{"grab", "1", "--frobnicate"}, "unknown option '--frobnicate'"},
                      BadLine{{"--module"}, "--module needs a path"},
                      BadLine{{"autoexpose", "1", "--region", "1,2,3"}, "--region needs X,Y,W,H"},
                      BadLine{{"autoexpose", "1", "--region", "1,2,3,4,5"}, "--region needs X,Y,W,H"},
                      BadLine{{"autoexpose", "1", "--region", "1,,3,4"}, "--region needs X,Y,W,H"},
                      BadLine{{"stream", "1", "--duration", "0"}, "--duration needs seconds above 0"},
                      BadLine{{"stream", "1", "--duration", "-1"}, "--duration needs seconds above 0"},
                      BadLine{{"stream", "1", "--duration", "2s"}, "--duration needs seconds above 0"},
                      BadLine{{"grab", "1", "--count=0"}, "whole number above 0"},
                      BadLine{{"list", "--json=1"}, "unknown option '--json=1'"}));

TEST(OrlocamVerbs, EveryVerbIsFoundByName) {
  for (const char *name : {"list", "info", "params", "grab", "stream", "autoexpose", "whitebalance", "view"}) {
    const Verb *verb = FindVerb(name);
    ASSERT_NE(verb, nullptr) << name;
    EXPECT_STREQ(verb->name, name);
    // Each table row needs a function, because callers run the verb through this pointer without a
    // further test.
    EXPECT_NE(verb->run, nullptr);
  }
  // An unknown name and an empty one give null, so the result has to be tested before it is used.
  EXPECT_EQ(FindVerb("snap"), nullptr);
  EXPECT_EQ(FindVerb(""), nullptr);
}

struct VerbCase {
  std::vector<const char *> words;
  bool accepted;
  // Looked at only for refused lines; accepted ones leave it empty.
  const char *errorPart;
};

class OrlocamVerbArguments : public ::testing::TestWithParam<VerbCase> {};

TEST_P(OrlocamVerbArguments, AreCheckedAgainstTheVerb) {
  const VerbCase &c = GetParam();
  std::vector<std::string> storage{"orlocam"};
  storage.insert(storage.end(), c.words.begin(), c.words.end());
  std::vector<char *> argv;
  for (std::string &word : storage) argv.push_back(word.data());
  Options o;
  std::string error;
  // Each line must get through the parser, so a refusal below can only come from the check against
  // the verb.
  ASSERT_TRUE(ParseCommandLine(static_cast<int>(argv.size()), argv.data(), o, error)) << error;
  const Verb *verb = FindVerb(o.verb);
  ASSERT_NE(verb, nullptr);
  // The check refuses by returning false and puts the reason into error, which the lines below
  // search.
  EXPECT_EQ(CheckVerbArguments(*verb, o, error), c.accepted) << error;
  if (!c.accepted) {
    EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
  }
}

// The refused rows show the three kinds of refusal: a missing CAM, one argument too many, and an
// option the verb does not take. grab with --frames 3 is a well-formed line, but only stream takes
// that option. --trace is accepted with whitebalance because it sets no bit for the check to find.
INSTANTIATE_TEST_SUITE_P(
    Cases, OrlocamVerbArguments,
    ::testing::Values(VerbCase{{"list"}, true, ""}, VerbCase{{"list", "1"}, false, "unexpected argument '1'"},
                      VerbCase{{"info"}, false, "info needs CAM"}, VerbCase{{"info", "1", "2"}, false, "'2'"},
                      VerbCase{{"list", "--count", "2"}, false, "list does not take --count"},
                      VerbCase{{"info", "1", "--set", "exposure=1"}, false, "info does not take --set"},
                      VerbCase{{"params", "1", "--set", "exposure=1"}, true, ""},
                      VerbCase{{"grab", "1", "--frames", "3"}, false, "grab does not take --frames"},
                      VerbCase{{"grab", "1", "--format", "rgb24", "-o", "x.png", "--count", "2"}, true, ""},
                      VerbCase{{"stream", "1", "-o", "x.png"}, false, "stream does not take -o"},
                      VerbCase{{"stream", "1", "--frames", "5", "--trigger", "soft", "--interval", "5"}, true, ""},
                      VerbCase{{"autoexpose", "1", "--format", "raw8"}, false, "does not take --format"},
                      VerbCase{{"whitebalance", "2", "--trace"}, true, ""},
                      VerbCase{{"whitebalance", "1", "--region", "0,0,8,8"}, true, ""},
                      VerbCase{{"autoexpose", "1", "--auto"}, false, "autoexpose does not take --auto"},
                      VerbCase{{"stream", "1", "--auto", "--region", "0,0,8,8"}, true, ""},
                      VerbCase{{"info", "1", "--region", "0,0,8,8"}, false, "info does not take --region"},
                      VerbCase{{"list", "--watch"}, true, ""},
                      VerbCase{{"info", "1", "--watch"}, false, "info does not take --watch"},
                      VerbCase{{"info", "1", "--json"}, true, ""},
                      VerbCase{{"autoexpose", "1", "--json"}, false, "autoexpose does not take --json"},
                      VerbCase{{"params", "1", "--save", "s.txt", "--load", "t.txt"}, true, ""},
                      VerbCase{{"grab", "1", "--save", "s.txt"}, false, "grab does not take --save"},
                      VerbCase{{"grab", "1", "--duration", "1"}, false, "grab does not take --duration"},
                      VerbCase{{"stream", "1", "--duration", "1", "--save", "f-%d.png", "--json"}, true, ""}));

// A module without an export the verb needs is named and gives exit code 3
// before anything else is called (every pointer of the empty table is null).
TEST(OrlocamVerbs, MissingExportsGiveTheMissingExitCode) {
  ModuleApi empty;
  for (const char *name : {"list", "info", "params", "grab", "stream", "autoexpose", "whitebalance", "view"}) {
    Options o;
    o.verb = name;
    // The other verbs need a camera; without one a run could end over the missing argument instead
    // of the missing export.
    if (std::string(name) != "list") o.positional.push_back("1");
    Context ctx{empty, o};
    // The exports have to be checked before the first call: calling through a null pointer would
    // crash the test instead of returning a code.
    EXPECT_EQ(FindVerb(name)->run(ctx), kExitMissing) << name;
  }
}

}  // namespace
}  // namespace orlocam
