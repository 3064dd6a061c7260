// fault_sweep_test.cpp: every exported operation that calls the vendor
// library, with each of its vendor calls made to fail, once and from that
// call on. Each operation's calls are learnt from the simulator's call log in
// a clean run first. After each fault the result must be one the operation
// may give, the module's frame format and stream state must be the
// simulated camera's, and the next ordinary operation (faults cleared) must
// work. Under the address sanitizer the same sweep finds leaks.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "acquisition/job_queue.h"
#include "core/camera_table.h"
#include "core/stream_state.h"
#include "orlo_ext.h"
#include "queue_fixture.h"

namespace orlo::test {
namespace {

constexpr uint32_t kSimError = 99;  // an error number the simulator never reports itself
constexpr uint32_t kConvertedBytes = kWidth * kHeight * 6;

// The state an operation starts from.
enum class Start { Listed, Idle, Streaming, SoftTriggerWaiting };

struct Sweep;
using Operation = std::function<Orlo_Result(Sweep &)>;

struct OperationCase {
  const char *name;
  Start start;
  Operation run;
  std::set<Orlo_Result> results;  // what the operation may answer under any vendor fault
};

// One run's camera and what it holds for the operation.
struct Sweep {
  Orlo_Handle camera = 0;
  CallbackLog log;
  TestFrame frame{kConvertedBytes};
  TestFrame other{kConvertedBytes};
  Orlo_Settings blob{};
};

bool Agrees(Orlo_Handle camera, std::string &why) {
  CameraEntry *entry = FindEntry(camera);
  if (entry == nullptr) return true;  // closed or dropped: nothing of it is believed
  FrameFormat cam{};
  if (vendorcam_sim_get_format(camera, &cam) != 0) return true;
  const SettingsRecord current = ReadCurrent(*entry);
  if (std::memcmp(&cam, &current.format, sizeof cam) != 0) why += "frame format differs; ";
  if (current.streamingCopy != vendorcam_sim_stream_state(camera)) {
    why += "stream state " + std::to_string(current.streamingCopy) + " but camera " +
           std::to_string(vendorcam_sim_stream_state(camera)) + "; ";
  }
  return why.empty();
}

// The module's image size from its current record: what a host would allocate.
uint32_t FrameBytesOf(Orlo_Handle camera) {
  uint32_t bytes = 0;
  Orlo_GetInfo(camera, InfoImageBytes, &bytes);
  uint32_t raw = 0;
  Orlo_GetInfo(camera, InfoRawImageBytes, &raw);
  return bytes > raw ? bytes : raw;
}

Orlo_Result QueueAndWait(Sweep &s, Orlo_Result queued) {
  if (queued != Orlo_Success) return queued;
  if (!s.log.WaitFor(1)) return Orlo_ErrTimeout;
  return s.log.Calls()[0].result;
}

Orlo_Result ChangedBlob(Sweep &s, OrloParam param, uint32_t value) {
  Orlo_Result r = Orlo_ReadSettingsFromCam(s.camera, &s.blob);
  if (r == Orlo_Success) r = Orlo_SetParam(&s.blob, param, value);
  return r;
}

const std::set<Orlo_Result> kSendResults = {Orlo_Success, Orlo_ErrBadSettings};
const std::set<Orlo_Result> kFrameResults = {Orlo_Success,         Orlo_ErrTimeout,      Orlo_ErrFrameFailed,
                                             Orlo_ErrNotStreaming, Orlo_ErrStreamFailed, Orlo_ErrBadSettings};

std::vector<OperationCase> Operations() {
  return {
      {"Open",
       Start::Listed,
       [](Sweep &s) { return Orlo_OpenCamera(1, &s.camera); },
       {Orlo_Success, Orlo_ErrOpenFailed, Orlo_ErrOpenVendor17, Orlo_ErrOpenVendor18, Orlo_ErrBadSettings}},
      {"Close",
       Start::Streaming,
       [](Sweep &s) { return Orlo_CloseCamera(s.camera); },
       {Orlo_Success, Orlo_ErrInvalidHandle}},
      {"List",
       Start::Streaming,
       [](Sweep &) {
         uint32_t count = 0;
         return Orlo_ListCameras(nullptr, &count);
       },
       {Orlo_Success, Orlo_ErrEnumerationFailed}},
      {"SendExposure", Start::Streaming,
       [](Sweep &s) {
         const Orlo_Result r = ChangedBlob(s, ParamExposure, 20000);
         return r != Orlo_Success ? r : Orlo_SendSettingsToCam(s.camera, &s.blob);
       },
       kSendResults},
      {"SendRegionStreaming", Start::Streaming,
       [](Sweep &s) {
         const Orlo_Result r = ChangedBlob(s, ParamRoiWidth, 16);
         return r != Orlo_Success ? r : Orlo_SendSettingsToCam(s.camera, &s.blob);
       },
       kSendResults},
      {"SendSixteenBitIdle", Start::Idle,
       [](Sweep &s) {
         const Orlo_Result r = ChangedBlob(s, ParamCameraFormat, 5);
         return r != Orlo_Success ? r : Orlo_SendSettingsToCam(s.camera, &s.blob);
       },
       kSendResults},
      {"SendSoftwareTrigger", Start::Streaming,
       [](Sweep &s) {
         const Orlo_Result r = ChangedBlob(s, ParamTriggerMode, 5);
         return r != Orlo_Success ? r : Orlo_SendSettingsToCam(s.camera, &s.blob);
       },
       kSendResults},
      {"QueueSettings", Start::Streaming,
       [](Sweep &s) {
         const Orlo_Result r = ChangedBlob(s, ParamBinning, 2);
         if (r != Orlo_Success) return r;
         return QueueAndWait(s, Orlo_QueueSettings(s.camera, &s.blob, CallbackLog::Record, 0, &s.log, 1));
       },
       kSendResults},
      {"QueueFrame", Start::Streaming,
       [](Sweep &s) {
         return QueueAndWait(s, Orlo_QueueFrame(s.camera, &s.frame.frame, CallbackLog::Record, 0, &s.log, 1));
       },
       kFrameResults},
      {"Trigger", Start::SoftTriggerWaiting,
       [](Sweep &s) {
         const Orlo_Result r = Orlo_Trigger(s.camera);
         return r != Orlo_Success ? r : QueueAndWait(s, Orlo_Success);
       },
       kFrameResults},
      {"Abort", Start::SoftTriggerWaiting, [](Sweep &s) { return Orlo_Abort(s.camera); }, {Orlo_Success}},
      {"GrabIdle", Start::Idle, [](Sweep &s) { return Orlo_GrabFrame(s.camera, &s.frame.frame); }, kFrameResults},
      {"GrabStreaming", Start::Streaming, [](Sweep &s) { return Orlo_GrabFrame(s.camera, &s.frame.frame); },
       kFrameResults},
      {"GrabConverted",
       Start::Idle,
       [](Sweep &s) {
         Orlo_Result r = ChangedBlob(s, ParamConvert, 1);
         if (r == Orlo_Success) r = Orlo_SetParam(&s.blob, ParamOutputFormat, Orlo_FormatRgb24);
         if (r == Orlo_Success) r = Orlo_SendSettingsToCam(s.camera, &s.blob);
         return r != Orlo_Success ? r : Orlo_GrabFrame(s.camera, &s.frame.frame);
       },
       {Orlo_Success, Orlo_ErrBadSettings, Orlo_ErrTimeout, Orlo_ErrFrameFailed, Orlo_ErrStreamFailed}},
      {"StopStreaming",
       Start::Streaming,
       [](Sweep &s) { return OrloExt_StopStreaming(s.camera); },
       {Orlo_Success, Orlo_ErrStreamFailed}},
      {"StreamOn",
       Start::Idle,
       [](Sweep &s) { return Orlo_SetStreaming(s.camera, 1); },
       {Orlo_Success, Orlo_ErrBadSettings, Orlo_ErrStreamFailed}},
      {"BayerToRgb",
       Start::Idle,
       [](Sweep &s) {
         Orlo_Result r = Orlo_GrabFrame(s.camera, &s.other.frame);
         if (r != Orlo_Success) return r;
         s.frame.frame.format = Orlo_FormatRgb24;
         return Orlo_BayerToRgb(0, &s.other.frame, &s.frame.frame);
       },
       // A failed conversion answers the vendor's own error number.
       {Orlo_Success, Orlo_ErrTimeout, Orlo_ErrFrameFailed, Orlo_ErrStreamFailed, Orlo_ErrNotSupported,
        Orlo_ErrBadSettings, Orlo_Result{kSimError}}},
      {"AutoExpose",
       Start::Idle,
       [](Sweep &s) {
         const Orlo_Result r = Orlo_ReadSettingsFromCam(s.camera, &s.blob);
         return r != Orlo_Success ? r : Orlo_AutoExpose(&s.blob, 0, 0, kWidth, kHeight);
       },
       // A measurement the camera could not make answers Orlo_ErrFrameFailed.
       {Orlo_Success, Orlo_ErrStreamFailed, Orlo_ErrBadSettings, Orlo_ErrFrameFailed}},
      {"WhiteBalance",
       Start::Idle,
       [](Sweep &s) {
         const Orlo_Result r = Orlo_ReadSettingsFromCam(s.camera, &s.blob);
         return r != Orlo_Success ? r : Orlo_WhiteBalance(&s.blob, 0, 0, kWidth, kHeight);
       },
       {Orlo_Success, Orlo_ErrStreamFailed, Orlo_ErrBadSettings, Orlo_ErrFrameFailed}},
  };
}

void PrintTo(const OperationCase &c, std::ostream *os) { *os << c.name; }

class FaultSweep : public SimFixture, public ::testing::WithParamInterface<OperationCase> {
 protected:
  void TearDown() override {
    Finish();
    SimFixture::TearDown();
  }

  // A fresh simulator and module with camera 1 in the case's start state.
  void Prepare(Start start) {
    Finish();
    Orlo_ReleaseDriver();
    vendorcam_sim_reset();
    vendorcam_sim_set_timing(VENDORCAM_SIM_TIMING_FAST);
    sweep_ = std::make_unique<Sweep>();
    Attach(kSmallColourAndMono);
    if (start == Start::Listed) {
      uint32_t count = 0;
      ASSERT_EQ(Orlo_ListCameras(nullptr, &count), Orlo_Success);
      return;
    }
    sweep_->camera = Open(1);
    if (start == Start::Idle) return;
    if (start == Start::SoftTriggerWaiting) {
      Orlo_Settings blob{};
      ASSERT_EQ(Orlo_ReadSettingsFromCam(sweep_->camera, &blob), Orlo_Success);
      ASSERT_EQ(Orlo_SetParam(&blob, ParamTriggerMode, 5), Orlo_Success);
      ASSERT_EQ(Orlo_SendSettingsToCam(sweep_->camera, &blob), Orlo_Success);
    }
    ASSERT_EQ(Orlo_SetStreaming(sweep_->camera, 1), Orlo_Success);
    if (start == Start::SoftTriggerWaiting) {
      ASSERT_EQ(Orlo_QueueFrame(sweep_->camera, &sweep_->frame.frame, CallbackLog::Record, 0, &sweep_->log, 1),
                Orlo_Success);
      ASSERT_TRUE(Eventually([&] { return InFlightKind(sweep_->camera) == kFrameJob; }));
    }
  }

  // Every worker stopped before the module's table goes.
  void Finish() {
    if (sweep_ != nullptr && sweep_->camera != 0) Orlo_Abort(sweep_->camera);
    EXPECT_TRUE(Eventually([] { return LiveWorkerCount() == 0; }));
  }

  // The ordinals the operation calls on a clean run, in order.
  std::vector<uint32_t> Learn(const OperationCase &c) {
    Prepare(c.start);
    ClearLog();
    EXPECT_EQ(c.run(*sweep_), Orlo_Success) << c.name << " fails without a fault";
    Finish();
    return Ordinals();
  }

  // After the fault: the module agrees with the camera, and with the faults
  // cleared the camera works again (reopened when the fault left it closed).
  void CheckAfter(const std::string &what) {
    vendorcam_sim_clear_faults();
    Finish();
    std::string why;
    EXPECT_TRUE(Agrees(sweep_->camera, why)) << what << ": " << why;
    if (FindEntry(sweep_->camera) == nullptr) {
      uint32_t count = 0;
      ASSERT_EQ(Orlo_ListCameras(nullptr, &count), Orlo_Success) << what;
      Orlo_Handle h = 0;
      ASSERT_EQ(Orlo_OpenCamera(1, &h), Orlo_Success) << what;
      sweep_->camera = h;
    }
    TestFrame f(FrameBytesOf(sweep_->camera));
    EXPECT_EQ(Orlo_GrabFrame(sweep_->camera, &f.frame), Orlo_Success) << what;
    why.clear();
    EXPECT_TRUE(Agrees(sweep_->camera, why)) << what << " after the next grab: " << why;
  }

  std::unique_ptr<Sweep> sweep_;
};

TEST_P(FaultSweep, EveryVendorCallFailingOnceAndFromThenOn) {
  const OperationCase &c = GetParam();
  const std::vector<uint32_t> calls = Learn(c);
  uint32_t positions = 0;
  for (size_t i = 0; i < calls.size(); ++i) {
    uint32_t k = 0;  // the call's position among the calls of its ordinal
    for (size_t j = 0; j <= i; ++j) k += calls[j] == calls[i];
    for (uint32_t mode : {uint32_t{VENDORCAM_SIM_FAIL_ONCE}, uint32_t{VENDORCAM_SIM_FAIL_FROM}}) {
      const std::string what = std::string(c.name) + ": call " + std::to_string(i) + " (ordinal " +
                               std::to_string(calls[i]) + ", #" + std::to_string(k) +
                               (mode == VENDORCAM_SIM_FAIL_ONCE ? ") failing once" : ") failing from then on");
      Prepare(c.start);
      vendorcam_sim_fail(calls[i], mode, k, kSimError);
      const Orlo_Result r = c.run(*sweep_);
      EXPECT_TRUE(c.results.count(r) == 1) << what << ": result " << r;
      CheckAfter(what);
      ++positions;
      if (HasFatalFailure()) return;
    }
  }
  std::printf("sweep %s: %zu vendor calls, %u faulted runs\n", c.name, calls.size(), positions);
}

INSTANTIATE_TEST_SUITE_P(Exports, FaultSweep, ::testing::ValuesIn(Operations()),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orlo::test
