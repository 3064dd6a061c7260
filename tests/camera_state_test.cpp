// camera_state_test.cpp: a camera's state is one object that outlives a
// rebuild of the table: an open camera with queued work keeps its queue,
// records, counts and worker across a hot plug, and a worker winding down when
// its camera is unplugged keeps the state it uses alive until it has ended, as
// does an exported operation that is inside a vendor call at the time.
#include <chrono>
#include <cstring>
#include <future>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "queue_fixture.h"

namespace orlo::test {
namespace {

class CameraStateTest : public QueueFixture {
 protected:
  static uint32_t List() {
    Orlo_CameraListEntry list[8] = {};
    uint32_t count = 8;
    EXPECT_EQ(Orlo_ListCameras(list, &count), Orlo_Success);
    return count;
  }
};

TEST_F(CameraStateTest, AnOpenCameraKeepsEveryPieceOfItsStateAcrossAHotPlug) {
  CallbackLog log;
  TestFrame frames[3];
  BlockCaptures();
  for (uint32_t i = 0; i < 3; ++i) ASSERT_EQ(Queue(frames[i], log, i), Orlo_Success);
  ASSERT_TRUE(WorkerInCapture());
  CameraEntry *const before = FindEntry(camera_);
  const SettingsRecord records[4] = {before->current, before->defaults, before->minimum, before->maximum};
  os::Mutex *const mutex = before->queueMutex;
  ASSERT_EQ(PendingCount(camera_), 2);

  // A camera plugged in front: the open one moves from number 1 to 2.
  Attach(std::string("model=300,serial=99;") + kSmallColourAndMono);
  ASSERT_EQ(List(), 3u);
  CameraEntry *const after = FindEntry(camera_);
  EXPECT_EQ(after, before) << "the same object, not a copy";
  EXPECT_EQ(EntryAt(1), before);
  EXPECT_EQ(after->cameraNumber, 2);
  EXPECT_EQ(after->queueMutex, mutex);
  EXPECT_EQ(PendingCount(camera_), 2);
  EXPECT_EQ(BusyCount(camera_), 3);
  EXPECT_EQ(after->workerCount, 1);
  EXPECT_EQ(WorkerRunningHint(*after), 1);
  const SettingsRecord now[4] = {after->current, after->defaults, after->minimum, after->maximum};
  EXPECT_EQ(std::memcmp(now, records, sizeof now), 0);

  // The worker goes on with its jobs as if nothing happened, in order.
  vendorcam_sim_block_captures(0);
  ASSERT_TRUE(log.WaitFor(3));
  const std::vector<Completion> calls = log.Calls();
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(calls[i].userData, i);
    EXPECT_EQ(calls[i].result, Orlo_Success);
  }
  ASSERT_TRUE(Eventually([&] { return LiveWorkerCount() == 0; }));
  EXPECT_EQ(after->workerCount, 0);
  // And the camera takes new work.
  TestFrame more;
  ASSERT_EQ(Queue(more, log, 9), Orlo_Success);
  ASSERT_TRUE(log.WaitFor(4));
  EXPECT_EQ(log.Calls()[3].result, Orlo_Success);
}

Gate *g_endGate = nullptr;
void HoldBeforeEnd(Orlo_Handle) {
  if (g_endGate != nullptr) g_endGate->Pass();
}

// A worker that has run its last job and is held just before its end
// decision, for as long as the object lives or until the gate opens.
class HeldWindDown {
 public:
  HeldWindDown() {
    g_endGate = &gate;
    SetWorkerEndDecisionHook(HoldBeforeEnd);
  }
  ~HeldWindDown() {
    gate.Open();
    SetWorkerEndDecisionHook(nullptr);
    g_endGate = nullptr;
  }
  HeldWindDown(const HeldWindDown &) = delete;
  HeldWindDown &operator=(const HeldWindDown &) = delete;
  Gate gate;
};

// The count of cameras listed, 0 when the enumeration fails.
std::future<uint32_t> ListFromAnotherThread() {
  return std::async(std::launch::async, [] {
    Orlo_CameraListEntry list[8] = {};
    uint32_t count = 8;
    return Orlo_ListCameras(list, &count) == Orlo_Success ? count : 0u;
  });
}

// The worker sits just before its end decision when its camera is unplugged
// and the table rebuilt without it. The rebuild's stop waits for it; let go
// meanwhile, it ends normally (not abandoned) on the state it holds, which
// goes with it (ASan and TSan watch the rebuild and the end).
TEST_F(CameraStateTest, ARebuildDuringAWorkersWindDownIsSafe) {
  HeldWindDown held;
  CallbackLog log;
  TestFrame frame;
  ASSERT_EQ(Queue(frame, log, 1), Orlo_Success);
  ASSERT_TRUE(log.WaitFor(1));
  ASSERT_TRUE(held.gate.Entered());
  CameraEntry *const entry = FindEntry(camera_);
  RetainEntry(*entry);  // the test's own reference, to watch the stop begin
  const uint32_t abandoned = AbandonedWorkerCount();

  Attach("model=139,serial=13901,width=32,height=24,pattern=0,bits=8");
  std::future<uint32_t> listed = ListFromAnotherThread();
  ASSERT_TRUE(Eventually([entry] { return entry->stopping.load() != 0; })) << "the rebuild stops the worker";
  EXPECT_NE(listed.wait_for(std::chrono::milliseconds(0)), std::future_status::ready)
      << "the rebuild waits for the worker";
  held.gate.Open();
  ASSERT_EQ(listed.wait_for(kGenerous), std::future_status::ready);
  EXPECT_EQ(listed.get(), 1u);
  EXPECT_EQ(FindCamera(camera_), -1);
  EXPECT_TRUE(Eventually([] { return LiveWorkerCount() == 0; }));
  EXPECT_EQ(AbandonedWorkerCount(), abandoned) << "the worker ended by itself";
  EXPECT_EQ(entry->workerCount, 0);
  ReleaseEntry(entry);
  EXPECT_EQ(log.Count(), 1u);
  EXPECT_EQ(log.Calls()[0].result, Orlo_Success);
}

// The same worker held past the stop bound: the rebuild gives up waiting,
// abandons it and returns; let go afterwards, the worker ends without
// touching the camera or calling back, and its state lives until then.
TEST_F(CameraStateTest, ARebuildAbandonsAWorkerThatOutlivesTheStopBound) {
  const ScopedModuleTimes shortBound({kSuiteTimes.settleMs, 50});
  HeldWindDown held;
  CallbackLog log;
  TestFrame frame;
  ASSERT_EQ(Queue(frame, log, 1), Orlo_Success);
  ASSERT_TRUE(log.WaitFor(1));
  ASSERT_TRUE(held.gate.Entered());
  const uint32_t abandoned = AbandonedWorkerCount();

  Attach("model=139,serial=13901,width=32,height=24,pattern=0,bits=8");
  ASSERT_EQ(List(), 1u);  // after the bound, with the worker still held
  EXPECT_EQ(FindCamera(camera_), -1);
  EXPECT_EQ(AbandonedWorkerCount(), abandoned + 1);
  EXPECT_EQ(LiveWorkerCount(), 1u);
  held.gate.Open();
  EXPECT_TRUE(Eventually([] { return LiveWorkerCount() == 0; }));
  EXPECT_EQ(log.Count(), 1u);
}

// Exports that go on using the camera's state after a vendor call. The call is
// slowed down, the camera unplugged and the table rebuilt while it runs; the
// export then finishes on the state it holds (ASan watches for a freed entry).
struct AcrossRebuildCase {
  const char *name;
  uint32_t slowOrdinal;
  Orlo_Result (*run)(Orlo_Handle camera, Orlo_Settings &blob);
};

void PrintTo(const AcrossRebuildCase &c, std::ostream *out) { *out << c.name; }

Orlo_Result RunAutoExpose(Orlo_Handle, Orlo_Settings &blob) { return Orlo_AutoExpose(&blob, 0, 0, 0, 0); }
Orlo_Result RunStreamingStart(Orlo_Handle camera, Orlo_Settings &) { return Orlo_SetStreaming(camera, 1); }

class AcrossRebuildTest : public CameraStateTest, public ::testing::WithParamInterface<AcrossRebuildCase> {
  void TearDown() override {
    vendorcam_sim_set_delay(GetParam().slowOrdinal, 0);
    CameraStateTest::TearDown();
  }
};

TEST_P(AcrossRebuildTest, AnExportInsideAVendorCallOutlivesTheCamerasEntry) {
  const AcrossRebuildCase &c = GetParam();
  ASSERT_EQ(SetStreamState(camera_, 0), Orlo_Success);
  Orlo_Settings blob{};
  ASSERT_EQ(Orlo_ReadSettingsFromCam(camera_, &blob), Orlo_Success);
  vendorcam_sim_set_delay(c.slowOrdinal, 1500);
  std::future<Orlo_Result> running = std::async(std::launch::async, [&] { return c.run(camera_, blob); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // well inside the slow call
  Attach("model=139,serial=13901,width=32,height=24,pattern=0,bits=8");
  ASSERT_EQ(List(), 1u);
  ASSERT_EQ(FindCamera(camera_), -1) << "the rebuild dropped the camera";
  ASSERT_EQ(running.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  running.get();  // whatever the unplugged camera answered; the point is the state it used
}

INSTANTIATE_TEST_SUITE_P(Exports, AcrossRebuildTest,
                         ::testing::Values(AcrossRebuildCase{"AutoExpose", 207, RunAutoExpose},
                                           AcrossRebuildCase{"SetStreaming", 271, RunStreamingStart}),
                         [](const ::testing::TestParamInfo<AcrossRebuildCase> &info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace orlo::test
