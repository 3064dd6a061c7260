// orlocam_view_test.cpp: the viewer's parts that need no browser: the
// newest-frame slot and the client limit of the frame hub, the access rules,
// and the JSON API served on 127.0.0.1 over a real-time simulated camera,
// whose checks must refuse every bad input before it reaches the module.
#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>

#include <cstdio>
#include <cstring>
#include <thread>

#include "jpeg_encoder.h"
#include "orlo_ext.h"
#include "settings_file.h"
#include "support/http_client.h"
#include "support/served_viewer.h"
#include "support/sim_fixture.h"
#include "view_access.h"
#include "view_camera.h"
#include "view_frames.h"
#include "view_preview.h"
#include "view_server.h"

namespace orlocam {
using namespace orlo::host;
namespace {

// Only the number and the resolution flag are set, which is all that the slot and hub tests below
// look at; such a frame carries no image.
PreviewPtr Frame(uint64_t number, bool full = false) {
  auto frame = std::make_shared<PreviewFrame>();
  frame->number = number;
  frame->full = full;
  return frame;
}

// The five offers come with no take between them, and the slot keeps one frame. Frames 1 to 4 are
// each replaced by the next one and counted as dropped, so the take gets 5 and the count is 4.
TEST(ViewFrames, ASlowClientGetsTheNewestFrameAndTheOthersAreDropped) {
  NewestFrameSlot slot;
  for (uint64_t n = 1; n <= 5; ++n) slot.Offer(Frame(n));
  PreviewPtr taken = slot.Take(std::chrono::milliseconds(0));
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->number, 5u);
  EXPECT_EQ(slot.Dropped(), 4u);
  // Nothing waits any more: the next take times out empty.
  EXPECT_FALSE(slot.Take(std::chrono::milliseconds(10)));
}

// A client thread blocked in Take must be released by Close, or stopping the viewer would have to
// wait for the client's timeout.
TEST(ViewFrames, ClosingWakesAWaitingClient) {
  NewestFrameSlot slot;
  // The 20 ms give the main thread time to enter Take first. Its own timeout of 30 s is far
  // longer, so a quick return comes from the close and not from the timeout.
  std::thread closer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    slot.Close();
  });
  EXPECT_FALSE(slot.Take(std::chrono::seconds(30)));
  closer.join();
  EXPECT_TRUE(slot.Closed());
  // A closed slot keeps nothing: an offer that arrives late must not become a frame for the next
  // take.
  slot.Offer(Frame(1));
  EXPECT_FALSE(slot.Take(std::chrono::milliseconds(0)));
}

TEST(ViewFrames, TheHubLimitsItsClientsAndRoutesByResolution) {
  FrameHub hub(2);
  // The flag chooses the resolution, true for full and false for reduced. Both kinds count towards
  // the same limit of 2, which is why the third join below is refused with an empty pointer.
  auto reduced = hub.Join(false), full = hub.Join(true);
  ASSERT_TRUE(reduced && full);
  EXPECT_FALSE(hub.Join(false)) << "a third client beyond the limit";
  EXPECT_TRUE(hub.Wants(true) && hub.Wants(false));
  // Frame 7 is marked full, so it must go to the full slot alone. The zero timeouts work because
  // Publish has already filled the slot when it returns.
  hub.Publish(Frame(7, true));
  EXPECT_FALSE(reduced->Take(std::chrono::milliseconds(0)));
  EXPECT_EQ(full->Take(std::chrono::milliseconds(0))->number, 7u);
  // Wants tells whether a resolution still has a client. With its one full client gone, the hub
  // wants no more full frames, while the reduced client stays joined.
  hub.Leave(full);
  EXPECT_FALSE(hub.Wants(true));
  EXPECT_TRUE(hub.Join(true)) << "a client that left frees its place";
  hub.CloseAll();
  EXPECT_TRUE(reduced->Closed());
  EXPECT_FALSE(hub.Join(false));
}

// A delivered frame over bytes the test owns.
Orlo_Frame FrameOf(std::vector<uint8_t> &bytes, uint32_t format, uint32_t width, uint32_t height, uint32_t bits = 8) {
  // The frame borrows the vector's memory: the vector must outlive the frame and must not grow
  // while it is used. Fields not set here stay zero.
  Orlo_Frame frame{};
  frame.buffer = bytes.data();
  frame.bufferSize = frame.size = static_cast<uint32_t>(bytes.size());
  frame.format = format;
  frame.width = width;
  frame.height = height;
  frame.bits = bits;
  return frame;
}

// With a step of 1 and 8-bit samples nothing has to be converted, so the preview only describes
// the delivered bytes. What differs between formats is the pixel order handed on to the encoder.
TEST(ViewPreview, EightBitFramesAreEncodedInPlaceAtFullResolution) {
  struct Case {
    uint32_t format, bytesPerPixel;
    PixelOrder order;
  } cases[] = {{Orlo_FormatRgb24, 3, PixelOrder::Bgr},
               {Orlo_FormatRgba32, 4, PixelOrder::Bgrx},
               {Orlo_FormatRgb24Finished, 3, PixelOrder::Rgb},
               {Orlo_FormatMono8, 1, PixelOrder::Grey}};
  for (const Case &c : cases) {
    std::vector<uint8_t> bytes(16 * 8 * c.bytesPerPixel, 90);
    const Orlo_Frame frame = FrameOf(bytes, c.format, 16, 8);
    PreviewImage image;
    std::string error;
    ASSERT_TRUE(MakePreview(frame, 1, image, error)) << error;
    EXPECT_EQ(image.order, c.order) << c.format;
    // The image points into the frame's own buffer, so it is valid just as long as that buffer.
    // Rows are packed without padding: 16 pixels of 3 bytes make rows of 48.
    EXPECT_EQ(image.data, bytes.data()) << "no copy at full resolution";
    EXPECT_EQ(image.rowBytes, 16 * c.bytesPerPixel);
    std::string jpeg;
    JpegEncoder encoder;
    ASSERT_TRUE(encoder.Encode(image, 80, jpeg, error)) << error;
    ASSERT_GT(jpeg.size(), 4u);
    // FF D8 is the marker that starts a JPEG stream. The casts are needed because a plain char may
    // be signed, and 0xFF would then compare as -1.
    EXPECT_EQ(static_cast<unsigned char>(jpeg[0]), 0xFFu);
    EXPECT_EQ(static_cast<unsigned char>(jpeg[1]), 0xD8u);
  }
}

// With a step of 2 the preview has to build its own pixels, and it writes them as R, G, B whatever
// the order of the source.
TEST(ViewPreview, TheReducedPreviewTakesEverySecondPixelInRgbOrder) {
  // 4x2 B,G,R pixels: pixel (x, y) holds B = 10x + y, G = 100, R = 200 + x.
  std::vector<uint8_t> bytes;
  for (uint8_t y = 0; y < 2; ++y)
    for (uint8_t x = 0; x < 4; ++x) bytes.insert(bytes.end(), {uint8_t(10 * x + y), 100, uint8_t(200 + x)});
  PreviewImage image;
  std::string error;
  ASSERT_TRUE(MakePreview(FrameOf(bytes, Orlo_FormatRgb24, 4, 2), 2, image, error)) << error;
  EXPECT_EQ(image.width, 2u);
  EXPECT_EQ(image.height, 1u);
  EXPECT_EQ(image.order, PixelOrder::Rgb);
  // Pixels (0,0) and (2,0) are kept and row 1 is skipped. The first is B=0, G=100, R=200 and
  // becomes 200, 100, 0; the second is B=20, G=100, R=202 and becomes 202, 100, 20.
  EXPECT_EQ(image.pixels, (std::vector<uint8_t>{200, 100, 0, 202, 100, 20}));
}

TEST(ViewPreview, SixteenBitSamplesShowTheirSignificantBitsAndClip) {
  // 12-bit samples: 4095 is clipped, 2048 is half way (128 on the 8-bit scale).
  const uint16_t samples[] = {4095, 2048, 2048, 16};
  std::vector<uint8_t> bytes(sizeof samples);
  std::memcpy(bytes.data(), samples, sizeof samples);
  // The 12 says how many of the 16 bits carry signal. The 8-bit value is the sample without its
  // lowest 4 bits: 4095 gives 255, 2048 gives 128 and 16 gives 1. Scaled as full 16-bit samples,
  // they would look almost black.
  const Orlo_Frame frame = FrameOf(bytes, Orlo_FormatMono16, 2, 2, 12);
  PreviewImage image;
  FrameStats stats;
  std::string error;
  ASSERT_TRUE(MakePreview(frame, 1, image, error)) << error;
  EXPECT_EQ(image.pixels, (std::vector<uint8_t>{255, 128, 128, 1}));
  ASSERT_TRUE(MeasureFrame(frame, 1, stats, error)) << error;
  ASSERT_EQ(stats.channels.size(), 1u);
  // One sample of four sits at the 12-bit maximum, hence 0.25. Histogram and mean count on the
  // 8-bit scale: level 128 occurs twice, and the mean is 512 / 4 = 128.
  EXPECT_DOUBLE_EQ(stats.channels[0].clipped, 0.25);
  EXPECT_EQ(stats.channels[0].histogram[128], 2u);
  EXPECT_DOUBLE_EQ(stats.channels[0].mean, (255 + 128 + 128 + 1) / 4.0);
  // A frame short of its image is refused.
  Orlo_Frame shortFrame = frame;
  // Four samples of two bytes need 8 bytes; 6 hold just three of them. Both sizes are lowered so
  // that neither one still promises the whole image.
  shortFrame.size = shortFrame.bufferSize = 6;
  EXPECT_FALSE(MakePreview(shortFrame, 1, image, error));
  EXPECT_FALSE(error.empty());
}

TEST(ViewAccessRules, LoopbackAddresses) {
  // The whole 127 block counts, letter case does not matter, and the IPv6 address is taken with or
  // without its brackets.
  for (const char *a : {"127.0.0.1", "127.1.2.3", "localhost", "LocalHost", "::1", "[::1]"})
    EXPECT_TRUE(IsLoopbackAddress(a)) << a;
  for (const char *a : {"0.0.0.0", "192.168.1.5", "::", "evil.localhost.example", "128.0.0.1", ""})
    EXPECT_FALSE(IsLoopbackAddress(a)) << a;
}

TEST(ViewAccessRules, TokensAreRandomHex) {
  const std::string a = NewToken(), b = NewToken();
  // 32 hex digits are 128 bits. A token is made for the wildcard address, while a viewer on
  // loopback has an empty one and relies on the Host check.
  EXPECT_EQ(a.size(), 32u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
  EXPECT_TRUE(AccessFor("127.0.0.1", 80).token.empty());
  EXPECT_EQ(AccessFor("0.0.0.0", 80).token.size(), 32u);
}

TEST(ViewAccessRules, RequestsAreCheckedForTokenOrHost) {
  // The three ways to listen: on loopback, where no token is asked for; on the wildcard, where the
  // token is needed and the host may be a numeric address; and on one named address, which accepts
  // that address or localhost.
  ViewAccess open = AccessFor("127.0.0.1", 8080);
  ViewAccess guarded = AccessFor("0.0.0.0", 8080);
  ViewAccess named = AccessFor("192.168.7.9", 8080);
  struct Case {
    const ViewAccess *access;
    std::string host, token;
    int status;  // 0: allowed
  } cases[] = {
      {&open, "127.0.0.1:8080", "", 0},
      {&open, "localhost:8080", "", 0},
      {&open, "LOCALHOST:8080", "", 0},
      {&open, "[::1]:8080", "", 0},
      {&open, "attacker.example:8080", "", 403},
      {&open, "127.0.0.1.evil.example:8080", "", 403},  // begins like loopback, is not
      {&open, "127.attacker.example", "", 403},
      {&open, "localhost.evil.example:8080", "", 403},
      {&open, "127.0.0.2:8080", "", 403},  // not the address it listens on
      {&open, "127.0.0.1:8081", "", 403},  // another port
      {&open, "127.0.0.1", "", 403},       // port 80 implied
      {&open, "127.0.0.1:", "", 403},
      {&open, "127.0.0.1:8080x", "", 403},
      {&open, "[::1]x:8080", "", 403},
      {&open, "", "", 403},
      {&guarded, "10.0.0.2:8080", "", 401},
      {&guarded, "10.0.0.2:8080", "0123", 401},
      {&guarded, "10.0.0.2:8080", guarded.token, 0},
      {&guarded, "[fe80::1]:8080", guarded.token, 0},
      {&guarded, "attacker.example", guarded.token, 403},
      {&guarded, "attacker.example:8080", guarded.token, 403},
      {&guarded, "10.0.0.2.evil.example:8080", guarded.token, 403},
      {&named, "192.168.7.9:8080", named.token, 0},
      {&named, "192.168.7.10:8080", named.token, 403},
      {&named, "localhost:8080", named.token, 0},
  };
  // The two refusals differ: 401 is for a missing or wrong token, 403 for a host that does not
  // fit. The right token does not make up for a wrong host, as the guarded and named rows show.
  for (const Case &c : cases) {
    int status = 0;
    std::string reason;
    const bool allowed = RequestAllowed(*c.access, c.host, c.token, status, reason);
    EXPECT_EQ(allowed, c.status == 0) << c.host << " " << c.token;
    if (!allowed) {
      EXPECT_EQ(status, c.status) << c.host;
      EXPECT_FALSE(reason.empty());
    }
  }
  EXPECT_EQ(ViewUrl(guarded, "0.0.0.0"), "http://127.0.0.1:8080/?token=" + guarded.token);
  // A wildcard names the machine's own addresses, loopback last.
  const std::vector<std::string> urls = ViewUrls(guarded, "0.0.0.0");
  // This has to be an ASSERT, since back() on an empty vector is undefined.
  ASSERT_FALSE(urls.empty());
  EXPECT_EQ(urls.back(), "http://127.0.0.1:8080/?token=" + guarded.token);
  for (const std::string &url : urls) EXPECT_NE(url.find("?token=" + guarded.token), std::string::npos) << url;
  EXPECT_EQ(ViewUrls(open, "127.0.0.1"), std::vector<std::string>{"http://127.0.0.1:8080/"});
  // The page for a browser without the token says how to open the viewer,
  // without the token.
  EXPECT_NE(TokenPage(guarded).find("needs its token"), std::string::npos);
  EXPECT_EQ(TokenPage(guarded).find(guarded.token), std::string::npos);
  EXPECT_TRUE(WantsPage("GET", "text/html,application/xhtml+xml,*/*;q=0.8"));
  EXPECT_FALSE(WantsPage("GET", "*/*"));
  EXPECT_FALSE(WantsPage("POST", "text/html"));
  EXPECT_EQ(ViewUrl(open, "127.0.0.1"), "http://127.0.0.1:8080/");
}

// A viewer of a small real-time colour camera on an ephemeral port; half its
// height (244) is no multiple of the module's alignment.
class ViewApi : public orlo::test::SimFixture {
 protected:
  // Order matters: the base fixture comes first, then the simulated camera, then the viewer that
  // opens it, and last the client, which needs the port chosen at the start.
  void SetUp() override {
    SimFixture::SetUp();
    Attach("model=485,serial=48501,pattern=8,width=640,height=488,timing=real");
    // The process id keeps test programs running at the same time from sharing snapshot files.
    // FileNameOf puts the number in place of %d.
    const std::string snapshots = testing::TempDir() + "view-snapshot-" + std::to_string(::getpid()) + "-%d.png";
    // A process id can come round again, so files left by an older run are removed; the snapshot
    // test counts on names 2 and 3 being free.
    for (uint32_t n = 1; n <= 3; ++n) std::remove(FileNameOf(OutputTarget{snapshots, FileKind::Png, true}, n).c_str());
    viewer_.Start(snapshots);
    // A fatal failure inside Start leaves only Start, so it has to be checked for here before the
    // port is used.
    if (HasFatalFailure()) return;
    client_ = std::make_unique<orlo::test::HttpClient>("127.0.0.1", viewer_.Port());
    client_->SetTimeoutMs(30000);
    // As the viewer's own page sends them.
    client_->SetHeaders({{"Origin", "http://127.0.0.1:" + std::to_string(viewer_.Port())}});
  }
  // Taken down in reverse order: the client lets go of its connection, then the viewer stops, and
  // only then does the base fixture clean up. This also runs when SetUp failed part way.
  void TearDown() override {
    client_.reset();
    viewer_.Stop();
    SimFixture::TearDown();
  }

  ServedViewer viewer_;
  // Held by pointer because the client can be made only once the viewer has its port.
  std::unique_ptr<orlo::test::HttpClient> client_;
};

TEST_F(ViewApi, EveryBadSetIsRefusedWithItsStatusAndReachesNothing) {
  // Compared again after the last case. A refused body that had changed the exposure, such as the
  // last one with its valid 20 ms, would show there.
  const uint32_t before = viewer_.Exposure();
  struct Case {
    const char *body;
    int status;
  } cases[] = {
      {"{\"exposure\": ", 400},                    // malformed
      {"[1, 2]", 400},                             // not an object
      {"{}", 400},                                 // names nothing
      {"{\"exposre\": 20000}", 404},               // unknown
      {"{\"exposure\": 0.01}", 422},               // below the limit (10 µs)
      {"{\"exposure\": 99999999999}", 400},        // beyond 32 bits
      {"{\"exposure\": -5}", 400},                 // negative
      {"{\"exposure\": null}", 400},               // no value
      {"{\"exposure\": \"long\"}", 400},           // not a number
      {"{\"binning\": 3}", 422},                   // not a listed value
      {"{\"model-class\": 2}", 403},               // a constant
      {"{\"red\": 1.2345}", 400},                  // too many decimals for a factor
      {"{\"trigger-mode\": \"sometimes\"}", 400},  // no such mode
      {"{\"exposure\": 1e400}", 400},              // beyond a double
      {"{\"exposure\": 1e-400}", 422},             // rounds to 0, below the limit
      {"{\"ex\xff\xfeposure\": 20000}", 400},      // not UTF-8
      {"utf-16", 400},                             // {"e": 1} in UTF-16 with its mark
      {"oversized", 413},                          // a body beyond 64 KiB
      // All or nothing: the good exposure before the bad value is not sent.
      {"{\"exposure\": 20, \"roi-width\": 100000}", 422},
  };
  for (const Case &c : cases) {
    // The bytes FF FE are the little-endian byte order mark, and each character after it is
    // followed by a zero byte. \000 is written out in full before the 1 because \01 would be read
    // as a single octal escape.
    static const char kUtf16[] = "\xff\xfe{\0\"\0e\0\"\0:\0 \0001\0}\0";
    const std::string name = c.body;
    // Two table entries are only labels for bodies that a plain C string cannot hold well. The
    // UTF-16 body gets its length from sizeof, since its zero bytes would end a C string early;
    // the oversized one has 70000 characters of padding against a limit of 65536.
    const std::string body = name == "utf-16"      ? std::string(kUtf16, sizeof kUtf16 - 1)
                             : name == "oversized" ? "{\"exposure\": 20, \"pad\": \"" + std::string(70000, 'x') + "\"}"
                                                   : name;
    auto res = client_->Post("/api/set", body, "application/json");
    ASSERT_TRUE(res) << c.body;
    EXPECT_EQ(res->status, c.status) << c.body << " -> " << res->body;
    // Parsing without exceptions turns a bad answer into a value that is no object, so the next
    // check reports it with the body instead of throwing.
    const Json answer = Json::parse(res->body, nullptr, false);
    ASSERT_TRUE(answer.is_object() && answer.contains("error") && answer["error"].is_string()) << res->body;
    // A value the message quotes is quoted once.
    const std::string error = answer["error"];
    // Takes the first quoted text, quotes included, and looks for the same text further on.
    // Without a complete pair of quotes close is npos and the check is skipped.
    const size_t open = error.find('\''), close = open == std::string::npos ? open : error.find('\'', open + 1);
    if (close != std::string::npos) {
      const std::string quoted = error.substr(open, close - open + 1);
      EXPECT_EQ(error.find(quoted, close + 1), std::string::npos) << error;
    }
    // Our own short message, never the parser's.
    if (c.status == 400 && error.rfind("malformed", 0) == 0) {
      EXPECT_EQ(error, "malformed JSON: the body must be one JSON object in UTF-8");
    }
  }
  EXPECT_EQ(viewer_.Exposure(), before);
}

TEST_F(ViewApi, ASecondViewerOnTheSamePortIsRefused) {
  // The second server shares the camera and the hub with the first, so a failed start must leave
  // both of them working.
  ViewServer second(*viewer_.camera, viewer_.hub);
  std::string error;
  EXPECT_FALSE(second.Start("127.0.0.1", viewer_.server->Access().port, error));
  EXPECT_NE(error.find("the port is taken"), std::string::npos) << error;
  auto res = client_->Get("/api/camera");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200) << "the first viewer still serves";
}

// A request without an answer gives a null value here, not an object with default numbers.
Json Stats(orlo::test::HttpClient &client) {
  auto res = client.Get("/api/stats");
  return res ? Json::parse(res->body) : Json();
}

TEST_F(ViewApi, PausedShowsPausedWithNoRateAndEveryChangeMovesTheVersion) {
  // The rate is zero until frames have come in, so this waits up to 5 s for the first positive
  // one.
  for (int i = 0; i < 500 && Stats(*client_)["frames_per_second"].get<double>() <= 0.0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  Json live = Stats(*client_);
  ASSERT_GT(live["frames_per_second"].get<double>(), 0.0);
  EXPECT_EQ(live["state"], "live");
  const uint64_t version = live["version"];

  ASSERT_EQ(client_->Post("/api/pause", "{\"paused\": true}", "application/json")->status, 200);
  const Json paused = Stats(*client_);
  EXPECT_EQ(paused["state"], "paused");
  // The rate has to drop to zero at once with the pause and not fade as older frames leave the
  // measurement.
  EXPECT_EQ(paused["frames_per_second"].get<double>(), 0.0) << "the rate of frames before the pause";
  EXPECT_GT(paused["version"].get<uint64_t>(), version);

  ASSERT_EQ(client_->Post("/api/pause", "{\"paused\": false}", "application/json")->status, 200);
  const uint64_t resumed = Stats(*client_)["version"];
  EXPECT_GT(resumed, paused["version"].get<uint64_t>());
  ASSERT_EQ(client_->Post("/api/set", "{\"exposure\": 9}", "application/json")->status, 200);
  EXPECT_GT(Stats(*client_)["version"].get<uint64_t>(), resumed) << "a set another tab must learn of";
  ASSERT_EQ(client_->Post("/api/set", "{\"exposure\": 0.01}", "application/json")->status, 422);
  // This checks two things: the accepted exposure of 9 ms moved the version by exactly one, and
  // the refused 0.01 ms after it did not move it at all.
  EXPECT_EQ(Stats(*client_)["version"].get<uint64_t>(), resumed + 1) << "a refused set changes nothing";
}

TEST_F(ViewApi, AGoodSetReachesTheCameraWhileTheStreamGoesOn) {
  // Exposure is given in milliseconds, so 8 becomes 8000 µs in the camera. The answer lists the
  // applied values as text with three decimals.
  auto res = client_->Post("/api/set", "{\"exposure\": 8, \"wb-gain41\": 1.25}", "application/json");
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  const Json answer = Json::parse(res->body);
  EXPECT_EQ(answer["applied"]["exposure"], "8.000");
  EXPECT_EQ(answer["applied"]["red"], "1.250") << "the old name is taken, the readable one answers";
  // The queued settings job runs between frames: the camera takes it soon.
  for (int i = 0; i < 200 && viewer_.Exposure() != 8000; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(viewer_.Exposure(), 8000u);
  const Json stats = Json::parse(client_->Get("/api/stats")->body);
  const uint64_t delivered = stats["frames_delivered"];
  // Success needs at least three more frames than were counted after the set, so a single frame
  // already under way is not taken for a running stream. The wait ends after about 4 s.
  for (int i = 0; i < 200; ++i) {
    if (Json::parse(client_->Get("/api/stats")->body)["frames_delivered"].get<uint64_t>() > delivered + 2) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_GT(Json::parse(client_->Get("/api/stats")->body)["frames_delivered"].get<uint64_t>(), delivered + 2);
}

// Halving 488 rows gives 244. Rounded down to a multiple of 8 that is 240, and doubled again 480,
// so a region computed back from the binned one would lose 8 rows.
TEST_F(ViewApi, BinningThereAndBackKeepsTheWholeSensor) {
  ASSERT_EQ(client_->Post("/api/set", "{\"binning\": 2}", "application/json")->status, 200);
  auto res = client_->Post("/api/set", "{\"binning\": 1}", "application/json");
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  EXPECT_NE(Json::parse(res->body)["applied"]["region"].get<std::string>().find("640x488"), std::string::npos)
      << res->body;
  // Starting at 0 makes sure the camera is read at least once. The answer only says what will be
  // applied, so the camera itself is polled for up to 4 s.
  uint32_t height = 0;
  for (int i = 0; i < 200 && height != 488; ++i) {
    Orlo_Settings blob{};
    ASSERT_EQ(viewer_.api.ReadSettingsFromCam(viewer_.session.handle, &blob), Orlo_Success);
    viewer_.api.GetParam(&blob, ParamRoiHeight, &height);
    if (height != 488) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(height, 488u) << "rows lost to the binning's alignment";
}

TEST_F(ViewApi, ParamsShowUnitsLimitsAndWhatCanBeSet) {
  auto res = client_->Get("/api/params");
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200);
  const Json params = Json::parse(res->body)["parameters"];
  // The checks inside the loop run only for names that turn up. These flags make the test fail if
  // either parameter is missing from the list.
  bool sawExposure = false, sawFormat = false;
  for (const Json &p : params) {
    if (p["name"] == "exposure") {
      sawExposure = true;
      EXPECT_EQ(p["unit"], "ms");
      EXPECT_EQ(p["scale"], 1000) << "the value counts µs";
      EXPECT_EQ(p["kind"], "range");
      EXPECT_TRUE(p["writable"].get<bool>());
      EXPECT_LT(p["min"].get<int64_t>(), p["max"].get<int64_t>());
    }
    if (p["name"] == "output-format") {
      sawFormat = true;
      EXPECT_EQ(p["kind"], "list");
      EXPECT_EQ(p["shown"], "rgb24");
    }
    if (p["name"] == "model-class") {
      EXPECT_FALSE(p["writable"].get<bool>());
    }
  }
  EXPECT_TRUE(sawExposure && sawFormat);
}

TEST_F(ViewApi, AssistRegionsAreCheckedAndSent) {
  struct Case {
    const char *body;
    int status;
  } cases[] = {
      {"{\"region\": {\"x\": 600, \"y\": 0, \"width\": 80, \"height\": 8}}", 422},  // past the sensor
      {"{\"region\": {\"x\": 0, \"y\": 0, \"width\": -8, \"height\": 8}}", 400},
      {"{\"region\": [0, 0, 8, 8]}", 400},
      {"{\"region\"", 400},
  };
  // The first region ends at column 600 + 80 = 680 on a sensor 640 wide: well formed but out of
  // range, hence 422. The others do not have the right form and get 400.
  for (const Case &c : cases) {
    auto res = client_->Post("/api/autoexpose", c.body, "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status) << c.body << " -> " << res->body;
  }
  // Drops the calls made while the camera was opened, so the log read below starts with this
  // request.
  ClearLog();
  auto res = client_->Post("/api/autoexpose", "{\"region\": {\"x\": 100, \"y\": 60, \"width\": 203, \"height\": 99}}",
                           "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200) << res->body;
  bool measured = false;
  for (const vendorcam_sim_call &call : Log()) {
    if (call.ordinal != 207) continue;
    measured = true;
    // The module rounds the region down to multiples of 8.
    EXPECT_EQ(call.arg[2], 96u);
    // Multiples of 8 from the request: x 100 gives 96, y 60 gives 56, width 203 gives 200 and
    // height 99 gives 96.
    EXPECT_EQ(call.arg[3], 56u);
    EXPECT_EQ(call.arg[4], 200u);
    EXPECT_EQ(call.arg[5], 96u);
  }
  EXPECT_TRUE(measured) << "no one-shot exposure call";
  // The camera stays open around the measurement: its stream stopped before
  // it (271 off) and started again after it, no close, no open.
  std::vector<uint32_t> streamCalls;
  for (const vendorcam_sim_call &call : Log()) {
    EXPECT_TRUE(call.ordinal != 149 && call.ordinal != 150) << "ordinal " << call.ordinal;
    if (call.ordinal == 271) streamCalls.push_back(static_cast<uint32_t>(call.arg[1]));
    // The measurement goes into the same list as the stream's 0 and 1. If it ran before the stop
    // it would be at the front, and after the restart at the back, and either would fail the
    // checks below.
    if (call.ordinal == 207) streamCalls.push_back(207);
  }
  ASSERT_FALSE(streamCalls.empty());
  EXPECT_EQ(streamCalls.front(), 0u) << "the stream is stopped first";
  EXPECT_EQ(streamCalls.back(), 1u) << "and started again last";
  res = client_->Post("/api/trigger", "", "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 409) << "free-run has no trigger";
}

TEST_F(ViewApi, TheSettingsDownloadAsTheFileLoadTakes) {
  auto res = client_->Get("/api/settings");
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200);
  // The file name carries the serial number given to the simulated camera in SetUp.
  EXPECT_NE(res->Header("Content-Disposition").find("orlocam-settings-48501.txt"), std::string::npos);
  std::vector<SettingLine> lines;
  std::string error;
  ASSERT_TRUE(ParseSettingsText(res->body, lines, error)) << error;
  bool exposure = false, format = false;
  for (const SettingLine &line : lines) {
    // The flags gather over all lines, since each setting has its own line. No set was sent in
    // this test, so 15.000 is the exposure the camera started with.
    exposure |= line.name == "exposure" && line.value == "15.000";
    format |= line.name == "output-format" && line.value == "rgb24";
  }
  EXPECT_TRUE(exposure && format) << res->body;
}

// A module without the stop export: the camera is closed and opened again
// around the measurement, and streams again afterwards.
TEST_F(ViewApi, WithoutTheStopExportTheCameraIsReopened) {
  viewer_.api.StopStreaming = nullptr;
  ClearLog();
  auto res = client_->Post("/api/autoexpose", "{\"region\": {\"x\": 0, \"y\": 0, \"width\": 64, \"height\": 64}}",
                           "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200) << res->body;
  std::vector<uint32_t> ordinals = Ordinals();
  // Gives the first call of that ordinal, or the end if there is none. The comparisons below
  // therefore also fail when the reopening, 150, is missing, because the end does not come before
  // 207.
  const auto at = [&](uint32_t ordinal) { return std::find(ordinals.begin(), ordinals.end(), ordinal); };
  ASSERT_NE(at(149), ordinals.end());
  ASSERT_NE(at(207), ordinals.end());
  EXPECT_LT(at(149), at(150));
  EXPECT_LT(at(150), at(207));
  EXPECT_EQ(vendorcam_sim_stream_state(viewer_.session.handle), 1u);
}

TEST_F(ViewApi, TheStreamIsMultipartJpeg) {
  std::string received;
  int status = 0;
  std::string type;
  // The stream has no end of its own; the data callback stops it by returning false.
  client_->Stream(
      "/stream",
      [&](const orlo::test::HttpResult &head) {
        status = head.status;
        type = head.Header("Content-Type");
        return true;
      },
      [&](std::string_view data) {
        received.append(data);
        // The first boundary opens the stream with no line break before it, so this match is the
        // second one and the first part is complete. Searching all the received text also finds a
        // boundary split over two pieces.
        return received.find("\r\n--orloframe", 10) == std::string::npos;  // one whole part
      });
  EXPECT_EQ(status, 200);
  EXPECT_EQ(type.rfind("multipart/x-mixed-replace; boundary=", 0), 0u) << type;
  ASSERT_EQ(received.rfind("--orloframe\r\nContent-Type: image/jpeg\r\n", 0), 0u) << received.substr(0, 80);
  const size_t body = received.find("\r\n\r\n");
  ASSERT_NE(body, std::string::npos);
  // The blank line of 4 bytes ends the part's headers, and the JPEG start marker must follow
  // directly. The client asked for no resolution and gets the reduced one, half of 640x488.
  EXPECT_EQ(static_cast<unsigned char>(received[body + 4]), 0xFFu);
  EXPECT_EQ(static_cast<unsigned char>(received[body + 5]), 0xD8u);
  EXPECT_NE(received.find("X-Frame-Size: 320x244"), std::string::npos);
}

// A camera that cannot measure is reported as such, not as a success.
TEST_F(ViewApi, AMeasurementTheCameraCouldNotMakeIsReported) {
  // Ordinal 207 measures the exposure and 210 the white balance. The fault is cleared at the end
  // of each round so that the second request meets only its own.
  for (uint32_t ordinal : {207u, 210u}) {
    vendorcam_sim_fail(ordinal, VENDORCAM_SIM_FAIL_ALWAYS, 1, 22);
    auto res = client_->Post(ordinal == 207 ? "/api/autoexpose" : "/api/whitebalance", "{}", "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 502) << res->body;
    EXPECT_NE(res->body.find("could not measure"), std::string::npos) << res->body;
    vendorcam_sim_clear_faults();
  }
}

// Snapshots take the next free name and never replace a file.
TEST_F(ViewApi, ASnapshotNeverReplacesAFile) {
  // Name 1 is taken by hand before any snapshot, so the two requests below have to land on 2 and
  // 3.
  const OutputTarget target{viewer_.snapshots, FileKind::Png, true};
  FILE *earlier = std::fopen(FileNameOf(target, 1).c_str(), "wb");
  ASSERT_NE(earlier, nullptr);
  std::fputs("an earlier session's", earlier);
  std::fclose(earlier);
  // Waits up to about 4 s for a first delivered frame, so that the snapshots are requested from a
  // camera that is already streaming.
  for (int i = 0; i < 200 && Json::parse(client_->Get("/api/stats")->body)["frames_delivered"].get<uint64_t>() == 0;
       ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  for (uint32_t expected : {2u, 3u}) {
    auto res = client_->Post("/api/snapshot", "{}", "application/json");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    const std::string name = FileNameOf(target, expected);
    // The header is searched for the name without its directory, cut after the last slash or
    // backslash. A PNG file has the letters PNG in its bytes 1 to 3.
    EXPECT_NE(res->Header("Content-Disposition").find(name.substr(name.find_last_of("/\\") + 1)), std::string::npos)
        << res->Header("Content-Disposition");
    EXPECT_EQ(res->body.substr(1, 3), "PNG");
  }
  std::string kept, error;
  ASSERT_TRUE(ReadWholeFile(FileNameOf(target, 1), kept, error)) << error;
  EXPECT_EQ(kept, "an earlier session's");
  for (uint32_t n = 1; n <= 3; ++n) std::remove(FileNameOf(target, n).c_str());
}

}  // namespace
}  // namespace orlocam
