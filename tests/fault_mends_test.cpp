// fault_mends_test.cpp: faults that hosts met under probing, each pinned: a
// queued settings job that changes the frame format or the trigger mode, a
// failed format read-back, a close or a rebuild with work in the worker, a
// tagged blob without a body, a stream restart that fails inside an apply, a
// failed camera count, and a rebuild while a grab captures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/job_queue.h"
#include "core/camera_table.h"
#include "core/settings_record.h"
#include "core/stream_state.h"
#include "hal/module_entry.h"
#include "queue_fixture.h"
#include "support/tagged_blob.h"

namespace orlo::test {
namespace {

constexpr uint32_t kSimError = 99;  // an error number the simulator never reports itself

FrameFormat CameraFormat(Orlo_Handle camera) {
  FrameFormat f{};
  EXPECT_EQ(vendorcam_sim_get_format(camera, &f), 0);
  return f;
}

bool SameFormat(const FrameFormat &a, const FrameFormat &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::string Text(const FrameFormat &f) {
  return std::to_string(f.offsetX) + "," + std::to_string(f.offsetY) + " " + std::to_string(f.width) + "x" +
         std::to_string(f.height) + " depth " + std::to_string(f.pixelDepth) + " bin " + std::to_string(f.binX) + "x" +
         std::to_string(f.binY);
}

// The module's idea of the camera agrees with the simulated camera's.
void ExpectModuleAgrees(Orlo_Handle camera) {
  CameraEntry *entry = FindEntry(camera);
  ASSERT_NE(entry, nullptr);
  const FrameFormat camFormat = CameraFormat(camera);
  EXPECT_TRUE(SameFormat(entry->current.format, camFormat))
      << "module " << Text(entry->current.format) << ", camera " << Text(camFormat);
  EXPECT_EQ(ReadStreamState(*entry), vendorcam_sim_stream_state(camera));
}

// A frame sized exactly as the module's current record says, grabbed or
// queued: the camera must not deliver more than that.
uint32_t ModuleFrameBytes(Orlo_Handle camera) {
  const SettingsRecord &r = FindEntry(camera)->current;
  return (r.format.width / r.format.binX) * (r.format.height / r.format.binY) * (r.format.pixelDepth == 1 ? 2 : 1);
}

// ---------------------------------------------------------------------------
// A queued settings job decides the frame format and the trigger mode against
// the current record, as a send does.

struct ChangeCase {
  const char *name;
  OrloParam param;
  uint32_t value;
};

class QueuedSettingsChange : public QueueFixture, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(QueuedSettingsChange, ReachesTheCamera) {
  const ChangeCase &c = GetParam();
  Orlo_Settings blob{};
  ASSERT_EQ(Orlo_ReadSettingsFromCam(camera_, &blob), Orlo_Success);
  ASSERT_EQ(Orlo_SetParam(&blob, c.param, c.value), Orlo_Success);
  CallbackLog log;
  ASSERT_EQ(Orlo_QueueSettings(camera_, &blob, CallbackLog::Record, 0, &log, 1), Orlo_Success);
  ASSERT_TRUE(log.WaitFor(1));
  EXPECT_EQ(log.Calls()[0].result, Orlo_Success);
  ASSERT_TRUE(Eventually([] { return LiveWorkerCount() == 0; }));
  ExpectModuleAgrees(camera_);
  if (c.param == ParamTriggerMode) {
    EXPECT_EQ(vendorcam_sim_stream_state(camera_), uint32_t{kStreamSnapshot});
    return;
  }
  TestFrame f(ModuleFrameBytes(camera_));
  EXPECT_EQ(Orlo_GrabFrame(camera_, &f.frame), Orlo_Success);
}

const ChangeCase kChanges[] = {
    {"RoiWidth", ParamRoiWidth, 16},
    {"Binning", ParamBinning, 2},
    {"SixteenBit", ParamCameraFormat, 5},
    {"SoftwareTrigger", ParamTriggerMode, 5},
};
INSTANTIATE_TEST_SUITE_P(Faults, QueuedSettingsChange, ::testing::ValuesIn(kChanges),
                         [](const auto &info) { return std::string(info.param.name); });

// A queued switch to the software trigger: the next queued frame waits for
// its trigger and is captured from the triggered stream. The worker is held in
// a first capture while both jobs are queued, so the frame is queued while the
// camera still streams video (queued later, it could meet the stream being
// restarted and be refused, which is not what this test is about).
TEST_F(QueueFixture, QueuedSwitchToSoftwareTriggerCapturesTriggeredFrames) {
  Orlo_Settings blob{};
  ASSERT_EQ(Orlo_ReadSettingsFromCam(camera_, &blob), Orlo_Success);
  ASSERT_EQ(Orlo_SetParam(&blob, ParamTriggerMode, 5), Orlo_Success);
  CallbackLog log;
  TestFrame first, f;
  BlockCaptures();
  ASSERT_EQ(Queue(first, log, 0), Orlo_Success);
  ASSERT_TRUE(WorkerInCapture());
  ASSERT_EQ(Orlo_QueueSettings(camera_, &blob, CallbackLog::Record, 0, &log, 1), Orlo_Success);
  ASSERT_EQ(Queue(f, log, 2), Orlo_Success);
  vendorcam_sim_block_captures(0);
  ASSERT_TRUE(Eventually([&] { return log.Count() == 2; }));
  ASSERT_TRUE(Eventually([&] { return Orlo_Trigger(camera_) == Orlo_Success && log.Count() == 3; }));
  const auto calls = log.Calls();
  for (const Completion &call : calls) EXPECT_EQ(call.result, Orlo_Success) << "job " << call.userData;
  EXPECT_EQ(calls[2].userData, 2u);
  EXPECT_EQ(f.frame.result, Orlo_Success);
}

// ---------------------------------------------------------------------------
// A failed format read-back (ordinal 189) never leaves the module with a
// format other than the camera's.

class ReadBackFailure : public QueueFixture {
 protected:
  void SixteenBitBlob(Orlo_Settings &blob) {
    ASSERT_EQ(Orlo_ReadSettingsFromCam(camera_, &blob), Orlo_Success);
    ASSERT_EQ(Orlo_SetParam(&blob, ParamCameraFormat, 5), Orlo_Success);
  }
};

TEST_F(ReadBackFailure, SendWhileStreamingKeepsTheCamerasFormat) {
  Orlo_Settings blob{};
  SixteenBitBlob(blob);
  vendorcam_sim_fail(189, VENDORCAM_SIM_FAIL_ONCE, 1, kSimError);
  EXPECT_EQ(Orlo_SendSettingsToCam(camera_, &blob), Orlo_ErrBadSettings);
  ExpectModuleAgrees(camera_);
  TestFrame f(ModuleFrameBytes(camera_));
  EXPECT_EQ(Orlo_GrabFrame(camera_, &f.frame), Orlo_Success);
}

TEST_F(ReadBackFailure, SettingsJobKeepsTheCamerasFormat) {
  Orlo_Settings blob{};
  SixteenBitBlob(blob);
  vendorcam_sim_fail(189, VENDORCAM_SIM_FAIL_ALWAYS, 0, kSimError);
  CallbackLog log;
  ASSERT_EQ(Orlo_QueueSettings(camera_, &blob, CallbackLog::Record, 0, &log, 1), Orlo_Success);
  ASSERT_TRUE(log.WaitFor(1));
  EXPECT_EQ(log.Calls()[0].result, Orlo_ErrBadSettings);
  ASSERT_TRUE(Eventually([] { return LiveWorkerCount() == 0; }));
  vendorcam_sim_clear_faults();
  ExpectModuleAgrees(camera_);
}

TEST_F(SimFixture, OpenWithReadBackFailingKnowsTheCamerasFormatOrFails) {
  Attach(kSmallColourAndMono);
  uint32_t count = 0;
  ASSERT_EQ(Orlo_ListCameras(nullptr, &count), Orlo_Success);
  vendorcam_sim_fail(189, VENDORCAM_SIM_FAIL_ALWAYS, 0, kSimError);
  Orlo_Handle camera = 0;
  const Orlo_Result r = Orlo_OpenCamera(1, &camera);
  vendorcam_sim_clear_faults();
  if (r != Orlo_Success) {
    EXPECT_EQ(camera, 0u);
    return;
  }
  ExpectModuleAgrees(camera);
  TestFrame f(ModuleFrameBytes(camera));
  EXPECT_EQ(Orlo_GrabFrame(camera, &f.frame), Orlo_Success);
  EXPECT_EQ(Orlo_CloseCamera(camera), Orlo_Success);
}

// ---------------------------------------------------------------------------
// A close with work in the worker stops the worker first; the reopened camera
// works.

enum class Work { Capturing, WaitingForTrigger, Pending };

class CloseWithWork : public QueueFixture, public ::testing::WithParamInterface<Work> {};

TEST_P(CloseWithWork, StopsTheWorkerAndTheReopenedCameraWorks) {
  const Work work = GetParam();
  CallbackLog log;
  TestFrame frames[3];
  if (work == Work::WaitingForTrigger) {
    SelectSoftTrigger();
    ASSERT_EQ(Queue(frames[0], log, 0), Orlo_Success);
    ASSERT_TRUE(Eventually([&] { return InFlightKind(camera_) == kFrameJob; }));
  } else {
    BlockCaptures();
    const int jobs = work == Work::Pending ? 3 : 1;
    for (int i = 0; i < jobs; ++i) ASSERT_EQ(Queue(frames[i], log, static_cast<uint32_t>(i)), Orlo_Success);
    ASSERT_TRUE(WorkerInCapture());
  }
  // A blocked capture is let go only once the close's stop has begun, so the
  // pending jobs meet the stop.
  std::atomic<int32_t> *stopping = &Entry().stopping;
  std::thread closer([&] { EXPECT_EQ(Orlo_CloseCamera(camera_), Orlo_Success); });
  if (work != Work::WaitingForTrigger) {
    EXPECT_TRUE(Eventually([stopping] { return stopping->load() == 1; }));
  }
  vendorcam_sim_block_captures(0);
  closer.join();
  ASSERT_TRUE(Eventually([] { return LiveWorkerCount() == 0; }));
  if (work == Work::WaitingForTrigger) {
    EXPECT_EQ(frames[0].frame.result, Orlo_ErrFrameFailed);
    EXPECT_EQ(log.Count(), 0u);
  }
  // Pending jobs are discarded without callbacks; only the capture that was
  // running may have called back.
  EXPECT_LE(log.Count(), 1u);
  camera_ = Open(1);
  TestFrame grabbed;
  EXPECT_EQ(Orlo_GrabFrame(camera_, &grabbed.frame), Orlo_Success);
  ASSERT_EQ(SetStreamState(camera_, 1), Orlo_Success);
  CallbackLog after;
  TestFrame queued;
  ASSERT_EQ(Queue(queued, after, 9), Orlo_Success);
  ASSERT_TRUE(after.WaitFor(1));
  EXPECT_EQ(after.Calls()[0].result, Orlo_Success);
  EXPECT_EQ(Orlo_Abort(camera_), Orlo_Success);
}

INSTANTIATE_TEST_SUITE_P(Faults, CloseWithWork,
                         ::testing::Values(Work::Capturing, Work::WaitingForTrigger, Work::Pending));

// An unplugged camera whose frame waits for its trigger: the rebuild stops
// its worker (the frame fails with 26), so nothing waits on for ever.
TEST_F(QueueFixture, RebuildStopsTheWorkerOfAnUnpluggedCamera) {
  SelectSoftTrigger();
  CallbackLog log;
  TestFrame f;
  ASSERT_EQ(Queue(f, log, 0), Orlo_Success);
  ASSERT_TRUE(Eventually([&] { return InFlightKind(camera_) == kFrameJob; }));
  ASSERT_EQ(vendorcam_sim_set_cameras("model=139,serial=13901,width=32,height=24,pattern=0,bits=8"), 0);
  uint32_t count = 0;
  ASSERT_EQ(Orlo_ListCameras(nullptr, &count), Orlo_Success);
  EXPECT_EQ(count, 1u);
  ASSERT_TRUE(Eventually([] { return LiveWorkerCount() == 0; }));
  EXPECT_EQ(f.frame.result, Orlo_ErrFrameFailed);
  EXPECT_EQ(log.Count(), 0u);
}

// The unload hook after closing a camera whose frame waited for its trigger:
// no worker is left behind to run module code after the unload.
class UnloadAfterClose : public QueueFixture {
 protected:
  void SetUp() override {
    ModuleAttach();  // before the table exists: the first attach resets it
    QueueFixture::SetUp();
  }
};

TEST_F(UnloadAfterClose, LeavesNoWorkerRunning) {
  SelectSoftTrigger();
  CallbackLog log;
  TestFrame f;
  ASSERT_EQ(Queue(f, log, 0), Orlo_Success);
  ASSERT_TRUE(Eventually([&] { return InFlightKind(camera_) == kFrameJob; }));
  ASSERT_EQ(Orlo_CloseCamera(camera_), Orlo_Success);
  ModuleDetach();
  EXPECT_EQ(CurrentCameraTable(), nullptr);
  EXPECT_TRUE(Eventually([] { return LiveWorkerCount() == 0; }));
  EXPECT_EQ(f.frame.result, Orlo_ErrFrameFailed);
  EXPECT_EQ(log.Count(), 0u);
}

// ---------------------------------------------------------------------------
// A tagged blob whose body address is null is refused and nothing happens.

TEST_F(QueueFixture, TaggedBlobWithoutBodyIsRefused) {
  unsigned char body[kSettingsBodySize];
  Orlo_Settings blob;
  MakeTaggedBlob(blob, body, Entry().current);
  void *none = nullptr;
  std::memcpy(reinterpret_cast<unsigned char *>(&blob) + kTagPointerOffset, &none, sizeof none);
  ClearLog();
  EXPECT_EQ(Orlo_SendSettingsToCam(camera_, &blob), Orlo_ErrBadSettings);
  CallbackLog log;
  EXPECT_EQ(Orlo_QueueSettings(camera_, &blob, CallbackLog::Record, 0, &log, 1), Orlo_ErrBadSettings);
  EXPECT_EQ(PendingCount(camera_), 0);
  EXPECT_TRUE(Eventually([] { return LiveWorkerCount() == 0; }));
  EXPECT_TRUE(Log().empty());
  EXPECT_EQ(log.Count(), 0u);
}

// ---------------------------------------------------------------------------
// A stream restart that fails inside an apply is a failure, and the module
// then knows the camera is not streaming.

struct RestartCase {
  const char *name;
  OrloParam param;
  uint32_t value;
  uint32_t ordinal;  // the start that fails
  uint32_t k;        // its position among that ordinal's calls
};

class RestartFailure : public QueueFixture, public ::testing::WithParamInterface<RestartCase> {};

TEST_P(RestartFailure, SendReportsItAndTheModuleKnows) {
  const RestartCase &c = GetParam();
  Orlo_Settings blob{};
  ASSERT_EQ(Orlo_ReadSettingsFromCam(camera_, &blob), Orlo_Success);
  ASSERT_EQ(Orlo_SetParam(&blob, c.param, c.value), Orlo_Success);
  vendorcam_sim_fail(c.ordinal, VENDORCAM_SIM_FAIL_ONCE, c.k, kSimError);
  EXPECT_EQ(Orlo_SendSettingsToCam(camera_, &blob), Orlo_ErrBadSettings);
  EXPECT_EQ(vendorcam_sim_stream_state(camera_), uint32_t{kStreamIdle});
  ExpectModuleAgrees(camera_);
  EXPECT_EQ(Entry().current.streamingCopy, uint32_t{kStreamIdle});
}

const RestartCase kRestarts[] = {
    {"FormatPath", ParamRoiWidth, 16, 271, 2},       // 271 off, then the failing 271 on
    {"TriggerSwitch", ParamTriggerMode, 5, 178, 1},  // the triggered stream's start
};
INSTANTIATE_TEST_SUITE_P(Faults, RestartFailure, ::testing::ValuesIn(kRestarts),
                         [](const auto &info) { return std::string(info.param.name); });

// A camera count that fails during a rebuild drops the table; the open
// cameras it drops are closed, so that they open again afterwards.
TEST_F(QueueFixture, FailedCountClosesTheCamerasItDrops) {
  CallbackLog log;
  TestFrame f;
  SelectSoftTrigger();
  ASSERT_EQ(Queue(f, log, 0), Orlo_Success);
  ASSERT_TRUE(Eventually([&] { return InFlightKind(camera_) == kFrameJob; }));
  const Orlo_Handle old = camera_;
  ClearLog();
  vendorcam_sim_fail(206, VENDORCAM_SIM_FAIL_ONCE, 1, kSimError);
  uint32_t count = 7;
  EXPECT_EQ(Orlo_ListCameras(nullptr, &count), Orlo_Success);
  EXPECT_EQ(count, 0u);
  bool closed = false;
  for (const auto &call : Log()) closed |= call.ordinal == 149 && call.arg[0] == old;
  EXPECT_TRUE(closed);
  ASSERT_TRUE(Eventually([] { return LiveWorkerCount() == 0; }));
  EXPECT_EQ(f.frame.result, Orlo_ErrFrameFailed);
  camera_ = Open(1);
  TestFrame grabbed;
  EXPECT_EQ(Orlo_GrabFrame(camera_, &grabbed.frame), Orlo_Success);
}

// ---------------------------------------------------------------------------
// A rebuild that drops a camera while a grab captures for it: the grab keeps
// what it uses alive (the address sanitizer build sees any use after free).

TEST_F(QueueFixture, RebuildDuringGrabKeepsTheGrabsStateAlive) {
  ASSERT_EQ(SetStreamState(camera_, 0), Orlo_Success);
  BlockCaptures();
  Orlo_Result grabResult = Orlo_Success;
  TestFrame f;
  std::thread grabber([&] { grabResult = Orlo_GrabFrame(camera_, &f.frame); });
  ASSERT_TRUE(WorkerInCapture());
  ASSERT_EQ(vendorcam_sim_set_cameras("model=139,serial=13901,width=32,height=24,pattern=0,bits=8"), 0);
  uint32_t count = 0;
  ASSERT_EQ(Orlo_ListCameras(nullptr, &count), Orlo_Success);
  vendorcam_sim_block_captures(0);
  grabber.join();
  EXPECT_NE(grabResult, Orlo_Success);
  EXPECT_EQ(FindEntry(camera_), nullptr);
}

}  // namespace
}  // namespace orlo::test
