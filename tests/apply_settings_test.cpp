// apply_settings_test.cpp: ApplySettings against the simulator's call log:
// the property sequence for colour and monochrome cameras, the frame-format
// path with and without a running stream, the strict and lenient failure
// rules, the copies into and from the current record and the flush.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "acquisition/capture.h"
#include "core/camera_table.h"
#include "core/stream_state.h"
#include "settings/apply.h"
#include "support/sim_fixture.h"

namespace orlo {
namespace {

using test::SimFixture;

// Marks a Call of which only the ordinal is compared. It is the default, so {271} or {277} in an
// expected list is enough for calls other than property writes.
constexpr uint32_t kAnyProperty = 0xFFFFFFFFu;

// One expected vendor call: its ordinal and, for 256, property and value.
struct Call {
  uint32_t ordinal;
  uint32_t property = kAnyProperty;
  float value = 0.0f;
};

// Ordinal 256 is the property write, the one call whose arguments ExpectCalls also compares.
Call Property(uint32_t property, float value) { return {256, property, value}; }

// Renders the log for failure messages, for example "256(20=20.5) 277 " for an exposure write
// followed by the flush.
std::string Describe(const std::vector<vendorcam_sim_call> &log) {
  std::ostringstream text;
  for (const auto &c : log) {
    text << c.ordinal;
    if (c.ordinal == 256) text << "(" << c.arg[1] << "=" << c.value << ")";
    text << " ";
  }
  return text.str();
}

void ExpectCalls(const std::vector<vendorcam_sim_call> &log, const std::vector<Call> &expected) {
  // The lengths must match before the loop indexes both lists. The assertion leaves only this
  // helper, so the calling test goes on after a mismatch.
  ASSERT_EQ(log.size(), expected.size()) << Describe(log);
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(log[i].ordinal, expected[i].ordinal) << "call " << i << ": " << Describe(log);
    if (expected[i].property == kAnyProperty) continue;
    EXPECT_EQ(log[i].arg[1], expected[i].property) << "call " << i << ": " << Describe(log);
    // An exact float comparison on purpose: a property value has to reach the vendor call
    // unaltered.
    EXPECT_EQ(log[i].value, expected[i].value) << "call " << i << " property " << expected[i].property;
    EXPECT_EQ(log[i].arg[2], 0u) << "flags of call " << i;
  }
}

class ApplyTest : public SimFixture {
 protected:
  // Camera 1 of the default simulator is colour, camera 2 monochrome.
  void OpenCamera(uint32_t number) {
    handle_ = Open(number);
    // entry_ points at the live table entry, so tests see what an apply does to the current
    // record, while record_ below is a separate copy that they edit.
    entry_ = FindEntry(handle_);
    ASSERT_NE(entry_, nullptr);
    record_ = entry_->current;
    record_.camera = handle_;
    MarkValues(record_);
    // Drops the calls made by opening the camera, so that a test's log begins with its own steps.
    ClearLog();
  }
  void TearDown() override {
    // Some tests install their own allocator. It is process-wide state, so it is reset here,
    // before the base class tears down.
    SetScratchAllocator(nullptr);
    SimFixture::TearDown();
  }

  // Distinct values for every property field, so the log shows which went where.
  static void MarkValues(SettingsRecord &r) {
    r.exposure = 20.5f;
    r.prop40 = 40.5f;
    r.wbGain41 = 1.41f;
    r.wbGain43 = 1.43f;
    r.wbGain44 = 1.44f;
    r.wbGain42 = 1.42f;
    r.prop71 = 71.5f;
    r.prop72 = 72.5f;
    r.prop73 = 73.5f;
    r.prop74 = 74.5f;
    r.prop5 = 5.5f;
    r.prop1 = 1.5f;
    r.prop0 = 0.5f;
    r.prop2 = 2.5f;
    r.prop3 = 3.5f;
    r.prop66 = 3;
    // The top bit is set to catch a signed conversion: as unsigned it becomes 2147483648.0f, which
    // a float holds exactly, while a signed reading would come out negative.
    r.prop65 = 0x80000000u;
    r.prop64 = 8;
  }

  // The property sequence after property 20, for the record's camera kind.
  std::vector<Call> Sequence(bool colour) const {
    // Builds the expected list from record_ as it is when called. Colour gives 17 writes (1 + 4 +
    // 1 + 3 + 8) and monochrome 10 (1 + 1 + 8); property 20 is left to the tests, because its
    // value and position depend on the path taken.
    const SettingsRecord &r = record_;
    std::vector<Call> calls = {Property(40, r.prop40)};
    if (colour) {
      // The order is part of the expectation and is not numeric: 42 follows 44.
      for (Call c :
           {Property(41, r.wbGain41), Property(43, r.wbGain43), Property(44, r.wbGain44), Property(42, r.wbGain42)}) {
        calls.push_back(c);
      }
    }
    calls.push_back(Property(71, r.prop71));
    if (colour) {
      for (Call c : {Property(72, r.prop72), Property(73, r.prop73), Property(74, r.prop74)}) calls.push_back(c);
    }
    for (Call c : {Property(5, r.prop5), Property(1, r.prop1), Property(0, r.prop0), Property(2, r.prop2),
                   Property(3, r.prop3), Property(66, 3.0f), Property(65, 2147483648.0f), Property(64, 8.0f)}) {
      calls.push_back(c);
    }
    return calls;
  }

  // Takes the first list by value so it can be extended and returned. At the call sites {{277}} is
  // a list of one Call that has only an ordinal.
  static std::vector<Call> Join(std::vector<Call> a, const std::vector<Call> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }

  Orlo_Handle handle_ = 0;
  CameraEntry *entry_ = nullptr;
  SettingsRecord record_{};
};

TEST_F(ApplyTest, AnExposureChangeSendsProperty20ThenTheWholeColourSequenceThenFlushes) {
  OpenCamera(1);
  // With the format unchanged, no 255 or 189 may appear and property 20 gets the record's own
  // exposure straight away.
  record_.formatDirty = 0;
  ASSERT_EQ(ApplySettings(record_, handle_), Orlo_Success);
  const std::vector<vendorcam_sim_call> log = Log();
  ExpectCalls(log, Join(Join({Property(20, 20.5f)}, Sequence(true)), {{277}}));
  EXPECT_EQ(log.back().arg[1], 2u);  // two frames read into the flush buffer
}

TEST_F(ApplyTest, AMonochromeCameraGetsElevenPropertiesWithoutTheColourRows) {
  OpenCamera(2);
  // The precondition of the short sequence: a colourPattern of 0 is what a monochrome camera's
  // record holds.
  ASSERT_EQ(record_.colourPattern, 0.0f);
  ASSERT_EQ(ApplySettings(record_, handle_), Orlo_Success);
  const std::vector<Call> expected = Join(Join({Property(20, 20.5f)}, Sequence(false)), {{277}});
  ExpectCalls(Log(), expected);
  EXPECT_EQ(expected.size(), 12u);  // eleven properties and the flush
}

TEST_F(ApplyTest, TheFormatPathWhileIdleLeavesTheMinimumExposureAndReadsTheFormatBack) {
  OpenCamera(1);
  record_.formatDirty = 1;
  record_.format.binX = 2;
  record_.format.binY = 2;
  ASSERT_EQ(ApplySettings(record_, handle_), Orlo_Success);
  const std::vector<vendorcam_sim_call> log = Log();
  // While idle there is no second write of property 20, so the camera is left at its minimum
  // exposure. ApplyAgainstCurrent relies on exactly this when it calls RestoreExposure afterwards.
  ExpectCalls(log, Join(Join({Property(20, entry_->minimum.exposure), {255}, {189}}, Sequence(true)), {{277}}));
  EXPECT_EQ(log[1].value, 1250000.0f);
  // One word carries both values, binX in the low 16 bits and binModeX in the high ones, so 2 with
  // mode 0 reads as 2.
  EXPECT_EQ(log[1].format[5], 2u | (0u << 16));  // binX 2, binModeX 0 as sent
  // A cleared flag tells ApplyAgainstCurrent that the format path was taken.
  EXPECT_EQ(record_.formatDirty, 0u);
  EXPECT_EQ(entry_->current.format.binX, 2u);  // the camera's read-back
  EXPECT_EQ(entry_->current.format.binY, 2u);
  EXPECT_EQ(ReadStreamState(*entry_), kStreamIdle);
}

TEST_F(ApplyTest, TheFormatPathWhileStreamingStopsAndRestartsAroundTheFormat) {
  OpenCamera(1);
  ASSERT_EQ(SetStreamState(handle_, 1), Orlo_Success);
  // Removes the stream start from the log, so that index 0 below is the stop made by the apply.
  ClearLog();
  record_.formatDirty = 1;
  record_.format.binX = 2;
  record_.format.binY = 2;
  ASSERT_EQ(ApplySettings(record_, handle_), Orlo_Success);
  const std::vector<vendorcam_sim_call> log = Log();
  // The minimum exposure is written between stop and format, and the record's 20.5 only after the
  // restart. Ordinal 271 serves for both stop and start, so the two are told apart by arg[1] at
  // indexes 0 and 4.
  ExpectCalls(log, Join(Join({{271}, Property(20, entry_->minimum.exposure), {255}, {189}, {271}, Property(20, 20.5f)},
                             Sequence(true)),
                        {{277}}));
  EXPECT_EQ(log[0].arg[1], 0u);  // stop
  EXPECT_EQ(log[4].arg[1], 1u);  // start
  EXPECT_EQ(ReadStreamState(*entry_), kStreamVideo);
  EXPECT_EQ(record_.streamingCopy, uint32_t{kStreamVideo});
  EXPECT_EQ(log.back().result, 1u);  // the flush reads from the running stream
}

TEST_F(ApplyTest, TheFormatPathInTheSnapshotStreamStopsAndRestartsTheSnapshotStream) {
  OpenCamera(1);
  // Set before the stream starts, because softTrigger in the current record selects the snapshot
  // stream; without it the same call starts the video stream, as in the test above.
  entry_->current.softTrigger = 1;
  ASSERT_EQ(SetStreamState(handle_, 1), Orlo_Success);
  ASSERT_EQ(ReadStreamState(*entry_), uint32_t{kStreamSnapshot});
  ClearLog();
  // record_ was copied before the current record changed and still holds the old word. An apply
  // copies the record's trigger words into the current record, so both must agree for the stream
  // to restart in the same mode.
  record_.softTrigger = 1;
  record_.formatDirty = 1;
  ApplySettings(record_, handle_);  // the flush's read in the snapshot stream may fail; it is not judged
  const std::vector<vendorcam_sim_call> log = Log();
  // The snapshot stream has its own pair of calls, 173 to stop and 178 to start, in the places
  // where the video stream uses 271.
  ExpectCalls(log, Join(Join({{173}, Property(20, entry_->minimum.exposure), {255}, {189}, {178}, Property(20, 20.5f)},
                             Sequence(true)),
                        {{277}}));
  EXPECT_EQ(ReadStreamState(*entry_), uint32_t{kStreamSnapshot});
  EXPECT_EQ(record_.streamingCopy, uint32_t{kStreamSnapshot});
}

struct FailureCase {
  const char *name;
  uint32_t property;
  uint32_t error;
  Orlo_Result expected;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name instead of
// the raw bytes of the struct.
void PrintTo(const FailureCase &c, std::ostream *os) { *os << c.name; }

class ApplyFailureTest : public ApplyTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ApplyFailureTest, AFailedPropertyFollowsItsRuleAndTheSequenceGoesOn) {
  OpenCamera(1);
  const FailureCase c = GetParam();
  // The failure is tied to one property of ordinal 256, so the other writes of the sequence still
  // succeed.
  vendorcam_sim_fail_property(256, c.property, VENDORCAM_SIM_FAIL_ONCE, 1, c.error);
  EXPECT_EQ(ApplySettings(record_, handle_), c.expected);
  // Every call still made, with the last-error query right after the failure.
  std::vector<Call> expected;
  // Each property occurs once in this sequence, so exactly one 192 is inserted. For property 71
  // the expected log reads 256(71), 192, 256(72) and so on, whether the rule is lenient or strict.
  for (const Call &call : Join(Join({Property(20, 20.5f)}, Sequence(true)), {{277}})) {
    expected.push_back(call);
    if (call.ordinal == 256 && call.property == c.property) expected.push_back({192});
  }
  ExpectCalls(Log(), expected);
}

// Leniency depends on both the property and the error number: 71 passes with error 25 but fails
// with 21, and error 25 on 40, 42, 0 or 20 still fails the apply.
INSTANTIATE_TEST_SUITE_P(Rules, ApplyFailureTest,
                         ::testing::Values(FailureCase{"Lenient71Error25", 71, 25, Orlo_Success},
                                           FailureCase{"Lenient64Error25", 64, 25, Orlo_Success},
                                           FailureCase{"Lenient2Error25", 2, 25, Orlo_Success},
                                           FailureCase{"Lenient71OtherError", 71, 21, Orlo_ErrBadSettings},
                                           FailureCase{"Strict40Error25", 40, 25, Orlo_ErrBadSettings},
                                           FailureCase{"Strict42Error25", 42, 25, Orlo_ErrBadSettings},
                                           FailureCase{"Strict0Error25", 0, 25, Orlo_ErrBadSettings},
                                           FailureCase{"Strict20Error25", 20, 25, Orlo_ErrBadSettings}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ApplyTest, AFailedFormatWriteIsStrictAndTheReadBackStillRuns) {
  OpenCamera(1);
  record_.formatDirty = 1;
  vendorcam_sim_fail(255, VENDORCAM_SIM_FAIL_ONCE, 1, 21);
  EXPECT_EQ(ApplySettings(record_, handle_), Orlo_ErrBadSettings);
  // The error query 192 comes directly after the failed 255, then the read-back 189 and the full
  // sequence follow. As the camera is idle, the exposure stays at the minimum here too.
  ExpectCalls(Log(),
              Join(Join({Property(20, entry_->minimum.exposure), {255}, {192}, {189}}, Sequence(true)), {{277}}));
  // Cleared even though the write failed, since the flag reports that the path was taken and not
  // that it succeeded.
  EXPECT_EQ(record_.formatDirty, 0u);
}

TEST_F(ApplyTest, ARecordOfAnotherCameraIsRefusedWithoutAVendorCall) {
  OpenCamera(1);
  const SettingsRecord currentBefore = entry_->current;
  record_.camera = handle_ + 1;
  EXPECT_EQ(ApplySettings(record_, handle_), Orlo_ErrBadSettings);
  EXPECT_TRUE(Log().empty());
  // Comparing the whole record also covers the trigger words, which an accepted record would have
  // written.
  EXPECT_EQ(std::memcmp(&entry_->current, &currentBefore, sizeof currentBefore), 0);
}

TEST_F(ApplyTest, AHandleOutsideTheTableIsRefusedWithoutAVendorCall) {
  OpenCamera(1);
  // The record names the same handle as the call, so the camera comparison cannot be what refuses
  // it; the failed table lookup gives its own result.
  record_.camera = 0xDEAD;
  EXPECT_EQ(ApplySettings(record_, 0xDEAD), Orlo_ErrInvalidHandle);
  EXPECT_TRUE(Log().empty());
}

TEST_F(ApplyTest, AZeroBinningFactorIsRefusedAndChangesNothing) {
  OpenCamera(1);
  const SettingsRecord currentBefore = entry_->current;
  // Axis 0 clears binX and axis 1 binY, each on a fresh copy. Frame sizes are divided by both
  // factors, so a zero in either one has to be refused.
  for (int axis = 0; axis < 2; ++axis) {
    SettingsRecord r = record_;
    (axis == 0 ? r.format.binX : r.format.binY) = 0;
    r.formatDirty = 1;
    const SettingsRecord before = r;
    EXPECT_EQ(ApplySettings(r, handle_), Orlo_ErrBadSettings);
    // formatDirty must stay 1 here: ApplyAgainstCurrent reads a kept flag as a record refused
    // before anything was sent, and then leaves the exposure alone.
    EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0);
  }
  EXPECT_TRUE(Log().empty());
  EXPECT_EQ(std::memcmp(&entry_->current, &currentBefore, sizeof currentBefore), 0);
}

TEST_F(ApplyTest, TriggerWordsGoToTheCurrentRecordAndTheCameraFieldsComeBackEvenOnFailure) {
  OpenCamera(1);
  ASSERT_EQ(SetStreamState(handle_, 1), Orlo_Success);
  record_.softTrigger = 1;
  record_.freeRun = 0;
  // The values below differ from what the camera reports, so a field that is not copied back shows
  // up: colourPattern goes in as 3 and must return as 8, streamingCopy goes in as 7.
  record_.mode24 = 2;
  record_.colourPattern = 3.0f;
  record_.colourPatternFlags = 0x1234;
  record_.streamingCopy = 7;
  vendorcam_sim_fail_property(256, 40, VENDORCAM_SIM_FAIL_ONCE, 1, 21);
  EXPECT_EQ(ApplySettings(record_, handle_), Orlo_ErrBadSettings);
  EXPECT_EQ(entry_->current.softTrigger, 1u);
  EXPECT_EQ(entry_->current.freeRun, 0u);
  EXPECT_EQ(entry_->current.mode24, 2u);
  EXPECT_EQ(record_.colourPattern, entry_->current.colourPattern);
  EXPECT_EQ(record_.colourPattern, 8.0f);
  EXPECT_EQ(record_.colourPatternFlags, entry_->current.colourPatternFlags);
  // Still the video stream although softTrigger is now 1: without a format change the apply does
  // not restart the stream. AdoptTriggerMode sets formatDirty for that reason.
  EXPECT_EQ(record_.streamingCopy, uint32_t{kStreamVideo});
}

TEST_F(ApplyTest, AFlushBufferThatCannotBeAllocatedSkipsTheReadSilently) {
  OpenCamera(1);
  SetScratchAllocator([](size_t) -> void * { return nullptr; });
  EXPECT_EQ(ApplySettings(record_, handle_), Orlo_Success);
  // Only the flush is missing from the list, and the result stays Orlo_Success, because the flush
  // is not part of what the apply is judged by.
  ExpectCalls(Log(), Join({Property(20, 20.5f)}, Sequence(true)));
}

TEST_F(ApplyTest, TheFlushBufferHoldsTwoFramesOfTheCurrentFormat) {
  OpenCamera(1);
  // Static, because the allocator hooks are plain function pointers and their lambdas cannot
  // capture. The reset on the next line keeps repeated runs within one process independent.
  static size_t requested = 0, released = 0;
  requested = released = 0;
  SetScratchAllocator(
      [](size_t bytes) -> void * {
        requested = bytes;
        return std::malloc(bytes);
      },
      [](void *p) {
        ++released;
        std::free(p);
      });
  entry_->current.format.pixelDepth = 1;
  // Different factors on the two axes, so that exchanging them would change the size.
  entry_->current.format.binX = 3;
  entry_->current.format.binY = 2;
  const FrameFormat &f = entry_->current.format;
  FlushTwoFrames(handle_, entry_->current);
  // Two frames of two-byte samples, each axis divided with truncation before multiplying. A 16 by
  // 6 format would need 2 * 5 * 3 * 2 = 60 bytes.
  EXPECT_EQ(requested, size_t{2} * (f.width / 3) * (f.height / 2) * 2);
  EXPECT_EQ(released, 1u);
}

}  // namespace
}  // namespace orlo
