// simcam_stream_test.cpp: the simulated library's stream state machine, the
// captures each stream allows, frame sizes, blocked captures, conversions and
// the one-shot exposure and white balance.
#include <atomic>
#include <thread>

#include "hal/os.h"
#include "simcam_fixture.h"

namespace simcam::test {
namespace {

// Runs the simulated library's streams and captures on a colour and a monochrome camera, both set
// to a small 64 x 48 format. Captures depend on the stream state, so a test starts the stream it
// needs first, and stops it before changing the format. Sizes are checked by filling a buffer with
// a marker byte and looking for the marker behind the expected end. Blocked captures run on a
// second thread, and the test waits until the library reports them as waiting before it acts. The
// constants are the values `vendorcam_sim_stream_state` returns.
constexpr uint32_t kIdle = 0, kVideo = 1, kTriggered = 2;

class StreamTest : public SimcamTest {
 protected:
  void SetUp() override {
    SimcamTest::SetUp();
    Attach("model=485,serial=1,pattern=8,bits=12;model=139,serial=2,pattern=0,bits=10");
    colour = Open(1);
    mono = Open(2);
    // The small format has to be set here, before any stream runs, because a running stream
    // refuses a format change. It also bounds what captures write into the shared buffer.
    const WireFormat small = Format(0, 0, 64, 48);
    ASSERT_NE(vc.writeFrameFormat(colour, &small, 30.0f), 0u);
    ASSERT_NE(vc.writeFrameFormat(mono, &small, 30.0f), 0u);
  }
  // Any state other than kVideo starts the triggered stream, kIdle included, so callers test for
  // kIdle before calling.
  uint32_t Start(uint32_t handle, uint32_t state) {
    if (state == kVideo) return vc.setVideoStream(handle, 1, 0);
    WireRequest request{};
    return vc.startTriggeredStream(handle, &request);
  }
  uint32_t colour = 0, mono = 0;
  // Room for 18432 bytes: two 8-bit frames take 6144, and an unscaled 64 x 48 capture at three
  // bytes per pixel takes 9216.
  std::vector<uint8_t> buffer = std::vector<uint8_t>(64 * 48 * 2 * 3, 0);
};

// Which capture each state allows: 277 and 147 the video stream, 273 the
// triggered one; a capture in another state fails with 22 and writes nothing.
TEST_F(StreamTest, EachCaptureNeedsItsStream) {
  const WireFormat format = Format(0, 0, 64, 48);
  struct Row {
    uint32_t state;
    bool frames, triggered, scaled;
  };
  for (const Row &row :
       {Row{kIdle, false, false, false}, Row{kVideo, true, false, true}, Row{kTriggered, false, true, false}}) {
    if (row.state != kIdle) {
      ASSERT_NE(Start(colour, row.state), 0u);
    }
    EXPECT_EQ(vendorcam_sim_stream_state(colour), row.state);
    struct Capture {
      bool allowed;
      uint32_t result;
    };
    // The braces evaluate the three captures in order, and all of them have run before the first
    // result is checked. A refused capture must therefore leave the stream state alone, or the
    // ones after it would give the wrong result.
    const Capture captures[] = {{row.frames, vc.readFrames(colour, 1, buffer.data())},
                                {row.triggered, vc.takeTriggeredFrame(colour, buffer.data())},
                                {row.scaled, vc.captureScaled(colour, &format, buffer.data(), 1)}};
    for (const Capture &capture : captures) {
      EXPECT_EQ(capture.result != 0, capture.allowed) << "state " << row.state;
    }
    // Neither result is checked, because the right stop call depends on the row. From the
    // triggered state the first is refused and the second goes back to idle; from video the first
    // does the work and the second is accepted in idle.
    vc.setVideoStream(colour, 0, 0);
    vc.stopTriggeredStream(colour);
  }
  std::vector<uint8_t> untouched(buffer.size(), 0xAB);
  // The stream is idle again here, so the capture must fail, and the marker bytes show that it
  // wrote nothing.
  buffer = untouched;
  EXPECT_EQ(vc.readFrames(colour, 1, buffer.data()), 0u);
  EXPECT_EQ(vc.lastError(), 22u);
  EXPECT_EQ(buffer, untouched);
}

TEST_F(StreamTest, StreamTransitions) {
  struct Step {
    int op;  // 0: 271 off, 1: 271 on, 2: 178, 3: 173
    bool ok;
    uint32_t after;
  };
  // Starting either stream while it already runs succeeds, and starting one while the other runs
  // switches over directly. Stopping is stricter: each stop call works in its own state and in
  // idle, but is refused while the other stream runs, leaving that stream as it was. The steps
  // build on each other, so their order matters.
  const Step steps[] = {{0, true, kIdle},   {3, true, kIdle},      {1, true, kVideo},      {1, true, kVideo},
                        {3, false, kVideo}, {2, true, kTriggered}, {0, false, kTriggered}, {2, true, kTriggered},
                        {1, true, kVideo},  {0, true, kIdle},      {2, true, kTriggered},  {3, true, kIdle}};
  WireRequest request{};
  for (const Step &step : steps) {
    uint32_t result = step.op == 0   ? vc.setVideoStream(colour, 0, 0)
                      : step.op == 1 ? vc.setVideoStream(colour, 1, 0)
                      : step.op == 2 ? vc.startTriggeredStream(colour, &request)
                                     : vc.stopTriggeredStream(colour);
    EXPECT_EQ(result != 0, step.ok) << "op " << step.op;
    if (!step.ok) {
      EXPECT_EQ(vc.lastError(), 22u);
    }
    EXPECT_EQ(vendorcam_sim_stream_state(colour), step.after) << "op " << step.op;
  }
  // The last step left the camera idle, a state from which a start is allowed, so the null request
  // alone causes the 21.
  EXPECT_EQ(vc.startTriggeredStream(colour, nullptr), 0u);
  EXPECT_EQ(vc.lastError(), 21u);
}

TEST_F(StreamTest, StreamsArePerCamera) {
  ASSERT_NE(vc.setVideoStream(colour, 1, 0), 0u);
  EXPECT_EQ(vendorcam_sim_stream_state(mono), kIdle);
  EXPECT_EQ(vc.readFrames(mono, 1, buffer.data()), 0u);
}

TEST_F(StreamTest, ReadFramesWritesCountFramesOfTheFormatSize) {
  struct Row {
    WireFormat format;
    size_t frameSize;
  };
  // A frame is width / binX times height / binY, both rounded down, times two bytes at pixel depth
  // 1. For the last row 65 / 3 = 21 and 49 / 4 = 12, so 21 * 12 * 2 = 504 bytes.
  const Row rows[] = {{Format(0, 0, 64, 48), 64 * 48},
                      {Format(8, 4, 64, 48, 1), 64 * 48 * 2},
                      {Format(0, 0, 64, 48, 0, 2, 2), 32 * 24},
                      {Format(0, 0, 65, 49, 1, 3, 4), 21 * 12 * 2}};
  for (const Row &row : rows) {
    ASSERT_NE(vc.writeFrameFormat(mono, &row.format, 30.0f), 0u);
    ASSERT_NE(vc.setVideoStream(mono, 1, 0), 0u);
    // There is space for a third frame plus 16 bytes, so a count taken one too high shows up as
    // overwritten markers instead of a write past the vector.
    std::vector<uint8_t> out(row.frameSize * 3 + 16, 0xCD);
    ASSERT_NE(vc.readFrames(mono, 2, out.data()), 0u);
    for (size_t i = row.frameSize * 2; i < out.size(); ++i) ASSERT_EQ(out[i], 0xCD) << "byte " << i;
    // One changed byte is enough, since image data may contain 0xCD itself.
    bool written = false;
    for (size_t i = 0; i < row.frameSize * 2; ++i) written |= out[i] != 0xCD;
    EXPECT_TRUE(written);
    // Without this stop the next row's format would be refused.
    ASSERT_NE(vc.setVideoStream(mono, 0, 0), 0u);
  }
}

TEST_F(StreamTest, SixteenBitSamplesFollowTheByteOrderFlag) {
  for (uint32_t flags : {0u, 0x80000000u}) {
    // The flag value is given to the simulated camera as the flags of property 80, in decimal.
    std::string text = "model=139,serial=5,pattern=0,bits=10,flags.80=" + std::to_string(flags);
    Attach(text.c_str());
    uint32_t handle = Open(1);
    const WireFormat format = Format(0, 0, 64, 48, 1);
    ASSERT_NE(vc.writeFrameFormat(handle, &format, 30.0f), 0u);
    ASSERT_NE(vc.setVideoStream(handle, 1, 0), 0u);
    std::vector<uint16_t> samples(64 * 48);
    ASSERT_NE(vc.readFrames(handle, 1, samples.data()), 0u);
    uint16_t lowBits = 0;
    for (uint16_t s : samples) {
      // With the flag set the samples are used as they are read; without it their two bytes are
      // swapped first. A full-scale 10-bit sample is 0xFFC0; in the wrong order it reads 0xC0FF,
      // whose low bits are set and would fail the check.
      uint16_t value = flags ? s : static_cast<uint16_t>((s >> 8) | (s << 8));
      // Ten bits at the top of a 16-bit word leave 16 - 10 = 6 low bits, mask 0x3F. The OR keeps
      // any such bit seen in any sample, so one check after the loop covers the frame.
      lowBits |= value & 0x3F;
    }
    EXPECT_EQ(lowBits, 0) << "10 significant bits, MSB-aligned, flags " << flags;
    ASSERT_NE(vc.close(handle), 0u);
  }
}

TEST_F(StreamTest, FrameCounterCountsDeliveredFrames) {
  ASSERT_NE(vc.setVideoStream(colour, 1, 0), 0u);
  ASSERT_NE(vc.readFrames(colour, 2, buffer.data()), 0u);
  const WireFormat format = Format(0, 0, 64, 48);
  ASSERT_NE(vc.captureScaled(colour, &format, buffer.data(), 1), 0u);
  // A call for two frames adds 2 and a scaled capture adds 1. The other camera's counter stays at
  // 0, so the count is kept per camera.
  EXPECT_EQ(vendorcam_sim_frame_counter(colour), 3u);
  EXPECT_EQ(vendorcam_sim_frame_counter(mono), 0u);
}

TEST_F(StreamTest, FramesChangeFromFrameToFrame) {
  ASSERT_NE(vc.setVideoStream(colour, 1, 0), 0u);
  const WireFormat full = Format(0, 0, 2592, 1944);
  // The format can change only with the stream stopped, so it is stopped here and started again
  // after the write.
  ASSERT_NE(vc.setVideoStream(colour, 0, 0), 0u);
  ASSERT_NE(vc.writeFrameFormat(colour, &full, 30.0f), 0u);
  ASSERT_NE(vc.setVideoStream(colour, 1, 0), 0u);
  // Two full-sensor 8-bit frames follow each other in one buffer, and the comparison below sets
  // the first half against the second.
  std::vector<uint8_t> frames(2592 * 1944 * 2);
  ASSERT_NE(vc.readFrames(colour, 2, frames.data()), 0u);
  EXPECT_FALSE(std::equal(frames.begin(), frames.begin() + 2592 * 1944, frames.begin() + 2592 * 1944));
}

TEST_F(StreamTest, ScaledCaptureSizeFollowsTheFactorCode) {
  ASSERT_NE(vc.setVideoStream(colour, 1, 0), 0u);
  // This format is passed with the capture and differs from the 64 x 48 one the stream was set up
  // with; the output size follows the format passed here.
  const WireFormat format = Format(0, 0, 32, 16, 0, 2, 2);  // 16 x 8 binned
  struct Row {
    uint32_t code, scale;
  };
  // The code is not the scale itself: 4 means three times and 8 means four times. For code 4 the
  // output is 16 * 3 by 8 * 3 pixels at three bytes, 3456 bytes in all.
  for (const Row &row : {Row{1, 1}, Row{2, 2}, Row{4, 3}, Row{8, 4}}) {
    size_t size = 16 * row.scale * 8 * row.scale * 3;
    std::vector<uint8_t> out(size + 32, 0xEE);
    ASSERT_NE(vc.captureScaled(colour, &format, out.data(), row.code), 0u) << row.code;
    for (size_t i = size; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE) << "code " << row.code << " byte " << i;
  }
  // Code 3 is refused although a threefold scale exists, because that scale is selected by code 4.
  for (uint32_t code : {0u, 3u, 16u}) {
    EXPECT_EQ(vc.captureScaled(colour, &format, buffer.data(), code), 0u) << code;
    EXPECT_EQ(vc.lastError(), 21u);
  }
  // 2590 + 64 runs past the 2592 columns of the sensor, so the region is refused even though its
  // size alone would fit.
  const WireFormat outside = Format(2590, 0, 64, 16);
  EXPECT_EQ(vc.captureScaled(colour, &outside, buffer.data(), 1), 0u);
  EXPECT_EQ(vc.captureScaled(colour, nullptr, buffer.data(), 1), 0u);
}

TEST_F(StreamTest, CapturesRefuseNullBuffersAndZeroCounts) {
  // With the video stream running, the state cannot be the reason for a failure, which leaves the
  // arguments.
  ASSERT_NE(vc.setVideoStream(colour, 1, 0), 0u);
  EXPECT_EQ(vc.readFrames(colour, 1, nullptr), 0u);
  EXPECT_EQ(vc.lastError(), 21u);
  EXPECT_EQ(vc.readFrames(colour, 0, buffer.data()), 0u);
  EXPECT_EQ(vc.lastError(), 21u);
}

TEST_F(StreamTest, BlockedCaptureWaitsUntilReleasedAndCompletesNormally) {
  ASSERT_NE(vc.setVideoStream(colour, 1, 0), 0u);
  vendorcam_sim_block_captures(1);
  // 99 is neither the 0 of a failure nor the 1 of a success here, so it shows that the call has
  // not returned yet.
  std::atomic<uint32_t> result{99};
  std::thread worker([&] { result = vc.readFrames(colour, 1, buffer.data()); });
  // Waiting until the capture is reported as blocked comes first; without it the checks below
  // could run before the worker has entered the library.
  ASSERT_EQ(vendorcam_sim_wait_blocked(1, 10000), 1);
  EXPECT_EQ(vendorcam_sim_blocked_captures(), 1u);
  EXPECT_EQ(result.load(), 99u) << "still inside the library";
  uint32_t model = 0;
  EXPECT_NE(vc.readModel(colour, &model), 0u) << "other calls go on while a capture is blocked";
  vendorcam_sim_release_captures(1);
  worker.join();
  EXPECT_EQ(result.load(), 1u);
  EXPECT_EQ(vendorcam_sim_blocked_captures(), 0u);
  // The delayed capture counts one frame, just as an unblocked one does.
  EXPECT_EQ(vendorcam_sim_frame_counter(colour), 1u);
}

TEST_F(StreamTest, TurningTheBlockOffReleasesEveryWaitingCapture) {
  ASSERT_NE(vc.setVideoStream(colour, 1, 0), 0u);
  ASSERT_NE(Start(mono, kTriggered), 0u);
  vendorcam_sim_block_captures(1);
  // Both captures can write at the same moment once they are let go, so each needs its own buffer.
  std::vector<uint8_t> second(buffer.size());
  std::atomic<uint32_t> a{99}, b{99};
  std::thread first([&] { a = vc.readFrames(colour, 1, buffer.data()); });
  std::thread other([&] { b = vc.takeTriggeredFrame(mono, second.data()); });
  ASSERT_EQ(vendorcam_sim_wait_blocked(2, 10000), 1);
  // No releases are handed out here: switching the block off must wake both waiting captures, on
  // different cameras and of different kinds.
  vendorcam_sim_block_captures(0);
  first.join();
  other.join();
  EXPECT_EQ(a.load(), 1u);
  EXPECT_EQ(b.load(), 1u);
}

TEST_F(StreamTest, ReleaseGivenBeforehandLetsTheNextCapturePass) {
  ASSERT_NE(vc.setVideoStream(colour, 1, 0), 0u);
  vendorcam_sim_block_captures(1);
  // A release given while nothing waits is kept for the next capture. The capture runs on the
  // test's own thread, so a lost release would leave the test hanging.
  vendorcam_sim_release_captures(1);
  EXPECT_NE(vc.readFrames(colour, 1, buffer.data()), 0u);
  EXPECT_EQ(vendorcam_sim_wait_blocked(1, 0), 0);
}

TEST_F(StreamTest, CaptureBlockedWhileItsCameraIsClosedFails) {
  ASSERT_NE(vc.setVideoStream(colour, 1, 0), 0u);
  vendorcam_sim_block_captures(1);
  std::atomic<uint32_t> result{99};
  std::thread worker([&] { result = vc.readFrames(colour, 1, buffer.data()); });
  ASSERT_EQ(vendorcam_sim_wait_blocked(1, 10000), 1);
  // Closing must succeed while a capture is still waiting inside the library. Once released, that
  // capture returns 0 instead of delivering a frame for the closed handle.
  ASSERT_NE(vc.close(colour), 0u);
  vendorcam_sim_release_captures(1);
  worker.join();
  EXPECT_EQ(result.load(), 0u);
}

// Carries the arguments of a capture through the single void pointer that a thread function
// receives. It holds plain pointers to objects of the test, so these have to stay alive for as
// long as the worker runs.
struct BlockedCapture {
  Ordinals *vc;
  uint32_t handle;
  uint8_t *buffer;
};

// A worker ended by force while its capture waits leaves the library usable.
TEST_F(StreamTest, WorkerTerminatedInsideABlockedCaptureLeavesNoLockHeld) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer does not follow locks through thread cancellation";
#endif
  ASSERT_NE(vc.setVideoStream(colour, 1, 0), 0u);
  vendorcam_sim_block_captures(1);
  BlockedCapture arg{&vc, colour, buffer.data()};
  uint32_t threadId = 0;
  // The lambda captures nothing, so it can be passed as a plain function, and everything it needs
  // comes through `arg`.
  orlo::os::Thread *thread = orlo::os::ThreadCreate(
      [](void *p) {
        auto *a = static_cast<BlockedCapture *>(p);
        a->vc->readFrames(a->handle, 1, a->buffer);
      },
      &arg, &threadId);
  ASSERT_NE(thread, nullptr);
  ASSERT_EQ(vendorcam_sim_wait_blocked(1, 10000), 1);
  // The worker is ended while it waits, before the block is switched off, so it does not go on to
  // finish its capture.
  ASSERT_TRUE(orlo::os::ThreadTerminate(thread));
  orlo::os::ThreadClose(thread);
  uint32_t model = 0;
  // This call and the capture at the end would hang or fail if the ended worker had left a lock
  // held. The blocked count must also fall to 0, which shows that the ended capture is no longer
  // counted as waiting.
  EXPECT_NE(vc.readModel(colour, &model), 0u);
  vendorcam_sim_block_captures(0);
  EXPECT_EQ(vendorcam_sim_blocked_captures(), 0u);
  EXPECT_NE(vc.readFrames(colour, 1, buffer.data()), 0u);
}

TEST_F(StreamTest, ConversionsNeedACameraAndValidArguments) {
  const WireConversion conv{8, 0};
  // One destination and one source serve all five conversions, with six and two bytes per pixel.
  // The source therefore also covers the calls that pass 1 for two-byte samples.
  std::vector<uint8_t> dst(64 * 48 * 6);
  std::vector<uint8_t> src(64 * 48 * 2, 100);
  const Ordinals::ConvertFn calls[] = {vc.convertTo3, vc.convertTo2, vc.convertTo8, vc.convertTo11, vc.convertTo10};
  for (Ordinals::ConvertFn convert : calls) {
    EXPECT_NE(convert(colour, dst.data(), src.data(), 64, 48, 0, &conv), 0u);
    EXPECT_NE(convert(mono, dst.data(), src.data(), 64, 48, 1, &conv), 0u);
    EXPECT_EQ(convert(colour, nullptr, src.data(), 64, 48, 0, &conv), 0u);
    EXPECT_EQ(vc.lastError(), 21u);
    // Of the values tried for this argument, 0 and 1 are accepted and 2 is refused.
    EXPECT_EQ(convert(colour, dst.data(), src.data(), 64, 48, 2, &conv), 0u);
    EXPECT_EQ(convert(colour, dst.data(), src.data(), 64, 48, 0, nullptr), 0u);
    EXPECT_EQ(convert(0x99, dst.data(), src.data(), 64, 48, 0, &conv), 0u);
    EXPECT_EQ(vc.lastError(), 20u);
  }
  EXPECT_NE(vc.finishFormat12(dst.data(), 64, 48), 0u);
  // This call takes no camera. A null pointer is accepted when the size is 0 x 0, since there is
  // nothing to touch, and refused when there are pixels.
  EXPECT_NE(vc.finishFormat12(nullptr, 0, 0), 0u);
  EXPECT_EQ(vc.finishFormat12(nullptr, 4, 4), 0u);
}

TEST_F(StreamTest, ConversionTo8BitGreyOfAFlatSourceIsFlat) {
  const WireConversion conv{8, 0};
  std::vector<uint8_t> src(64 * 48, 77), dst(64 * 48, 0);
  // With equal pixels everywhere, interpolation between neighbours cannot change the level, so 77
  // must come out at the borders as well.
  ASSERT_NE(vc.convertTo2(mono, dst.data(), src.data(), 64, 48, 0, &conv), 0u);
  for (uint8_t v : dst) ASSERT_EQ(v, 77);
}

// Every call that writes pixels, with the stream it needs: with rendering on
// it writes its destination, with rendering off it succeeds and leaves it
// exactly as it was, and a capture still counts its frame.
struct PixelCall {
  const char *name;
  uint32_t stream;  // kIdle: the call needs none
  bool capture;     // counts a frame
  // A plain function pointer, so the table entries cannot capture anything. The library and the
  // camera are passed in because they belong to the fixture, which does not exist yet when the
  // table is built.
  uint32_t (*run)(const Ordinals &vc, uint32_t camera, uint8_t *dst);
};

// At namespace scope because the table's lambdas capture nothing and could not reach a local
// variable.
const WireConversion kBilinear{8, 0};
const std::vector<uint8_t> kSource(64 * 48 * 2, 100);

const PixelCall kPixelCalls[] = {
    {"277", kVideo, true, [](const Ordinals &vc, uint32_t cam, uint8_t *dst) { return vc.readFrames(cam, 1, dst); }},
    {"273", kTriggered, true,
     [](const Ordinals &vc, uint32_t cam, uint8_t *dst) { return vc.takeTriggeredFrame(cam, dst); }},
    {"147", kVideo, true,
     [](const Ordinals &vc, uint32_t cam, uint8_t *dst) {
       const WireFormat format{0, 0, 64, 48, 0, 1, 0, 1, 0};
       // Code 2 doubles both sides, giving 128 x 96 pixels at three bytes, 36864 bytes. That is
       // the size of the buffer used with this table, so a larger code here needs a larger buffer
       // there.
       return vc.captureScaled(cam, &format, dst, 2);
     }},
    {"158", kIdle, false,
     [](const Ordinals &vc, uint32_t cam, uint8_t *dst) {
       return vc.convertTo3(cam, dst, kSource.data(), 64, 48, 1, &kBilinear);
     }},
    {"160", kIdle, false,
     [](const Ordinals &vc, uint32_t cam, uint8_t *dst) {
       return vc.convertTo2(cam, dst, kSource.data(), 64, 48, 0, &kBilinear);
     }},
    {"162", kIdle, false,
     [](const Ordinals &vc, uint32_t cam, uint8_t *dst) {
       return vc.convertTo8(cam, dst, kSource.data(), 64, 48, 0, &kBilinear);
     }},
    {"164", kIdle, false,
     [](const Ordinals &vc, uint32_t cam, uint8_t *dst) {
       return vc.convertTo11(cam, dst, kSource.data(), 64, 48, 0, &kBilinear);
     }},
    {"166", kIdle, false,
     [](const Ordinals &vc, uint32_t cam, uint8_t *dst) {
       return vc.convertTo10(cam, dst, kSource.data(), 64, 48, 1, &kBilinear);
     }},
    {"157", kIdle, false, [](const Ordinals &vc, uint32_t, uint8_t *dst) { return vc.finishFormat12(dst, 64, 48); }},
};

// Fills a buffer with bytes that step by 31 and wrap at 256: 7, 38, 69 and so on. Since 31 is odd,
// all 256 values occur before the sequence repeats, so neither a cleared nor an evenly filled
// image could be mistaken for it.
std::vector<uint8_t> Patterned(size_t n) {
  std::vector<uint8_t> b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 31 + 7);
  return b;
}

TEST_F(StreamTest, WithRenderingOffPixelCallsSucceedAndLeaveTheirBufferAsItIs) {
  const std::vector<uint8_t> before = Patterned(64 * 2 * 48 * 2 * 3);
  for (const PixelCall &call : kPixelCalls) {
    // The run with rendering on is the control: it proves that the call does change this buffer,
    // without which an unchanged buffer in the second run would mean little.
    for (int32_t render : {1, 0}) {
      SCOPED_TRACE(std::string(call.name) + (render ? " rendering" : " not rendering"));
      vendorcam_sim_set_render(render);
      if (call.stream != kIdle) {
        ASSERT_NE(Start(colour, call.stream), 0u);
      }
      // The counter keeps running across the table, so the check uses the difference made by this
      // one call.
      const uint32_t framesBefore = vendorcam_sim_frame_counter(colour);
      std::vector<uint8_t> out = before;
      EXPECT_NE(call.run(vc, colour, out.data()), 0u);
      EXPECT_EQ(out != before, render != 0);
      EXPECT_EQ(vendorcam_sim_frame_counter(colour) - framesBefore, call.capture ? 1u : 0u);
      // Both stops are tried without checking, as the entry may have used either stream or none;
      // the next run has to start from idle.
      vc.setVideoStream(colour, 0, 0);
      vc.stopTriggeredStream(colour);
    }
  }
}

TEST_F(StreamTest, WithRenderingOffCapturesStillFailAndLogAsBefore) {
  vendorcam_sim_set_render(0);
  ASSERT_NE(Start(colour, kVideo), 0u);
  vendorcam_sim_fail(277, VENDORCAM_SIM_FAIL_ONCE, 1, 23);
  // Cleared after the setup calls, so that the log compared at the end holds just the calls below.
  vendorcam_sim_log_clear();
  EXPECT_EQ(vc.readFrames(colour, 1, buffer.data()), 0u);
  EXPECT_EQ(vc.lastError(), 23u);
  EXPECT_EQ(vc.readFrames(colour, 1, nullptr), 0u);
  EXPECT_EQ(vc.lastError(), 21u);
  EXPECT_NE(vc.readFrames(colour, 1, buffer.data()), 0u);
  // Failed captures are logged too. Each 192 comes from a `lastError` call, and the last capture
  // has none after it.
  EXPECT_EQ(LoggedOrdinals(), (std::vector<uint32_t>{277, 192, 277, 192, 277}));
}

TEST_F(StreamTest, ResetTurnsRenderingBackOn) {
  vendorcam_sim_set_render(0);
  vendorcam_sim_reset();
  // The reset also undoes the setup, so timing, camera, format and stream are set up again, and
  // the handles opened by SetUp are not used from here on.
  vendorcam_sim_set_timing(VENDORCAM_SIM_TIMING_FAST);
  Attach("model=139,serial=2,pattern=0,bits=10");
  const uint32_t camera = Open(1);
  const WireFormat small = Format(0, 0, 64, 48);
  ASSERT_NE(vc.writeFrameFormat(camera, &small, 30.0f), 0u);
  ASSERT_NE(vc.setVideoStream(camera, 1, 0), 0u);
  const std::vector<uint8_t> before = Patterned(64 * 48);
  std::vector<uint8_t> out = before;
  ASSERT_NE(vc.readFrames(camera, 1, out.data()), 0u);
  EXPECT_NE(out, before);
}

// Reads a property through the simulator's direct access. If that fails, the test is marked as
// failed and -1 is returned.
float Property(uint32_t handle, uint32_t prop) {
  float value = -1;
  EXPECT_EQ(vendorcam_sim_get_property(handle, prop, &value), 0);
  return value;
}

// Mean levels of the next 8-bit frame: all samples, and per site of the 2x2
// cell (for pattern 8: red, green 1, green 2, blue).
struct Means {
  double all = 0, site[4] = {};
};
// Needs a running video stream whose format is 8-bit, unbinned and exactly w x h, because the
// buffer has one byte per pixel and the library writes a whole frame. Both sides should be even,
// so that the four sites have equally many samples. It takes a frame itself and so advances the
// frame counter.
Means MeasureFrame(const Ordinals &vc, uint32_t handle, uint32_t w, uint32_t h) {
  std::vector<uint8_t> frame(w * h);
  EXPECT_NE(vc.readFrames(handle, 1, frame.data()), 0u);
  Means m;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      m.all += frame[y * w + x];
      // The row's parity picks the upper or lower pair and the column's parity the place in it: x
      // = 1, y = 0 is site 1, and x = 0, y = 1 is site 2.
      m.site[(y % 2) * 2 + x % 2] += frame[y * w + x];
    }
  m.all /= w * h;
  // A site holds a quarter of the samples, 3072 / 4 = 768 for a 64 x 48 frame.
  for (double &site : m.site) site /= w * h / 4.0;
  return m;
}

TEST_F(StreamTest, OneShotExposureDrivesTheMeanTowardsTheTarget) {
  ASSERT_NE(vc.setVideoStream(mono, 1, 0), 0u);
  // Starting far below the needed exposure forces the one-shot to raise it; the later write of
  // 2000 makes it come down from the other side.
  ASSERT_NE(vc.writeProperty(mono, 20, 1.0f, 0), 0u);
  ASSERT_NE(vc.oneShotExposure(mono, 175, 0, 0, 64, 48), 0u) << vc.lastError();
  float first = Property(mono, 20);
  EXPECT_GT(first, 1.0f) << "a dark image needs more exposure";
  // The one-shot has stored its exposure in property 20, so the next frame already shows the
  // effect: its mean must lie between 163 and 187.
  EXPECT_NEAR(MeasureFrame(vc, mono, 64, 48).all, 175.0, 12.0);
  ASSERT_NE(vc.writeProperty(mono, 20, 2000.0f, 0), 0u);
  ASSERT_NE(vc.oneShotExposure(mono, 175, 0, 0, 64, 48), 0u);
  EXPECT_LT(Property(mono, 20), 2000.0f) << "a saturated image needs less";
  // `first` is the exposure found for a target of 175, so a target of 60 on the same scene must
  // end below it.
  ASSERT_NE(vc.oneShotExposure(mono, 60, 0, 0, 64, 48), 0u);
  EXPECT_LT(Property(mono, 20), first) << "a lower target needs less exposure";
}

TEST_F(StreamTest, OneShotsNeedARunningStream) {
  EXPECT_EQ(vc.oneShotExposure(mono, 175, 0, 0, 64, 48), 0u);
  EXPECT_EQ(vc.lastError(), 22u);
  EXPECT_EQ(vc.oneShotWhiteBalance(colour, 0, 0, 64, 48), 0u);
  EXPECT_EQ(vc.lastError(), 22u);
  // The colour camera was refused just above for want of a stream, so starting the triggered one
  // is what makes the difference.
  ASSERT_NE(Start(colour, kTriggered), 0u);
  EXPECT_NE(vc.oneShotExposure(colour, 175, 0, 0, 64, 48), 0u) << "a triggered stream runs too";
}

TEST_F(StreamTest, WhiteBalanceEqualisesTheChannels) {
  ASSERT_NE(vc.setVideoStream(colour, 1, 0), 0u);
  ASSERT_NE(vc.oneShotWhiteBalance(colour, 0, 0, 64, 48), 0u) << vc.lastError();
  float red = Property(colour, 41), blue = Property(colour, 42);
  // Both gains are 1 after opening, so any other value was set by the one-shot.
  EXPECT_NE(red, 1.0f);
  EXPECT_NE(blue, 1.0f);
  EXPECT_GT(blue, red) << "the scene's light is warm: blue needs more gain than red";
  Means m = MeasureFrame(vc, colour, 64, 48);
  double green = (m.site[1] + m.site[2]) / 2;
  // The loop includes the two green sites, so these must also agree with their own mean. With a
  // green level of 100, every site has to lie between 92 and 108.
  for (double site : m.site) EXPECT_NEAR(site, green, green * 0.08);
  // The stream is started first so that the refusal comes from the missing gains, 25, and not from
  // an idle camera, 22.
  ASSERT_NE(vc.setVideoStream(mono, 1, 0), 0u);
  EXPECT_EQ(vc.oneShotWhiteBalance(mono, 0, 0, 64, 48), 0u) << "a monochrome camera has no gains";
  EXPECT_EQ(vc.lastError(), 25u);
}

}  // namespace
}  // namespace simcam::test
