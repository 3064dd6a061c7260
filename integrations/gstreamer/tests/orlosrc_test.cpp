// orlosrc_test.cpp: orlosrc in GStreamer's check harness against the
// simulated cameras: caps of every format, frames byte for byte as orlocam
// grabs them, timestamps at the camera's period, a sink that holds buffers,
// renegotiation, the trigger signal, a camera unplugged while it streams,
// and many state cycles.
#include <gst/check/gstharness.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "vendorcam_sim.h"

namespace {

// Colour camera 1 (RGGB), monochrome camera 2, both delivering at once.
constexpr const char *kCameras =
    "model=485,serial=48501,pattern=8,timing=fast;model=139,serial=13901,pattern=0,timing=fast";

class OrloSrcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vendorcam_sim_reset();
    ASSERT_EQ(vendorcam_sim_set_cameras(kCameras), 0);
  }
  void TearDown() override {
    if (h_ != nullptr) gst_harness_teardown(h_);
    if (bus_ != nullptr) gst_object_unref(bus_);
    vendorcam_sim_reset();
  }

  // The element in a harness on the system clock, with a bus for its
  // messages; sinkCaps restricts what the harness accepts.
  GstElement *Make(const char *sinkCaps, const char *properties = nullptr) {
    h_ = gst_harness_new("orlosrc");
    EXPECT_NE(h_, nullptr);
    // "name=value name=value", as gst-launch-1.0 takes them.
    gchar **pairs = g_strsplit(properties != nullptr ? properties : "", " ", -1);
    for (gchar **pair = pairs; *pair != nullptr; ++pair) {
      gchar **kv = g_strsplit(*pair, "=", 2);
      if (kv[0] != nullptr && kv[1] != nullptr) gst_util_set_object_arg(G_OBJECT(h_->element), kv[0], kv[1]);
      g_strfreev(kv);
    }
    g_strfreev(pairs);
    gst_harness_use_systemclock(h_);
    if (sinkCaps != nullptr) gst_harness_set_sink_caps_str(h_, sinkCaps);
    bus_ = gst_bus_new();
    gst_element_set_bus(h_->element, bus_);
    return h_->element;
  }

  GstCaps *CurrentCaps() { return gst_pad_get_current_caps(h_->sinkpad); }

  // The texts of the error messages: the first within timeout, then every
  // one already posted.
  std::string ErrorText(GstClockTime timeout) {
    std::string text;
    for (GstMessage *m = gst_bus_timed_pop_filtered(bus_, timeout, GST_MESSAGE_ERROR); m != nullptr;
         m = gst_bus_timed_pop_filtered(bus_, 0, GST_MESSAGE_ERROR)) {
      GError *error = nullptr;
      gchar *debug = nullptr;
      gst_message_parse_error(m, &error, &debug);
      text += std::string(error->message) + "\n";
      g_error_free(error);
      g_free(debug);
      gst_message_unref(m);
    }
    return text;
  }

  GstHarness *h_ = nullptr;
  GstBus *bus_ = nullptr;
};

std::vector<uint8_t> Bytes(GstBuffer *buffer) {
  std::vector<uint8_t> out(gst_buffer_get_size(buffer));
  gst_buffer_extract(buffer, 0, out.data(), out.size());
  return out;
}

struct CapsCase {
  const char *sinkCaps;
  const char *camera;
  const char *media;
  const char *format;
  int width, height;
  uint32_t bytesPerPixel;
};

class OrloSrcCaps : public OrloSrcTest, public ::testing::WithParamInterface<CapsCase> {};

TEST_P(OrloSrcCaps, NegotiatesAndDeliversFramesOfTheFormat) {
  const CapsCase &c = GetParam();
  Make(c.sinkCaps, (std::string("camera=") + c.camera).c_str());
  gst_harness_play(h_);
  GstBuffer *buffer = gst_harness_pull(h_);
  ASSERT_NE(buffer, nullptr);
  GstCaps *caps = CurrentCaps();
  ASSERT_NE(caps, nullptr);
  const GstStructure *s = gst_caps_get_structure(caps, 0);
  EXPECT_TRUE(gst_structure_has_name(s, c.media)) << gst_caps_to_string(caps);
  EXPECT_STREQ(gst_structure_get_string(s, "format"), c.format);
  int width = 0, height = 0, num = 0, den = 0;
  EXPECT_TRUE(gst_structure_get_int(s, "width", &width) && gst_structure_get_int(s, "height", &height));
  EXPECT_EQ(width, c.width);
  EXPECT_EQ(height, c.height);
  EXPECT_TRUE(gst_structure_get_fraction(s, "framerate", &num, &den));
  EXPECT_GT(num, 0);
  EXPECT_EQ(gst_buffer_get_size(buffer), gsize(c.width) * c.height * c.bytesPerPixel);
  gst_caps_unref(caps);
  gst_buffer_unref(buffer);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, OrloSrcCaps,
    ::testing::Values(CapsCase{"video/x-raw,format=BGR", "1", "video/x-raw", "BGR", 2592, 1944, 3},
                      CapsCase{"video/x-raw,format=RGB", "1", "video/x-raw", "RGB", 2592, 1944, 3},
                      CapsCase{"video/x-raw,format=BGRx", "1", "video/x-raw", "BGRx", 2592, 1944, 4},
                      CapsCase{"video/x-raw,format=GRAY8", "1", "video/x-raw", "GRAY8", 2592, 1944, 1},
                      CapsCase{"video/x-raw,format=GRAY16_LE", "serial:13901", "video/x-raw", "GRAY16_LE", 2048, 1536,
                               2},
                      CapsCase{"video/x-bayer", "1", "video/x-bayer", "rggb", 2592, 1944, 1},
                      // Without a preference: the camera's own kind first.
                      CapsCase{nullptr, "1", "video/x-raw", "BGR", 2592, 1944, 3},
                      CapsCase{nullptr, "2", "video/x-raw", "GRAY8", 2048, 1536, 1}));

TEST_F(OrloSrcTest, BayerCapsNameTheCamerasArrangementAndAMonochromeCameraHasNone) {
  ASSERT_EQ(vendorcam_sim_set_cameras("model=485,serial=48501,pattern=11,timing=fast;model=139,serial=13901"), 0);
  GstElement *src = Make(nullptr);
  // A live source opens its camera on the way to PAUSED.
  ASSERT_EQ(gst_element_set_state(src, GST_STATE_PAUSED), GST_STATE_CHANGE_NO_PREROLL);
  GstPad *pad = gst_element_get_static_pad(src, "src");
  GstCaps *caps = gst_pad_query_caps(pad, nullptr);
  GstCaps *bayer = gst_caps_from_string("video/x-bayer");
  GstCaps *offered = gst_caps_intersect(caps, bayer);
  ASSERT_EQ(gst_caps_get_size(offered), 1u) << gst_caps_to_string(caps);
  EXPECT_STREQ(gst_structure_get_string(gst_caps_get_structure(offered, 0), "format"), "bggr");
  gst_caps_unref(offered);
  gst_caps_unref(caps);
  gst_element_set_state(src, GST_STATE_NULL);
  g_object_set(src, "camera", "2", nullptr);
  ASSERT_EQ(gst_element_set_state(src, GST_STATE_PAUSED), GST_STATE_CHANGE_NO_PREROLL);
  caps = gst_pad_query_caps(pad, nullptr);
  EXPECT_FALSE(gst_caps_can_intersect(caps, bayer)) << gst_caps_to_string(caps);
  gst_caps_unref(caps);
  gst_object_unref(pad);
  gst_caps_unref(bayer);
}

TEST_F(OrloSrcTest, AnUnknownCameraFailsTheStartWithAMessage) {
  GstElement *src = Make(nullptr, "camera=serial:777");
  EXPECT_EQ(gst_element_set_state(src, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
  EXPECT_NE(ErrorText(0).find("no camera has serial 777"), std::string::npos);
  gst_element_set_state(src, GST_STATE_NULL);
  g_object_set(src, "camera", "one", nullptr);
  EXPECT_EQ(gst_element_set_state(src, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
  EXPECT_NE(ErrorText(0).find("serial:N"), std::string::npos);
}

// orlocam grab of the same camera and settings, stored as .raw.
std::vector<uint8_t> OrlocamFrame(const char *camera, const char *format, const char *extra) {
  const char *orlocam = std::getenv("ORLOCAM");
  if (orlocam == nullptr) return {};
  const std::string file = std::string(::testing::TempDir()) + "orlosrc_" + format + ".raw";
  std::remove(file.c_str());
  const std::string command = std::string("VENDORCAM_SIM='") + kCameras + "' '" + orlocam + "' grab " + camera +
                              " --format " + format + " " + extra + " -o '" + file + "' >/dev/null";
  if (std::system(command.c_str()) != 0) return {};
  std::ifstream in(file, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct SameCase {
  const char *camera;
  const char *orlocamFormat;
  const char *caps;
  const char *properties;  // the element's, and orlocam's --set
  const char *sets;
};

class OrloSrcSame : public OrloSrcTest, public ::testing::WithParamInterface<SameCase> {};

TEST_P(OrloSrcSame, FirstFrameHasOrlocamsBytes) {
  const SameCase &c = GetParam();
  const std::vector<uint8_t> expected = OrlocamFrame(c.camera, c.orlocamFormat, c.sets);
  ASSERT_FALSE(expected.empty()) << "orlocam grab failed (ORLOCAM=" << (std::getenv("ORLOCAM") ?: "") << ")";
  Make(c.caps, (std::string("camera=") + c.camera + " " + c.properties).c_str());
  gst_harness_play(h_);
  GstBuffer *buffer = gst_harness_pull(h_);
  ASSERT_NE(buffer, nullptr);
  const std::vector<uint8_t> got = Bytes(buffer);
  ASSERT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected) << "the frames differ";
  gst_buffer_unref(buffer);
}

INSTANTIATE_TEST_SUITE_P(Formats, OrloSrcSame,
                         ::testing::Values(SameCase{"1", "rgb24", "video/x-raw,format=BGR", "", ""},
                                           SameCase{"1", "rgb24-finished", "video/x-raw,format=RGB", "", ""},
                                           SameCase{"1", "rgba32", "video/x-raw,format=BGRx", "", ""},
                                           SameCase{"1", "bayer8", "video/x-bayer", "", ""},
                                           SameCase{"2", "mono16", "video/x-raw,format=GRAY16_LE", "", ""},
                                           SameCase{"2", "mono8", "video/x-raw,format=GRAY8", "binning=2 exposure=5000",
                                                    "--set binning=2 --set exposure=5000us"}));

// Timestamps are completion times: they advance by the camera's period, by
// whole periods where frames were missed, which the offsets count.
TEST_F(OrloSrcTest, TimestampsAdvanceAtTheCamerasPeriod) {
  ASSERT_EQ(vendorcam_sim_set_cameras("model=139,serial=13901,rates=10/50,timing=real"), 0);
  Make("video/x-raw,format=GRAY8", "exposure=2000 binning=4");
  gst_harness_play(h_);
  const GstClockTime period = GST_SECOND / 50;
  GstClockTime lastPts = GST_CLOCK_TIME_NONE;
  guint64 lastOffset = 0;
  for (int i = 0; i < 12; ++i) {
    GstBuffer *buffer = gst_harness_pull(h_);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(GST_BUFFER_DURATION(buffer), period);
    ASSERT_TRUE(GST_BUFFER_PTS_IS_VALID(buffer));
    if (i > 0) {
      ASSERT_GT(GST_BUFFER_PTS(buffer), lastPts);
      ASSERT_GT(GST_BUFFER_OFFSET(buffer), lastOffset);
      const double periods = double(GST_BUFFER_PTS(buffer) - lastPts) / double(period);
      const guint64 counted = GST_BUFFER_OFFSET(buffer) - lastOffset;
      EXPECT_NEAR(periods, double(counted), 0.5) << "frame " << i;
      EXPECT_EQ(GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DISCONT), counted > 1);
    }
    lastPts = GST_BUFFER_PTS(buffer);
    lastOffset = GST_BUFFER_OFFSET(buffer);
    GstReferenceTimestampMeta *utc = gst_buffer_get_reference_timestamp_meta(buffer, nullptr);
    ASSERT_NE(utc, nullptr);
    EXPECT_GT(utc->timestamp, GstClockTime(1700000000) * GST_SECOND);
    gst_buffer_unref(buffer);
  }
  GstCaps *caps = CurrentCaps();
  int num = 0, den = 0;
  gst_structure_get_fraction(gst_caps_get_structure(caps, 0), "framerate", &num, &den);
  EXPECT_EQ(num, 50);
  EXPECT_EQ(den, 1);
  gst_caps_unref(caps);
}

// A sink that holds every buffer: the camera gets no memory that is held,
// and the frames held keep their bytes while later ones come.
TEST_F(OrloSrcTest, BuffersHeldDownstreamAreNeverReused) {
  Make("video/x-raw,format=GRAY8", "buffers=3 camera=2");
  gst_harness_play(h_);
  std::vector<GstBuffer *> held;
  std::vector<std::vector<uint8_t>> copies;
  std::vector<const void *> addresses;
  GstMapInfo map;
  for (int i = 0; i < 2; ++i) {
    GstBuffer *b = gst_harness_pull(h_);
    ASSERT_NE(b, nullptr);
    held.push_back(b);
    copies.push_back(Bytes(b));
    ASSERT_TRUE(gst_buffer_map(b, &map, GST_MAP_READ));
    addresses.push_back(map.data);
    gst_buffer_unmap(b, &map);
  }
  EXPECT_NE(addresses[0], addresses[1]);
  // One slot is left: every later frame comes in it.
  const void *third = nullptr;
  for (int i = 0; i < 6; ++i) {
    GstBuffer *b = gst_harness_pull(h_);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(gst_buffer_map(b, &map, GST_MAP_READ));
    EXPECT_NE(map.data, addresses[0]);
    EXPECT_NE(map.data, addresses[1]);
    if (third == nullptr) third = map.data;
    EXPECT_EQ(map.data, third) << "frame " << i;
    gst_buffer_unmap(b, &map);
    gst_buffer_unref(b);
  }
  for (size_t i = 0; i < held.size(); ++i) {
    EXPECT_TRUE(Bytes(held[i]) == copies[i]) << "held buffer " << i << " was overwritten";
    gst_buffer_unref(held[i]);
  }
}

// Properties a person leaves alone read what the camera took; those set are
// sent in their unit (a factor in thousandths to the module).
TEST_F(OrloSrcTest, PropertiesInTheirUnits) {
  GstElement *src = Make("video/x-raw,format=BGR", "red=1.25");
  gst_harness_play(h_);
  gst_buffer_unref(gst_harness_pull(h_));
  guint exposure = 0, binning = 0;
  gdouble gain = 0.0;
  g_object_get(src, "exposure", &exposure, "binning", &binning, "red", &gain, nullptr);
  EXPECT_EQ(exposure, 15000u);  // the camera's own, in µs
  EXPECT_EQ(binning, 1u);
  EXPECT_DOUBLE_EQ(gain, 1.25);
}

// The one-shot runs at the start leave their result in the camera, which the
// unset properties then read.
TEST_F(OrloSrcTest, OneShotAutoExposureAndWhiteBalanceAtTheStart) {
  GstElement *src = Make("video/x-raw,format=BGR", "auto-exposure=true white-balance=true");
  gst_harness_play(h_);
  gst_buffer_unref(gst_harness_pull(h_));
  guint exposure = 0;
  gdouble g41 = 0.0, g42 = 0.0, g4344 = 0.0;
  g_object_get(src, "exposure", &exposure, "red", &g41, "blue", &g42, "green", &g4344, nullptr);
  EXPECT_NE(exposure, 15000u);
  EXPECT_GT(exposure, 0u);
  EXPECT_FALSE(g41 == 1.0 && g42 == 1.0 && g4344 == 1.0) << g41 << " " << g42 << " " << g4344;
}

// Frames the camera made while downstream held every buffer are missing: the
// next buffer is a discontinuity, its offset skips them and a QoS message
// counts them.
TEST_F(OrloSrcTest, FramesMissedWhileEveryBufferIsHeldShowAsAGap) {
  ASSERT_EQ(vendorcam_sim_set_cameras("model=139,serial=13901,rates=10/50,timing=real"), 0);
  Make("video/x-raw,format=GRAY8", "exposure=2000 binning=4 buffers=2");
  gst_harness_play(h_);
  GstBuffer *first = gst_harness_pull(h_);
  GstBuffer *second = gst_harness_pull(h_);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  const guint64 held = GST_BUFFER_OFFSET(second);
  // Ten periods of the camera pass with no buffer to fill.
  g_usleep(200 * 1000);
  gst_buffer_unref(first);
  gst_buffer_unref(second);
  GstBuffer *next = gst_harness_pull(h_);
  ASSERT_NE(next, nullptr);
  EXPECT_TRUE(GST_BUFFER_FLAG_IS_SET(next, GST_BUFFER_FLAG_DISCONT));
  EXPECT_GE(GST_BUFFER_OFFSET(next), held + 5);
  gst_buffer_unref(next);
  GstMessage *qos = gst_bus_timed_pop_filtered(bus_, 10 * GST_SECOND, GST_MESSAGE_QOS);
  ASSERT_NE(qos, nullptr);
  GstFormat format = GST_FORMAT_UNDEFINED;
  guint64 processed = 0, dropped = 0;
  gst_message_parse_qos_stats(qos, &format, &processed, &dropped);
  EXPECT_EQ(format, GST_FORMAT_BUFFERS);
  EXPECT_GE(dropped, 4u);
  EXPECT_GE(processed, 3u);
  gst_message_unref(qos);
}

TEST_F(OrloSrcTest, ABinningChangeWhilePlayingRenegotiatesTheSize) {
  GstElement *src = Make("video/x-raw,format=GRAY8", "camera=2");
  gst_harness_play(h_);
  GstBuffer *b = gst_harness_pull(h_);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(gst_buffer_get_size(b), gsize(2048) * 1536);
  gst_buffer_unref(b);
  g_object_set(src, "binning", 2u, nullptr);
  // Frames already queued may still come at the old size.
  bool resized = false;
  for (int i = 0; i < 10 && !resized; ++i) {
    b = gst_harness_pull(h_);
    ASSERT_NE(b, nullptr);
    resized = gst_buffer_get_size(b) == gsize(1024) * 768;
    gst_buffer_unref(b);
  }
  EXPECT_TRUE(resized);
  GstCaps *caps = CurrentCaps();
  int width = 0, height = 0;
  gst_structure_get_int(gst_caps_get_structure(caps, 0), "width", &width);
  gst_structure_get_int(gst_caps_get_structure(caps, 0), "height", &height);
  EXPECT_EQ(width, 1024);
  EXPECT_EQ(height, 768);
  gst_caps_unref(caps);
  guint binning = 0;
  g_object_get(src, "binning", &binning, nullptr);
  EXPECT_EQ(binning, 2u);
}

TEST_F(OrloSrcTest, EachTriggerReleasesOneFrame) {
  GstElement *src = Make("video/x-raw,format=GRAY8", "camera=2 trigger-mode=5");
  gst_harness_play(h_);
  for (int i = 0; i < 3; ++i) {
    gboolean accepted = FALSE;
    g_signal_emit_by_name(src, "trigger", &accepted);
    EXPECT_TRUE(accepted);
    GstBuffer *b = gst_harness_pull(h_);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(GST_BUFFER_OFFSET(b), guint64(i));
    gst_buffer_unref(b);
  }
}

TEST_F(OrloSrcTest, TriggerOnAFreeRunningOrStoppedCameraIsRefused) {
  GstElement *src = Make("video/x-raw,format=GRAY8", "camera=2");
  gboolean accepted = TRUE;
  g_signal_emit_by_name(src, "trigger", &accepted);
  EXPECT_FALSE(accepted);  // not started
  gst_harness_play(h_);
  gst_buffer_unref(gst_harness_pull(h_));
  accepted = TRUE;
  g_signal_emit_by_name(src, "trigger", &accepted);
  EXPECT_FALSE(accepted);  // free running
}

// Without a trigger the element waits; only a limit that a person sets ends
// the wait, with a message.
TEST_F(OrloSrcTest, TriggerTimeoutEndsAWaitWithAnError) {
  Make("video/x-raw,format=GRAY8", "camera=2 trigger-mode=5 trigger-timeout=50");
  gst_harness_play(h_);
  EXPECT_NE(ErrorText(30 * GST_SECOND).find("No frame came within 50 ms"), std::string::npos);
}

// A stop while the element waits for a trigger that never comes returns
// (the harness's teardown would hang otherwise).
TEST_F(OrloSrcTest, StopDuringATriggerWaitReturns) {
  GstElement *src = Make("video/x-raw,format=GRAY8", "camera=2 trigger-mode=5");
  gst_harness_play(h_);
  EXPECT_EQ(gst_element_set_state(src, GST_STATE_NULL), GST_STATE_CHANGE_SUCCESS);
}

TEST_F(OrloSrcTest, AnUnpluggedCameraPostsTheModulesResult) {
  Make("video/x-raw,format=GRAY8", "camera=2");
  gst_harness_play(h_);
  GstBuffer *b = gst_harness_pull(h_);
  ASSERT_NE(b, nullptr);
  gst_buffer_unref(b);
  ASSERT_EQ(vendorcam_sim_set_cameras("model=485,serial=48501,timing=fast"), 0);
  const std::string text = ErrorText(30 * GST_SECOND);
  // The module fails the capture call (25) or, when the camera goes between
  // the capture and its conversion, the conversion (26).
  const bool named = text.find("The camera delivered no frame: Orlo_ErrTimeout (25)") != std::string::npos ||
                     text.find("The camera delivered no frame: Orlo_ErrFrameFailed (26)") != std::string::npos;
  EXPECT_TRUE(named) << text;
}

// NULL -> PLAYING -> NULL with a frame each time; the sanitizer build finds
// what a cycle leaks.
TEST_F(OrloSrcTest, TwoHundredStateCycles) {
  GstElement *src = Make("video/x-raw,format=GRAY8", "camera=2 binning=4");
  for (int i = 0; i < 200; ++i) {
    if (gst_element_set_state(src, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
      FAIL() << "cycle " << i << ": " << ErrorText(0);
    GstBuffer *b = gst_harness_pull(h_);
    ASSERT_NE(b, nullptr) << "cycle " << i;
    EXPECT_EQ(gst_buffer_get_size(b), gsize(512) * 384);
    gst_buffer_unref(b);
    ASSERT_EQ(gst_element_set_state(src, GST_STATE_NULL), GST_STATE_CHANGE_SUCCESS) << "cycle " << i;
    // Frames pushed before the stop: dropped here, released to a pool that
    // outlived its element's stop.
    while (GstBuffer *rest = gst_harness_try_pull(h_)) gst_buffer_unref(rest);
  }
}

}  // namespace

int main(int argc, char **argv) {
  gst_init(&argc, &argv);
  ::testing::InitGoogleTest(&argc, argv);
  const int rc = RUN_ALL_TESTS();
  gst_deinit();
  return rc;
}
