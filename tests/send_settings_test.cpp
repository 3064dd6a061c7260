// send_settings_test.cpp: Orlo_SendSettingsToCam against the simulator's call
// log (exposure only, a region change while streaming and while idle, a
// trigger-mode switch beside a live worker, while the worker still captures
// its last job, while a frame waits for its trigger and while a settings job
// applies), its refusals, the tagged write-back, Orlo_PreflightSettings and
// the defaults sent at open.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/job_queue.h"
#include "core/camera_table.h"
#include "core/settings_record.h"
#include "core/stream_state.h"
#include "queue_fixture.h"

namespace orlo::test {
namespace {

constexpr uint32_t kAny = 0xFFFFFFFFu;
constexpr uint32_t kSimError = 99;  // an error number the simulator never reports itself
constexpr float kSettleRate = 1250000.0f;

// One expected vendor call: its ordinal and, where given, its second argument
// (the property of 256, the switch of 271, the count of 277) and float value.
struct Call {
  uint32_t ordinal;
  uint32_t arg1 = kAny;
  float value = 0.0f;
};

Call Prop(uint32_t property, float value) { return {256, property, value}; }

std::string Describe(const std::vector<vendorcam_sim_call> &log) {
  std::string text;
  for (const auto &c : log) {
    text += std::to_string(c.ordinal);
    if (c.ordinal == 256) text += "(" + std::to_string(c.arg[1]) + "=" + std::to_string(c.value) + ")";
    if (c.ordinal == 271 || c.ordinal == 277) text += "(" + std::to_string(c.arg[1]) + ")";
    text += " ";
  }
  return text;
}

void ExpectCalls(const std::vector<vendorcam_sim_call> &log, const std::vector<Call> &expected) {
  ASSERT_EQ(log.size(), expected.size()) << Describe(log);
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(log[i].ordinal, expected[i].ordinal) << "call " << i << ": " << Describe(log);
    if (expected[i].arg1 == kAny) continue;
    EXPECT_EQ(log[i].arg[1], expected[i].arg1) << "call " << i << ": " << Describe(log);
    if (log[i].ordinal == 256) {
      EXPECT_EQ(log[i].value, expected[i].value) << "call " << i << ": " << Describe(log);
    }
  }
}

std::vector<Call> Join(std::vector<Call> a, const std::vector<Call> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The property writes after property 20, in their fixed order.
std::vector<Call> PropertySequence(const SettingsRecord &r) {
  std::vector<Call> calls = {Prop(40, r.prop40)};
  const bool colour = r.colourPattern != 0.0f;
  if (colour) {
    for (Call c : {Prop(41, r.wbGain41), Prop(43, r.wbGain43), Prop(44, r.wbGain44), Prop(42, r.wbGain42)})
      calls.push_back(c);
  }
  calls.push_back(Prop(71, r.prop71));
  if (colour) {
    for (Call c : {Prop(72, r.prop72), Prop(73, r.prop73), Prop(74, r.prop74)}) calls.push_back(c);
  }
  for (Call c : {Prop(5, r.prop5), Prop(1, r.prop1), Prop(0, r.prop0), Prop(2, r.prop2), Prop(3, r.prop3),
                 Prop(66, static_cast<float>(r.prop66)), Prop(65, static_cast<float>(r.prop65)),
                 Prop(64, static_cast<float>(r.prop64))}) {
    calls.push_back(c);
  }
  return calls;
}

const Call kFlush{277, 2};

SettingsRecord &RecordOf(Orlo_Settings &blob) { return *reinterpret_cast<SettingsRecord *>(&blob); }

// The two small cameras; camera 1 open and idle, blob_ holds its current
// record.
class SendTest : public SimFixture {
 protected:
  void SetUp() override {
    SimFixture::SetUp();
    Attach(kSmallColourAndMono);
    camera_ = Open(1);
    ASSERT_NE(camera_, 0u);
    ASSERT_EQ(Orlo_ReadSettingsFromCam(camera_, &blob_), Orlo_Success);
    ClearLog();
  }
  void TearDown() override {
    vendorcam_sim_block_captures(0);
    callbackGate_.Open();
    EXPECT_TRUE(Eventually([] { return LiveWorkerCount() == 0; }));
    SimFixture::TearDown();
  }

  CameraEntry &Entry() { return *FindEntry(camera_); }
  SettingsRecord &Record() { return RecordOf(blob_); }
  float CameraExposure() {
    float value = -1.0f;
    EXPECT_EQ(vendorcam_sim_get_property(camera_, 20, &value), 0);
    return value;
  }
  // A streaming camera whose worker is live but has no work: it sits in the
  // callback of its only job (nothing pending, nothing in flight) until the
  // test opens callbackGate_.
  void StartWorkerInCallback(CallbackLog &callbacks, TestFrame &frame) {
    ASSERT_EQ(SetStreamState(camera_, 1), Orlo_Success);
    callbacks.action = [this](uint32_t) { callbackGate_.Pass(); };
    ASSERT_EQ(Orlo_QueueFrame(camera_, &frame.frame, CallbackLog::Record, 0, &callbacks, 1), Orlo_Success);
    ASSERT_TRUE(callbackGate_.Entered());
    ASSERT_EQ(BusyCount(camera_), 0);
    ASSERT_TRUE(HasRegisteredWorker(camera_));
  }
  // A smaller region of the sensor, in both format blocks of the record.
  void ShrinkRegion() {
    Record().format.width = 16;
    Record().format.height = 16;
    Record().request.reqFormat.width = 16;
    Record().request.reqFormat.height = 16;
  }

  Orlo_Handle camera_ = 0;
  Orlo_Settings blob_{};
  Gate callbackGate_;
};

TEST_F(SendTest, AnExposureChangeSendsNoFrameFormat) {
  Record().exposure = 7.25f;
  ASSERT_EQ(Orlo_SendSettingsToCam(camera_, &blob_), Orlo_Success);
  ExpectCalls(Log(), Join(Join({Prop(20, 7.25f)}, PropertySequence(Record())), {kFlush}));
  EXPECT_EQ(Record().formatDirty, 0u);
  EXPECT_EQ(Entry().current.exposure, 7.25f);
  EXPECT_EQ(CameraExposure(), 7.25f);
  EXPECT_EQ(std::memcmp(&Entry().current, &Record(), sizeof(SettingsRecord)), 0) << "the whole record is copied";
}

TEST_F(SendTest, ARegionChangeWhileStreamingRestartsTheStreamAroundTheFormat) {
  ASSERT_EQ(SetStreamState(camera_, 1), Orlo_Success);
  ClearLog();
  ShrinkRegion();
  Record().exposure = 9.5f;
  const float minimum = Entry().minimum.exposure;
  ASSERT_EQ(Orlo_SendSettingsToCam(camera_, &blob_), Orlo_Success);
  const std::vector<vendorcam_sim_call> log = Log();
  ExpectCalls(
      log, Join(Join({{271, 0}, Prop(20, minimum), {255}, {189}, {271, 1}, Prop(20, 9.5f)}, PropertySequence(Record())),
                {kFlush}));
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[2].value, kSettleRate);
  EXPECT_EQ(log[2].format[2], 16u);  // the new width went to the camera
  EXPECT_EQ(Record().formatDirty, 0u);
  EXPECT_EQ(Record().streamingCopy, uint32_t{kStreamVideo});
  EXPECT_EQ(Entry().current.format.width, 16u);
  EXPECT_EQ(ReadStreamState(Entry()), kStreamVideo);
  EXPECT_EQ(CameraExposure(), 9.5f);
}

// Idle, the format path leaves property 20 at the minimum exposure; the send
// then sets it to the record's exposure once, without a second property run.
TEST_F(SendTest, ARegionChangeWhileIdleEndsWithTheRecordsExposure) {
  ShrinkRegion();
  Record().exposure = 9.5f;
  const float minimum = Entry().minimum.exposure;
  ASSERT_EQ(Orlo_SendSettingsToCam(camera_, &blob_), Orlo_Success);
  ExpectCalls(Log(),
              Join(Join({Prop(20, minimum), {255}, {189}}, PropertySequence(Record())), {kFlush, Prop(20, 9.5f)}));
  EXPECT_EQ(Record().formatDirty, 0u);
  EXPECT_EQ(ReadStreamState(Entry()), kStreamIdle);
  EXPECT_EQ(CameraExposure(), 9.5f);
  EXPECT_EQ(Entry().current.format.height, 16u);
}

TEST_F(SendTest, AFailedExposureRestoreAfterAnIdleFormatChangeIsReported) {
  ShrinkRegion();
  const SettingsRecord before = Entry().current;
  // Property 20 at the minimum, the colour camera's 17 properties, then the restore.
  vendorcam_sim_fail(256, VENDORCAM_SIM_FAIL_ONCE, 19, kSimError);
  EXPECT_EQ(Orlo_SendSettingsToCam(camera_, &blob_), Orlo_ErrBadSettings);
  const std::vector<uint32_t> ordinals = Ordinals();
  ASSERT_GE(ordinals.size(), 2u);
  EXPECT_EQ(ordinals[ordinals.size() - 2], 256u);
  EXPECT_EQ(ordinals.back(), 192u);
  EXPECT_EQ(Entry().current.exposure, before.exposure) << "the record did not become the current one";
}

TEST_F(SendTest, AFailingPropertyGivesBadSettingsAndKeepsTheCurrentRecord) {
  Record().prop40 = 2.0f;
  const float before = Entry().current.prop40;
  vendorcam_sim_fail(256, VENDORCAM_SIM_FAIL_ONCE, 2, kSimError);  // property 40
  EXPECT_EQ(Orlo_SendSettingsToCam(camera_, &blob_), Orlo_ErrBadSettings);
  EXPECT_EQ(Entry().current.prop40, before);
}

TEST_F(SendTest, ARecordOfAnotherCameraIsRefusedWithoutAVendorCall) {
  Orlo_Handle other = 0;
  ASSERT_EQ(Orlo_OpenCamera(2, &other), Orlo_Success);
  Orlo_Settings foreign{};
  ASSERT_EQ(Orlo_ReadSettingsFromCam(other, &foreign), Orlo_Success);
  const SettingsRecord before = Entry().current;
  ClearLog();
  EXPECT_EQ(Orlo_SendSettingsToCam(camera_, &foreign), Orlo_ErrBadSettings);
  EXPECT_TRUE(Log().empty()) << Describe(Log());
  EXPECT_EQ(std::memcmp(&before, &Entry().current, sizeof before), 0);
}

// Records that are refused before anything happens, each also switching to
// the software trigger: the live worker is not stopped (the send returns while
// it still sits in its callback, and it stays registered), the current record
// keeps its trigger words, and nothing is sent.
struct RefusedRecord {
  const char *name;
  void (*spoil)(SettingsRecord &record, Orlo_Handle camera);
};

const RefusedRecord kRefusedRecords[] = {
    {"AnotherCamerasHandle", [](SettingsRecord &r, Orlo_Handle camera) { r.camera = camera + 1000; }},
    {"ZeroHorizontalBinning", [](SettingsRecord &r, Orlo_Handle) { r.format.binX = 0; }},
    {"ZeroVerticalBinning", [](SettingsRecord &r, Orlo_Handle) { r.format.binY = 0; }},
};

class SendRefusalTest : public SendTest, public ::testing::WithParamInterface<RefusedRecord> {};

TEST_P(SendRefusalTest, ChangesNothingAndLeavesTheWorkerAlone) {
  CallbackLog callbacks;
  TestFrame busy;
  StartWorkerInCallback(callbacks, busy);
  ASSERT_EQ(Orlo_SetParam(&blob_, ParamTriggerMode, 5), Orlo_Success);
  ShrinkRegion();
  GetParam().spoil(Record(), camera_);
  const SettingsRecord before = Entry().current;
  const SettingsRecord sentBefore = Record();
  ClearLog();
  const Orlo_Result sent = Orlo_SendSettingsToCam(camera_, &blob_);
  const std::vector<vendorcam_sim_call> log = Log();
  const bool stillRegistered = HasRegisteredWorker(camera_);
  callbackGate_.Open();
  EXPECT_EQ(sent, Orlo_ErrBadSettings);
  EXPECT_TRUE(log.empty()) << Describe(log);
  EXPECT_EQ(std::memcmp(&before, &Entry().current, sizeof before), 0);
  EXPECT_EQ(std::memcmp(&sentBefore, &Record(), sizeof sentBefore), 0);
  EXPECT_TRUE(stillRegistered) << "the live worker was stopped";
  EXPECT_EQ(Entry().stopping.load(), 0);
  EXPECT_EQ(callbacks.Calls()[0].result, Orlo_Success);
}

INSTANTIATE_TEST_SUITE_P(Records, SendRefusalTest, ::testing::ValuesIn(kRefusedRecords),
                         [](const ::testing::TestParamInfo<RefusedRecord> &info) { return info.param.name; });

TEST_F(SendTest, UnknownHandlesAndANullBlobChangeNothing) {
  EXPECT_EQ(Orlo_SendSettingsToCam(0, &blob_), Orlo_ErrInvalidHandle);
  EXPECT_EQ(Orlo_SendSettingsToCam(camera_ + 1000, &blob_), Orlo_ErrInvalidHandle);
  EXPECT_EQ(Orlo_SendSettingsToCam(camera_, nullptr), Orlo_ErrBadSettings);
  EXPECT_TRUE(Log().empty());
}

TEST_F(SendTest, PreflightKnowsOnlyTheHandle) {
  Orlo_Settings garbage;
  std::memset(&garbage, 0xA5, sizeof garbage);
  EXPECT_EQ(Orlo_PreflightSettings(camera_, &garbage), Orlo_Success);
  EXPECT_EQ(Orlo_PreflightSettings(camera_, nullptr), Orlo_Success);
  EXPECT_EQ(Orlo_PreflightSettings(0, &blob_), Orlo_ErrInvalidHandle);
  EXPECT_EQ(Orlo_PreflightSettings(camera_ + 1000, &blob_), Orlo_ErrInvalidHandle);
  EXPECT_TRUE(Log().empty());
}

// A tagged blob: the tag in bytes 4..19, the body's address after it, the
// body holding record bytes 4..251.
struct TaggedBlob {
  TaggedBlob() {
    blob.words[1] = ORLO_SETTINGS_TAG_WORD0;
    blob.words[2] = ORLO_SETTINGS_TAG_WORD1;
    blob.words[3] = ORLO_SETTINGS_TAG_WORD2;
    blob.words[4] = ORLO_SETTINGS_TAG_WORD3;
    void *address = body;
    std::memcpy(reinterpret_cast<unsigned char *>(&blob) + kTagPointerOffset, &address, sizeof address);
  }
  // The body seen as a record: record offset n lies at body offset n - 4.
  template <typename T>
  T &Field(size_t recordOffset) {
    return *reinterpret_cast<T *>(body + recordOffset - 4);
  }
  Orlo_Settings blob{};
  alignas(8) unsigned char body[ORLO_SETTINGS_BODY_SIZE] = {};
};

TEST_F(SendTest, ATaggedBlobSeesTheRefreshedFieldsInItsBody) {
  ASSERT_EQ(SetStreamState(camera_, 1), Orlo_Success);
  TaggedBlob tagged;
  ASSERT_EQ(Orlo_ReadSettingsFromCam(camera_, &tagged.blob), Orlo_Success);
  tagged.Field<uint32_t>(offsetof(SettingsRecord, format) + offsetof(FrameFormat, width)) = 16;
  tagged.Field<float>(offsetof(SettingsRecord, colourPattern)) = 3.0f;
  tagged.Field<uint32_t>(offsetof(SettingsRecord, colourPatternFlags)) = 77;
  tagged.Field<uint32_t>(offsetof(SettingsRecord, streamingCopy)) = 9;
  const Orlo_Settings blobBefore = tagged.blob;
  ClearLog();
  ASSERT_EQ(Orlo_SendSettingsToCam(camera_, &tagged.blob), Orlo_Success);
  EXPECT_EQ(Ordinals().at(2), 255u) << "the width change set formatDirty";
  EXPECT_EQ(tagged.Field<uint32_t>(offsetof(SettingsRecord, formatDirty)), 0u);
  EXPECT_EQ(tagged.Field<float>(offsetof(SettingsRecord, colourPattern)), 8.0f);
  EXPECT_EQ(tagged.Field<uint32_t>(offsetof(SettingsRecord, colourPatternFlags)), Entry().current.colourPatternFlags);
  EXPECT_EQ(tagged.Field<uint32_t>(offsetof(SettingsRecord, streamingCopy)), uint32_t{kStreamVideo});
  EXPECT_EQ(std::memcmp(&blobBefore, &tagged.blob, sizeof blobBefore), 0) << "the blob itself is not written";
  // The current record is the sent one: size 252, then the body's bytes.
  EXPECT_EQ(Entry().current.size, 252u);
  EXPECT_EQ(std::memcmp(reinterpret_cast<unsigned char *>(&Entry().current) + 4, tagged.body, 248), 0);
}

// --- the trigger-mode switch ------------------------------------------------

// The current record after open holds the defaults' freeRun 0, so only
// softTrigger tells that trigger mode 5 is a change. The live worker (in the
// callback of its last job) is stopped: nothing is sent before it has ended,
// and the stream comes back as the snapshot stream.
TEST_F(SendTest, ASwitchToTheSoftwareTriggerStopsALiveWorkerAndRestartsTheStream) {
  ASSERT_EQ(Entry().current.freeRun, 0u);
  CallbackLog callbacks;
  TestFrame busy;
  StartWorkerInCallback(callbacks, busy);
  ASSERT_EQ(Orlo_SetParam(&blob_, ParamTriggerMode, 5), Orlo_Success);
  ClearLog();

  Orlo_Result sent = kAny;
  std::thread sender([&] { sent = Orlo_SendSettingsToCam(camera_, &blob_); });
  const bool stopped = Eventually([this] { return Entry().stopping.load() == 1; });
  const std::vector<vendorcam_sim_call> early = Log();
  // The sender is joined before any assertion can end the test: the gate
  // opens first, so the worker ends and the stop returns.
  callbackGate_.Open();
  sender.join();
  ASSERT_TRUE(stopped) << "the send did not stop the worker";
  EXPECT_TRUE(early.empty()) << "nothing is sent before the worker has ended: " << Describe(early);

  EXPECT_EQ(sent, Orlo_Success);
  EXPECT_EQ(callbacks.Count(), 1u);
  EXPECT_EQ(busy.frame.result, Orlo_Success);
  EXPECT_FALSE(HasRegisteredWorker(camera_));
  const float minimum = Entry().minimum.exposure;
  ExpectCalls(Log(), Join(Join({{271, 0}, Prop(20, minimum), {255}, {189}, {178}, Prop(20, Record().exposure)},
                               PropertySequence(Record())),
                          {kFlush}));
  EXPECT_EQ(ReadStreamState(Entry()), kStreamSnapshot);
  EXPECT_EQ(vendorcam_sim_stream_state(camera_), 2u);
  EXPECT_EQ(Entry().current.softTrigger, 1u);
  EXPECT_EQ(Entry().current.freeRun, 0u);
  EXPECT_EQ(Record().streamingCopy, uint32_t{kStreamSnapshot});
}

// The same switch while the worker still captures its last job: nothing is
// pending, so the send goes on to its stop, which waits for that capture.
// Nothing is sent while the capture is held; once it returns (into the
// caller's frame, with the old region) the worker ends without calling back,
// and the send switches the stream and applies.
TEST_F(SendTest, ASwitchWhileTheLastJobIsCapturedWaitsForTheCaptureThenApplies) {
  ASSERT_EQ(SetStreamState(camera_, 1), Orlo_Success);
  vendorcam_sim_block_captures(1);
  CallbackLog callbacks;
  TestFrame last;
  ASSERT_EQ(Orlo_QueueFrame(camera_, &last.frame, CallbackLog::Record, 0, &callbacks, 1), Orlo_Success);
  ASSERT_EQ(vendorcam_sim_wait_blocked(1, 30000), 1);
  ASSERT_EQ(PendingCount(camera_), 0);
  ASSERT_EQ(BusyCount(camera_), 1);
  ASSERT_EQ(Orlo_SetParam(&blob_, ParamTriggerMode, 5), Orlo_Success);
  ShrinkRegion();
  ClearLog();

  std::atomic<Orlo_Result> sent{kAny};
  std::thread sender([&] { sent = Orlo_SendSettingsToCam(camera_, &blob_); });
  const bool stopping = Eventually([this] { return Entry().stopping.load() == 1; });
  const std::vector<vendorcam_sim_call> held = Log();
  const uint32_t blocked = vendorcam_sim_blocked_captures();
  const Orlo_Result sentWhileHeld = sent.load();
  // Released before any assertion can end the test, so the sender returns.
  vendorcam_sim_block_captures(0);
  sender.join();
  ASSERT_TRUE(stopping) << "the send did not stop the worker";
  EXPECT_TRUE(held.empty()) << "sent while the capture was held: " << Describe(held);
  EXPECT_EQ(blocked, 1u);
  EXPECT_EQ(sentWhileHeld, kAny) << "the send did not wait for the capture";

  EXPECT_EQ(sent.load(), Orlo_Success);
  EXPECT_EQ(last.frame.result, Orlo_Success);
  EXPECT_EQ(last.frame.width, 32u) << "the capture saw the new region";
  EXPECT_EQ(callbacks.Count(), 0u) << "a stopped job was called back";
  EXPECT_FALSE(HasRegisteredWorker(camera_));
  EXPECT_EQ(BusyCount(camera_), 0);
  const float minimum = Entry().minimum.exposure;
  ExpectCalls(Log(), Join(Join({{271, 0}, Prop(20, minimum), {255}, {189}, {178}, Prop(20, Record().exposure)},
                               PropertySequence(Record())),
                          {kFlush}));
  EXPECT_EQ(ReadStreamState(Entry()), kStreamSnapshot);
  EXPECT_EQ(Entry().current.softTrigger, 1u);
  EXPECT_EQ(Entry().current.format.width, 16u);
}

// In software-trigger mode with a frame waiting for its trigger, a send back
// to free running stops the worker: the wait is aborted, the frame fails with
// Orlo_ErrFrameFailed without its callback and without a capture, and the
// send switches the camera to the video stream.
TEST_F(SendTest, ASwitchWhileAFrameWaitsForItsTriggerAbortsTheWaitAndApplies) {
  ASSERT_EQ(Orlo_SetParam(&blob_, ParamTriggerMode, 5), Orlo_Success);
  ASSERT_EQ(Orlo_SendSettingsToCam(camera_, &blob_), Orlo_Success);
  ASSERT_EQ(SetStreamState(camera_, 1), Orlo_Success);
  ASSERT_EQ(ReadStreamState(Entry()), kStreamSnapshot);
  CallbackLog callbacks;
  TestFrame waiting;
  ASSERT_EQ(Orlo_QueueFrame(camera_, &waiting.frame, CallbackLog::Record, 0, &callbacks, 1), Orlo_Success);
  ASSERT_TRUE(Eventually([this] { return PendingCount(camera_) == 0; }));
  ASSERT_EQ(BusyCount(camera_), 1) << "the frame is not waiting";
  ASSERT_EQ(Orlo_SetParam(&blob_, ParamTriggerMode, 0), Orlo_Success);
  ClearLog();

  EXPECT_EQ(Orlo_SendSettingsToCam(camera_, &blob_), Orlo_Success);
  EXPECT_EQ(waiting.frame.result, Orlo_ErrFrameFailed);
  EXPECT_EQ(callbacks.Count(), 0u);
  EXPECT_FALSE(HasRegisteredWorker(camera_));
  EXPECT_EQ(BusyCount(camera_), 0);
  const std::vector<uint32_t> ordinals = Ordinals();
  ASSERT_GE(ordinals.size(), 5u);
  EXPECT_EQ(ordinals[0], 173u);  // the snapshot stream stopped
  EXPECT_EQ(ordinals[4], 271u);  // the video stream started
  for (uint32_t ordinal : ordinals) EXPECT_NE(ordinal, 147u) << "the waiting frame was captured";
  EXPECT_EQ(ReadStreamState(Entry()), kStreamVideo);
  EXPECT_EQ(Entry().current.softTrigger, 0u);
  EXPECT_EQ(Entry().current.freeRun, 1u);
  // The camera takes frames again, free running.
  TestFrame next;
  ASSERT_EQ(Orlo_QueueFrame(camera_, &next.frame, CallbackLog::Record, 0, &callbacks, 2), Orlo_Success);
  ASSERT_TRUE(callbacks.WaitFor(1));
  EXPECT_EQ(callbacks.Calls()[0].userData, 2u);
  EXPECT_EQ(callbacks.Calls()[0].result, Orlo_Success);
}

// A settings job still applying (nothing pending) rewrites the current
// record, so the send cannot tell whether its record switches the trigger
// mode: even a switch is refused, with no vendor call and the worker left
// alone; the job completes and its record becomes the current one.
TEST_F(SendTest, ASwitchWhileASettingsJobAppliesIsBusy) {
  ASSERT_EQ(SetStreamState(camera_, 1), Orlo_Success);
  ASSERT_EQ(Orlo_ReadSettingsFromCam(camera_, &blob_), Orlo_Success);
  Orlo_Settings queued = blob_;
  RecordOf(queued).exposure = 6.5f;
  vendorcam_sim_block_captures(1);  // holds the job's flush
  CallbackLog callbacks;
  ASSERT_EQ(Orlo_QueueSettings(camera_, &queued, CallbackLog::Record, 0, &callbacks, 1), Orlo_Success);
  ASSERT_EQ(vendorcam_sim_wait_blocked(1, 30000), 1);
  ASSERT_EQ(PendingCount(camera_), 0);
  ASSERT_EQ(Orlo_SetParam(&blob_, ParamTriggerMode, 5), Orlo_Success);
  ClearLog();
  Orlo_Result sent = kAny;
  {
    ExtraCaptureGuard guard;
    sent = Orlo_SendSettingsToCam(camera_, &blob_);
  }
  const std::vector<vendorcam_sim_call> log = Log();
  const int32_t stopping = Entry().stopping.load();
  vendorcam_sim_block_captures(0);
  EXPECT_EQ(sent, Orlo_ErrBusy);
  EXPECT_TRUE(log.empty()) << Describe(log);
  EXPECT_EQ(stopping, 0);
  ASSERT_TRUE(callbacks.WaitFor(1)) << "the worker was stopped";
  EXPECT_EQ(callbacks.Calls()[0].result, Orlo_Success);
  EXPECT_EQ(Entry().current.exposure, 6.5f);
  EXPECT_EQ(Entry().current.softTrigger, 0u);
}

TEST_F(SendTest, ASwitchBackToFreeRunningRestartsTheVideoStream) {
  ASSERT_EQ(Orlo_SetParam(&blob_, ParamTriggerMode, 5), Orlo_Success);
  ASSERT_EQ(Orlo_SendSettingsToCam(camera_, &blob_), Orlo_Success);
  ASSERT_EQ(SetStreamState(camera_, 1), Orlo_Success);
  ASSERT_EQ(ReadStreamState(Entry()), kStreamSnapshot);
  ASSERT_EQ(Orlo_SetParam(&blob_, ParamTriggerMode, 0), Orlo_Success);
  ClearLog();
  ASSERT_EQ(Orlo_SendSettingsToCam(camera_, &blob_), Orlo_Success);
  const std::vector<uint32_t> ordinals = Ordinals();
  ASSERT_GE(ordinals.size(), 5u);
  EXPECT_EQ(ordinals[0], 173u);  // the snapshot stream stopped
  EXPECT_EQ(ordinals[4], 271u);  // the video stream started
  EXPECT_EQ(ReadStreamState(Entry()), kStreamVideo);
  EXPECT_EQ(Entry().current.freeRun, 1u);
  EXPECT_EQ(Entry().current.softTrigger, 0u);
}

// --- the defaults at open ---------------------------------------------------

class OpenDefaultsTest : public SimFixture {};

TEST_F(OpenDefaultsTest, TheOpenSendsTheDefaultsAndTheyBecomeTheCurrentRecord) {
  Attach(
      "model=485,serial=48501,width=32,height=24,pattern=8,bits=8,prop.20=12.5,range.20=0.5/900/20,"
      "prop.40=2.5,range.40=1/3.875/1.5");
  Orlo_CameraListEntry list[4] = {};
  uint32_t count = 4;
  ASSERT_EQ(Orlo_ListCameras(list, &count), Orlo_Success);
  ClearLog();
  Orlo_Handle h = 0;
  ASSERT_EQ(Orlo_OpenCamera(1, &h), Orlo_Success);
  std::vector<vendorcam_sim_call> log = Log();
  size_t discovered = 0;  // the discovery ends with the bits-per-sample read
  while (discovered < log.size() && log[discovered].ordinal != 198) ++discovered;
  ASSERT_LT(discovered, log.size());
  log.erase(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(discovered) + 1);

  Orlo_Settings defaults{}, current{};
  ASSERT_EQ(Orlo_ReadDefaultSettings(h, &defaults), Orlo_Success);
  ASSERT_EQ(Orlo_ReadSettingsFromCam(h, &current), Orlo_Success);
  ExpectCalls(log, Join(Join({Prop(20, 20.0f)}, PropertySequence(RecordOf(defaults))), {kFlush}));
  EXPECT_EQ(std::memcmp(&defaults, &current, ORLO_SETTINGS_RECORD_SIZE), 0);
  EXPECT_EQ(RecordOf(current).freeRun, 0u);
  EXPECT_EQ(RecordOf(current).exposure, 20.0f);
  EXPECT_EQ(RecordOf(current).prop40, 1.5f);
  EXPECT_EQ(RecordOf(current).colourPattern, 8.0f);
  float exposure = 0.0f;
  ASSERT_EQ(vendorcam_sim_get_property(h, 20, &exposure), 0);
  EXPECT_EQ(exposure, 20.0f);
}

TEST_F(OpenDefaultsTest, AFailedSendAtOpenStillOpensTheCamera) {
  Attach("model=485,serial=48501,width=32,height=24,pattern=8,bits=8,prop.20=12.5,range.20=0.5/900/20");
  Orlo_CameraListEntry list[4] = {};
  uint32_t count = 4;
  ASSERT_EQ(Orlo_ListCameras(list, &count), Orlo_Success);
  vendorcam_sim_fail(256, VENDORCAM_SIM_FAIL_ALWAYS, 1, kSimError);
  Orlo_Handle h = 0;
  ASSERT_EQ(Orlo_OpenCamera(1, &h), Orlo_Success);
  ASSERT_NE(h, 0u);
  // The send failed, so the defaults did not replace the discovered values.
  EXPECT_EQ(FindEntry(h)->current.exposure, 12.5f);
  EXPECT_EQ(FindEntry(h)->defaults.exposure, 20.0f);
}

}  // namespace
}  // namespace orlo::test
