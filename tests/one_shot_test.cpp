// one_shot_test.cpp: Orlo_AutoExpose and Orlo_WhiteBalance: the measurement
// region (a table, the wrap-around cases included), the vendor calls of the
// stream bracket, the checks in their order, the read-backs and the tagged
// write-back, failures that change nothing, the outer lock that holds off a
// queueing call, and the simulated camera reaching its goals.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "core/settings_record.h"
#include "imaging/measure_region.h"
#include "queue_fixture.h"
#include "support/tagged_blob.h"

namespace orlo::test {
namespace {

// ---------------------------------------------------------------------------
// The region rule.

struct RegionCase {
  const char *name;
  // The region of interest that goes into the record; asked holds the caller's arguments. Each
  // rectangle is x, y, width, height.
  MeasureRect roi;
  MeasureRect asked;
  MeasureRect expected;
};

// GoogleTest finds this overload through the argument's namespace and prints the name instead of
// the raw bytes of the case.
void PrintTo(const RegionCase &c, std::ostream *out) { *out << c.name; }

class MeasureRegionTest : public ::testing::TestWithParam<RegionCase> {};

TEST_P(MeasureRegionTest, GivesTheRegionSentToTheCamera) {
  const RegionCase &c = GetParam();
  // Everything but the region of interest stays zero, so the rule is tested without a camera or an
  // open handle.
  SettingsRecord record{};
  record.format.offsetX = c.roi.x;
  record.format.offsetY = c.roi.y;
  record.format.width = c.roi.width;
  record.format.height = c.roi.height;
  // A start near the top of the range makes a plain sum wrap: 0xFFFFFFF8 + 64 is 56 in 32 bits,
  // which looks as if it ended well before the right edge at 640. The expected answer is still the
  // last 8 columns, from 632.
  const MeasureRect got = MeasureRegion(record, c.asked);
  EXPECT_EQ(got.x, c.expected.x);
  EXPECT_EQ(got.y, c.expected.y);
  EXPECT_EQ(got.width, c.expected.width);
  EXPECT_EQ(got.height, c.expected.height);
}

constexpr MeasureRect kVga{0, 0, 640, 480};

// Two rows traced: 13, 21, 100, 50 becomes 8, 16, 96, 48, each number going down to a multiple of
// 8. A start of 632 with a width of 64 would end at 696, so 8 columns remain up to 640. A side
// that would come out as 0 becomes 8 and its start moves back by 8, as from 16 to 8, but not past
// the edge of the region of interest: a start of 3 ends at 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, MeasureRegionTest,
    ::testing::Values(
        RegionCase{"AllZeroTakesTheRegionOfInterest", {16, 8, 640, 480}, {0, 0, 0, 0}, {16, 8, 640, 480}},
        RegionCase{"RoundedDownToMultiplesOf8", kVga, {13, 21, 100, 50}, {8, 16, 96, 48}},
        RegionCase{"ClippedAtTheRightEdge", kVga, {632, 0, 64, 64}, {632, 0, 8, 64}},
        RegionCase{"AtTheRightEdgeMovesBackBy8", kVga, {640, 0, 64, 64}, {632, 0, 8, 64}},
        RegionCase{"WiderThanTheRegionOfInterest", kVga, {0, 0, 2000, 2000}, {0, 0, 640, 480}},
        RegionCase{"NarrowAwayFromTheEdgeMovesBackBy8", kVga, {16, 16, 4, 4}, {8, 8, 8, 8}},
        // Where the rule would wrap around, the region stays inside.
        RegionCase{"StartPastTheRightEdge", kVga, {1000, 0, 64, 64}, {632, 0, 8, 64}},
        RegionCase{"StartPastTheBottomEdge", kVga, {0, 900, 64, 64}, {0, 472, 64, 8}},
        RegionCase{"StartNearTheTopOfTheAddressRange", kVga, {0xFFFFFFF8u, 0, 64, 64}, {632, 0, 8, 64}},
        RegionCase{"NarrowAtTheLeftEdge", kVga, {3, 0, 4, 64}, {0, 0, 8, 64}},
        RegionCase{"NarrowAtTheTopEdge", kVga, {0, 2, 64, 7}, {0, 0, 64, 8}},
        RegionCase{"NarrowBeforeAnOffsetRegionOfInterest", {16, 8, 640, 480}, {0, 0, 4, 4}, {16, 8, 8, 8}},
        RegionCase{"PastTheEdgeOfARegionNarrowerThan8", {100, 0, 4, 480}, {1000, 0, 64, 64}, {100, 0, 4, 64}}),
    [](const ::testing::TestParamInfo<RegionCase> &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The two exports.

enum class Kind { AutoExpose, WhiteBalance };

// Both exports take the same arguments, so one test body can drive either of them.
Orlo_Result RunKind(Kind kind, Orlo_Settings *blob, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
  return kind == Kind::AutoExpose ? Orlo_AutoExpose(blob, x, y, w, h) : Orlo_WhiteBalance(blob, x, y, w, h);
}

void PrintTo(Kind kind, std::ostream *out) { *out << (kind == Kind::AutoExpose ? "AutoExpose" : "WhiteBalance"); }

// The text becomes part of the test's name, so it has to stay unique and free of spaces and
// punctuation.
std::string KindName(const ::testing::TestParamInfo<Kind> &info) {
  return info.param == Kind::AutoExpose ? "AutoExpose" : "WhiteBalance";
}

// The number under which the simulator logs the measuring call; tests also use it to make that
// call fail or to delay it.
uint32_t OneShotOrdinal(Kind kind) { return kind == Kind::AutoExpose ? 207 : 210; }

// The properties read back, in order.
std::vector<uint32_t> ReadBackProperties(Kind kind) {
  // The order counts: the bracket test compares it with the logged reads one by one. White balance
  // reads 42 last, after 43 and 44.
  return kind == Kind::AutoExpose ? std::vector<uint32_t>{20} : std::vector<uint32_t>{41, 43, 44, 42};
}

// The small colour camera open and idle, free running; blob_ holds its
// current record.
class OneShotTest : public SimFixture {
 protected:
  void SetUp() override {
    SimFixture::SetUp();
    Attach(kSmallColourAndMono);
    camera_ = Open(1);
    ASSERT_NE(camera_, 0u);
    ASSERT_EQ(Orlo_ReadSettingsFromCam(camera_, &blob_), Orlo_Success);
    // Drops the calls made by attaching, opening and reading, so log[0] is the first call of the
    // export under test.
    ClearLog();
  }
  void TearDown() override {
    // A test that ends early on a failed ASSERT may leave captures blocked or a delay set. Both
    // are lifted before the wait, because a worker stuck in a capture would keep the live count
    // above 0.
    vendorcam_sim_block_captures(0);
    vendorcam_sim_set_delay(0, 0);
    EXPECT_TRUE(Eventually([] { return LiveWorkerCount() == 0; }));
    SimFixture::TearDown();
  }

  // The module's own entry, not a copy: tests change its current record directly. The camera must
  // be open, as the pointer is followed unchecked.
  CameraEntry &Entry() { return *FindEntry(camera_); }
  // Views blob_ in place as a plain record, so writes through it are what the export sees. A
  // tagged blob keeps its record in a separate body and cannot be viewed this way.
  SettingsRecord &Record() { return *reinterpret_cast<SettingsRecord *>(&blob_); }
  float CameraProperty(uint32_t property) {
    float value = -1.0f;
    EXPECT_EQ(vendorcam_sim_get_property(camera_, property, &value), 0);
    return value;
  }
  // Values the camera cannot have settled on, so a read-back shows.
  void MarkFields() {
    // Marks the caller's record and the module's current one alike, so a test can tell which of
    // the two was written.
    for (SettingsRecord *r : {&Record(), &Entry().current}) {
      r->exposure = r->wbGain41 = r->wbGain43 = r->wbGain44 = r->wbGain42 = 0.125f;
      r->request.reqExposure = r->request.reqGain41 = r->request.reqGain43 = r->request.reqGain44 =
          r->request.reqGain42 = 0.125f;
    }
  }

  Orlo_Handle camera_ = 0;
  Orlo_Settings blob_{};
};

// WithParamInterface adds only the parameter; TestWithParam would bring in a second
// ::testing::Test base next to the one from OneShotTest.
class OneShotKindTest : public OneShotTest, public ::testing::WithParamInterface<Kind> {
 protected:
  // The default of four zeros asks for the whole region of interest.
  Orlo_Result Run(uint32_t x = 0, uint32_t y = 0, uint32_t w = 0, uint32_t h = 0) {
    return RunKind(GetParam(), &blob_, x, y, w, h);
  }
  // Compares whole records byte by byte, so a write to a field that no test names is noticed too.
  void ExpectNothingChanged(const SettingsRecord &blobBefore, const SettingsRecord &currentBefore) {
    EXPECT_EQ(std::memcmp(&Record(), &blobBefore, sizeof blobBefore), 0) << "the caller's record changed";
    EXPECT_EQ(std::memcmp(&Entry().current, &currentBefore, sizeof currentBefore), 0) << "the current record changed";
  }
};

// The region of interest as it stands, the one-shot run between the start and
// the stop of the video stream, then the read-backs: exactly these calls.
TEST_P(OneShotKindTest, MeasuresTheRegionOfInterestInsideTheStreamBracket) {
  // The offsets differ, so x and y passed in the wrong order would show. All four values are
  // multiples of 8 and pass the region rule unchanged.
  Record().format.offsetX = 16;
  Record().format.offsetY = 8;
  Record().format.width = 16;
  Record().format.height = 16;
  ASSERT_EQ(Run(), Orlo_Success);
  const std::vector<vendorcam_sim_call> log = Log();
  std::vector<uint32_t> expected = {271, OneShotOrdinal(GetParam()), 271};
  // One read per property follows the bracket, which makes 4 calls for auto exposure and 7 for
  // white balance.
  for (size_t i = 0; i < ReadBackProperties(GetParam()).size(); ++i) expected.push_back(194);
  // Has to be an ASSERT: the lines below index the log by position and need its length to be
  // right.
  ASSERT_EQ(OrdinalsOf(log), expected);
  // The same vendor call starts and stops the video stream; its second argument is 1 for the start
  // and 0 for the stop.
  EXPECT_EQ(log[0].arg[1], 1u);
  EXPECT_EQ(log[2].arg[1], 0u);
  const vendorcam_sim_call &run = log[1];
  EXPECT_EQ(run.arg[0], camera_);
  // Skips the camera handle in arg[0]. Auto exposure has one more argument, 175, in front of the
  // region.
  const std::vector<uint64_t> region(run.arg + 1, run.arg + run.argCount);
  if (GetParam() == Kind::AutoExpose) {
    EXPECT_EQ(region, (std::vector<uint64_t>{175, 16, 8, 16, 16}));
  } else {
    EXPECT_EQ(region, (std::vector<uint64_t>{16, 8, 16, 16}));
  }
  const std::vector<uint32_t> properties = ReadBackProperties(GetParam());
  for (size_t i = 0; i < properties.size(); ++i) EXPECT_EQ(log[3 + i].arg[1], properties[i]);
  // The stream must be over on both sides, in the camera and in the module's own state.
  EXPECT_EQ(vendorcam_sim_stream_state(camera_), 0u);
  EXPECT_EQ(ReadStreamState(Entry()), kStreamIdle);
}

TEST_P(OneShotKindTest, AnAskedRegionIsSentAsTheRuleGivesIt) {
  ASSERT_EQ(Run(13, 5, 100, 100), Orlo_Success);
  const std::vector<vendorcam_sim_call> log = Log();
  ASSERT_GE(log.size(), 2u);
  // Auto exposure's region starts one argument later, behind the 175. The asked 13 and 5 go down
  // to 8 and 0, and the size of 100 by 100 shrinks to the 24 by 24 that is left inside the region
  // of interest.
  const uint64_t *region = log[1].arg + (GetParam() == Kind::AutoExpose ? 2 : 1);
  EXPECT_EQ(std::vector<uint64_t>(region, region + 4), (std::vector<uint64_t>{8, 0, 24, 24}));
}

// A software-trigger camera measures on its snapshot stream.
TEST_P(OneShotKindTest, ASoftwareTriggerCameraMeasuresOnItsSnapshotStream) {
  // Only the module's current record is switched; blob_ still says free running. The stream is
  // therefore chosen from the current record, not from the caller's.
  Entry().current.freeRun = 0;
  Entry().current.softTrigger = 1;
  ASSERT_EQ(Run(), Orlo_Success);
  const std::vector<uint32_t> ordinals = Ordinals();
  ASSERT_GE(ordinals.size(), 3u);
  // 178 starts the snapshot stream and 173 stops it. Only the first three calls are compared,
  // since the read-backs follow them.
  EXPECT_EQ(std::vector<uint32_t>(ordinals.begin(), ordinals.begin() + 3),
            (std::vector<uint32_t>{178, OneShotOrdinal(GetParam()), 173}));
}

TEST_P(OneShotKindTest, WritesWhatTheCameraSettledOnIntoTheRecordItsRequestAndTheCurrentRecord) {
  MarkFields();
  // Copied after the marking, so the request fields compared below hold the mark.
  const SettingsRecord currentBefore = Entry().current;
  ASSERT_EQ(Run(), Orlo_Success);
  const SettingsRecord &r = Record();
  const SettingsRecord &current = Entry().current;
  if (GetParam() == Kind::AutoExpose) {
    const float exposure = CameraProperty(20);
    // Without this check a missing write-back could pass, if the camera happened to settle on the
    // mark itself.
    EXPECT_NE(exposure, 0.125f);
    EXPECT_EQ(r.exposure, exposure);
    EXPECT_EQ(r.request.reqExposure, exposure);
    EXPECT_EQ(current.exposure, exposure);
    EXPECT_EQ(r.wbGain41, 0.125f) << "white balance is not read";
  } else {
    // Pointers to members tie each property to its field in the record and in the request, so one
    // loop covers the four gains.
    const struct {
      uint32_t property;
      float SettingsRecord::*field;
      float CaptureRequest::*request;
    } rows[] = {{41, &SettingsRecord::wbGain41, &CaptureRequest::reqGain41},
                {43, &SettingsRecord::wbGain43, &CaptureRequest::reqGain43},
                {44, &SettingsRecord::wbGain44, &CaptureRequest::reqGain44},
                {42, &SettingsRecord::wbGain42, &CaptureRequest::reqGain42}};
    for (const auto &row : rows) {
      const float gain = CameraProperty(row.property);
      EXPECT_EQ(r.*row.field, gain) << row.property;
      EXPECT_EQ(r.request.*row.request, gain) << row.property;
      EXPECT_EQ(current.*row.field, gain) << row.property;
      // The caller's record takes each gain twice, in the field and in its request. The current
      // record takes it only in the field, and its request must not move.
      EXPECT_EQ(current.request.*row.request, currentBefore.request.*row.request) << "current's request is kept";
    }
    EXPECT_EQ(r.exposure, 0.125f) << "the exposure is not read";
  }
}

TEST_P(OneShotKindTest, TheTaggedFormReceivesTheResultInItsBody) {
  MarkFields();
  unsigned char body[kSettingsBodySize];
  Orlo_Settings tagged;
  // The record is placed in body and the blob refers to it, so body has to stay alive through the
  // call. RunKind is used directly because Run passes blob_.
  MakeTaggedBlob(tagged, body, Record());
  ASSERT_EQ(RunKind(GetParam(), &tagged, 0, 0, 0, 0), Orlo_Success);
  const SettingsRecord got = RecordOfBody(body);
  if (GetParam() == Kind::AutoExpose) {
    EXPECT_EQ(got.exposure, CameraProperty(20));
    EXPECT_EQ(got.request.reqExposure, CameraProperty(20));
  } else {
    EXPECT_EQ(got.wbGain42, CameraProperty(42));
    EXPECT_EQ(got.request.reqGain41, CameraProperty(41));
  }
}

// A failed one-shot run is reported as a measurement that failed and changes
// nothing: no read-back, no last-error query, and a tagged body keeps what it
// held.
TEST_P(OneShotKindTest, AFailedRunIsReportedAndChangesNothing) {
  MarkFields();
  unsigned char body[kSettingsBodySize];
  Orlo_Settings tagged;
  MakeTaggedBlob(tagged, body, Record());
  unsigned char bodyBefore[kSettingsBodySize];
  std::memcpy(bodyBefore, body, sizeof body);
  const SettingsRecord currentBefore = Entry().current;
  vendorcam_sim_fail(OneShotOrdinal(GetParam()), VENDORCAM_SIM_FAIL_ALWAYS, 1, 22);
  EXPECT_EQ(RunKind(GetParam(), &tagged, 0, 0, 0, 0), Orlo_ErrFrameFailed);
  // The stop still follows the failed run. After it comes no 194, which would be a read-back, and
  // no 192, which would be a last-error query.
  EXPECT_EQ(Ordinals(), (std::vector<uint32_t>{271, OneShotOrdinal(GetParam()), 271}));
  EXPECT_EQ(std::memcmp(body, bodyBefore, sizeof body), 0);
  EXPECT_EQ(std::memcmp(&Entry().current, &currentBefore, sizeof currentBefore), 0);
  EXPECT_EQ(vendorcam_sim_stream_state(camera_), 0u) << "the stream is stopped after a failed run too";
}

// Reads that fail leave their values alone everywhere and are reported; the
// others still run and their values are kept.
TEST_P(OneShotKindTest, AFailedReadBackIsReportedAndLeavesOnlyThatValue) {
  MarkFields();
  // 43 is the second of the four reads, so 41 before it and 44 and 42 after it show that the
  // sequence goes on past a failure.
  const uint32_t failing = GetParam() == Kind::AutoExpose ? 20 : 43;
  vendorcam_sim_fail_property(194, failing, VENDORCAM_SIM_FAIL_ALWAYS, 1, 25);
  ASSERT_EQ(Run(), Orlo_ErrFrameFailed);
  const std::vector<uint32_t> ordinals = Ordinals();
  EXPECT_EQ(std::count(ordinals.begin(), ordinals.end(), 192u), 0) << "no last-error query";
  const SettingsRecord &r = Record();
  const SettingsRecord &current = Entry().current;
  if (GetParam() == Kind::AutoExpose) {
    EXPECT_EQ(r.exposure, 0.125f);
    EXPECT_EQ(r.request.reqExposure, 0.125f);
    EXPECT_EQ(current.exposure, 0.125f);
  } else {
    EXPECT_EQ(r.wbGain43, 0.125f);
    EXPECT_EQ(r.request.reqGain43, 0.125f);
    EXPECT_EQ(current.wbGain43, 0.125f);
    // The three gains that were read are each looked up in a different place: the record, its
    // request and the current record.
    EXPECT_EQ(r.wbGain41, CameraProperty(41));
    EXPECT_EQ(r.request.reqGain44, CameraProperty(44));
    EXPECT_EQ(current.wbGain42, CameraProperty(42));
  }
}

TEST_P(OneShotKindTest, AStreamThatCannotStartIsReportedAndNothingIsMeasured) {
  MarkFields();
  const SettingsRecord blobBefore = Record(), currentBefore = Entry().current;
  // Fails a single call, and the first 271 is the start of the stream.
  vendorcam_sim_fail(271, VENDORCAM_SIM_FAIL_ONCE, 1, 22);
  EXPECT_EQ(Run(), Orlo_ErrStreamFailed);
  // Unlike a failed measurement, a failed start is followed by the last-error query 192. No stop
  // is sent, since no stream came up.
  EXPECT_EQ(Ordinals(), (std::vector<uint32_t>{271, 192}));
  ExpectNothingChanged(blobBefore, currentBefore);
}

// The checks in their order; each refusal touches neither the camera nor a record.
struct CheckCase {
  const char *name;
  // A plain function pointer: the cases are lambdas without captures, so everything they alter has
  // to come in as an argument.
  void (*prepare)(Orlo_Settings &blob, CameraEntry &entry, Orlo_Handle camera);
  Orlo_Result expected;
};

void PrintTo(const CheckCase &c, std::ostream *out) { *out << c.name; }

// The same view as OneShotTest::Record, as a free function because the prepare functions are not
// members.
SettingsRecord &RecordIn(Orlo_Settings &blob) { return *reinterpret_cast<SettingsRecord *>(&blob); }

// A case normally spoils one condition. SizeBeforeCamera spoils two, the size and the handle, and
// Orlo_ErrBadSettings as the answer shows that the size is checked first. Adding 1000 to the
// handle gives one that is not in the camera table.
const CheckCase kCheckCases[] = {
    {"SizeBelowARecord", [](Orlo_Settings &b, CameraEntry &, Orlo_Handle) { RecordIn(b).size = 251; },
     Orlo_ErrBadSettings},
    {"SizeBeforeCamera",
     [](Orlo_Settings &b, CameraEntry &, Orlo_Handle c) {
       RecordIn(b).size = 0;
       RecordIn(b).camera = c + 1000;
     },
     Orlo_ErrBadSettings},
    {"CameraNotInTheTable", [](Orlo_Settings &b, CameraEntry &, Orlo_Handle c) { RecordIn(b).camera = c + 1000; },
     Orlo_ErrInvalidState},
    {"CameraZero", [](Orlo_Settings &b, CameraEntry &, Orlo_Handle) { RecordIn(b).camera = 0; }, Orlo_ErrInvalidState},
    {"RecordSaysVideoStream", [](Orlo_Settings &b, CameraEntry &, Orlo_Handle) { RecordIn(b).streamingCopy = 1; },
     Orlo_ErrInvalidState},
    {"RecordSaysSnapshotStream", [](Orlo_Settings &b, CameraEntry &, Orlo_Handle) { RecordIn(b).streamingCopy = 2; },
     Orlo_ErrInvalidState},
    // A record read before the host started the stream: the host's stream
    // is not stopped under it.
    {"CameraStreamsThoughTheRecordSaysIdle",
     [](Orlo_Settings &, CameraEntry &, Orlo_Handle c) { ASSERT_EQ(SetStreamState(c, 1), Orlo_Success); },
     Orlo_ErrInvalidState},
};

class OneShotCheckTest : public OneShotTest, public ::testing::WithParamInterface<std::tuple<Kind, CheckCase>> {};

TEST_P(OneShotCheckTest, RefusesWithoutTouchingCameraOrRecords) {
  const auto &[kind, c] = GetParam();
  c.prepare(blob_, Entry(), camera_);
  // Read after prepare, because one case starts a stream itself. For the same reason the log is
  // cleared and the records are copied only now.
  const uint32_t streamBefore = vendorcam_sim_stream_state(camera_);
  ClearLog();
  const SettingsRecord blobBefore = Record(), currentBefore = Entry().current;
  EXPECT_EQ(RunKind(kind, &blob_, 0, 0, 0, 0), c.expected);
  EXPECT_TRUE(Log().empty()) << Log().size() << " vendor calls";
  EXPECT_EQ(std::memcmp(&Record(), &blobBefore, sizeof blobBefore), 0);
  EXPECT_EQ(std::memcmp(&Entry().current, &currentBefore, sizeof currentBefore), 0);
  EXPECT_EQ(vendorcam_sim_stream_state(camera_), streamBefore);
}

// Two kinds times seven cases give 14 tests, with names such as AutoExpose_CameraZero.
INSTANTIATE_TEST_SUITE_P(Checks, OneShotCheckTest,
                         ::testing::Combine(::testing::Values(Kind::AutoExpose, Kind::WhiteBalance),
                                            ::testing::ValuesIn(kCheckCases)),
                         [](const ::testing::TestParamInfo<std::tuple<Kind, CheckCase>> &info) {
                           return std::string(std::get<0>(info.param) == Kind::AutoExpose ? "AutoExpose_"
                                                                                          : "WhiteBalance_") +
                                  std::get<1>(info.param).name;
                         });

TEST_P(OneShotKindTest, NullAndBodilessBlobsAreBadSettings) {
  EXPECT_EQ(RunKind(GetParam(), nullptr, 0, 0, 0, 0), Orlo_ErrBadSettings);
  unsigned char body[kSettingsBodySize];
  Orlo_Settings tagged;
  MakeTaggedBlob(tagged, body, Record());
  // Clears only the pointer to the body. The tag stays, so the blob still counts as tagged but has
  // no record behind it.
  std::memset(reinterpret_cast<unsigned char *>(&tagged) + kTagPointerOffset, 0, sizeof(void *));
  EXPECT_EQ(RunKind(GetParam(), &tagged, 0, 0, 0, 0), Orlo_ErrBadSettings);
  EXPECT_TRUE(Log().empty());
}

// The job the worker still runs makes the camera busy, before the record's
// stream state is looked at; the measurement then runs once the job is done.
TEST_P(OneShotKindTest, IsBusyWhileAJobIsInFlight) {
  // blob_ was read before this and still says idle, while the camera now streams. With no job in
  // flight that would give Orlo_ErrInvalidState, so the Orlo_ErrBusy below shows which check comes
  // first.
  ASSERT_EQ(SetStreamState(camera_, 1), Orlo_Success);
  CallbackLog callbacks;
  TestFrame frame;
  vendorcam_sim_block_captures(1);
  ASSERT_EQ(Orlo_QueueFrame(camera_, &frame.frame, CallbackLog::Record, 0, &callbacks, 1), Orlo_Success);
  // Waits until the worker is held inside the capture; before that the job could still be in the
  // queue.
  ASSERT_EQ(vendorcam_sim_wait_blocked(1, 30000), 1);
  // Nothing is pending any more, so only the job in flight can make the camera busy.
  ASSERT_EQ(PendingCount(camera_), 0);
  ClearLog();
  EXPECT_EQ(Run(), Orlo_ErrBusy);
  EXPECT_TRUE(Log().empty());
  vendorcam_sim_block_captures(0);
  ASSERT_TRUE(callbacks.WaitFor(1));
  // The callback alone is not taken as the end of the job; the busy count has to reach 0 as well
  // before the next run can be accepted.
  ASSERT_TRUE(Eventually([&] { return BusyCount(camera_) == 0; }));
  // The stream has to be stopped first, since a one-shot refuses a camera that streams.
  ASSERT_EQ(SetStreamState(camera_, 0), Orlo_Success);
  EXPECT_EQ(Run(), Orlo_Success);
}

// The measurement holds the camera's outer lock: a frame queued while the
// stream runs for it waits, and then finds the camera idle again.
TEST_P(OneShotKindTest, AQueueingCallMadeDuringTheMeasurementWaitsForIt) {
  // Stretches the measurement, so the host thread has time to see the stream running and to make
  // its call meanwhile.
  vendorcam_sim_set_delay(OneShotOrdinal(GetParam()), 300);
  // The start value is none of the expected results, so a call that was never made fails the
  // comparison below. It is atomic because the host thread writes it.
  std::atomic<Orlo_Result> queued{0xFFFF};
  TestFrame frame;
  CallbackLog callbacks;
  std::thread host([&] {
    // An ASSERT here leaves only the lambda, not the test; queued then keeps 0xFFFF.
    ASSERT_TRUE(Eventually([&] { return ReadStreamState(Entry()) != kStreamIdle; }));
    queued = Orlo_QueueFrame(camera_, &frame.frame, CallbackLog::Record, 0, &callbacks, 1);
  });
  EXPECT_EQ(Run(), Orlo_Success);
  // Joined before queued is read, and before frame and callbacks, which the thread uses by
  // reference, go out of scope.
  host.join();
  // By the time the queueing call gets the lock, the measurement has stopped its stream, so there
  // is no stream to queue on.
  EXPECT_EQ(queued.load(), Orlo_ErrNotStreaming);
  const std::vector<uint32_t> ordinals = Ordinals();
  // 277 is the vendor call that captures a frame.
  EXPECT_EQ(std::count(ordinals.begin(), ordinals.end(), 277u), 0) << "nothing was captured meanwhile";
  EXPECT_EQ(callbacks.Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, OneShotKindTest, ::testing::Values(Kind::AutoExpose, Kind::WhiteBalance), KindName);

// ---------------------------------------------------------------------------
// The simulated camera reaches the goals of both helpers.

constexpr uint32_t kSceneWidth = 320, kSceneHeight = 240;

class OneShotSceneTest : public SimFixture {
 protected:
  void SetUp() override {
    SimFixture::SetUp();
    // The width and height must equal kSceneWidth and kSceneHeight, which size the grab buffer and
    // locate the pixels in it.
    Attach("model=485,serial=48501,pattern=8,width=320,height=240,bits=8");
    camera_ = Open(1);
    ASSERT_NE(camera_, 0u);
    ASSERT_EQ(Orlo_ReadSettingsFromCam(camera_, &blob_), Orlo_Success);
    // Raw 8-bit colour-filter frames, so the test sees the camera's levels.
    ASSERT_EQ(Orlo_SetParam(&blob_, ParamCameraFormat, Orlo_FormatBayer8), Orlo_Success);
    ASSERT_EQ(Orlo_SetParam(&blob_, ParamConvert, 0), Orlo_Success);
    // The format and conversion set above stand only in blob_ until they are sent.
    ASSERT_EQ(Orlo_SendSettingsToCam(camera_, &blob_), Orlo_Success);
  }

  // The four channel means (R, G on the red row, G on the blue row, B) and the
  // overall mean of a grabbed frame.
  std::vector<double> GrabMeans() {
    TestFrame frame(kSceneWidth * kSceneHeight);
    EXPECT_EQ(Orlo_GrabFrame(camera_, &frame.frame), Orlo_Success);
    // The index is twice the row's parity plus the column's: the pixel at x 3, y 2 goes to sum[1],
    // the green on the red row.
    double sum[4] = {0, 0, 0, 0};
    for (uint32_t y = 0; y < kSceneHeight; ++y)
      for (uint32_t x = 0; x < kSceneWidth; ++x) sum[(y % 2) * 2 + x % 2] += frame.pixels[y * kSceneWidth + x];
    // Each channel has one pixel in every 2 by 2 block, here 320 * 240 / 4 = 19200.
    const double quarter = kSceneWidth * kSceneHeight / 4.0;
    return {sum[0] / quarter, sum[1] / quarter, sum[2] / quarter, sum[3] / quarter,
            (sum[0] + sum[1] + sum[2] + sum[3]) / (4 * quarter)};
  }

  Orlo_Handle camera_ = 0;
  Orlo_Settings blob_{};
};

// The scene's bright bars would clip at a mean of 175: the camera's one-shot
// raises the level as far as clipping allows.
TEST_F(OneShotSceneTest, AutoExposureRaisesTheFrameTowardsItsTargetLevel) {
  // Index 4 is the mean over all pixels, behind the four channel means.
  const double before = GrabMeans()[4];
  EXPECT_LT(before, 175 * 0.9) << "the camera starts under-exposed";
  ASSERT_EQ(Orlo_AutoExpose(&blob_, 0, 0, 0, 0), Orlo_Success);
  ASSERT_EQ(Orlo_SendSettingsToCam(camera_, &blob_), Orlo_Success);
  const double after = GrabMeans()[4];
  EXPECT_GT(after, before * 1.3);
  // The bounds are loose on purpose of the clipping limit: the level must rise by more than 30
  // percent and stay below 192.5, the target plus a tenth.
  EXPECT_LT(after, 175.0 + 17.5);
}

TEST_F(OneShotSceneTest, WhiteBalanceMakesTheChannelMeansEqual) {
  // The camera starts under-exposed, so the exposure is raised before the white balance is
  // measured. Both results gather in blob_ and are sent together.
  ASSERT_EQ(Orlo_AutoExpose(&blob_, 0, 0, 0, 0), Orlo_Success);
  ASSERT_EQ(Orlo_WhiteBalance(&blob_, 0, 0, 0, 0), Orlo_Success);
  ASSERT_EQ(Orlo_SendSettingsToCam(camera_, &blob_), Orlo_Success);
  const std::vector<double> means = GrabMeans();
  const double lowest = std::min({means[0], means[1], means[2], means[3]});
  const double highest = std::max({means[0], means[1], means[2], means[3]});
  // Allows 5 percent between the extremes: with a lowest mean of 100 the highest may be 105. The
  // two greens count separately.
  EXPECT_LE(highest, lowest * 1.05) << "R " << means[0] << " G " << means[1] << " G " << means[2] << " B " << means[3];
}

}  // namespace
}  // namespace orlo::test
