// orlocam_view_hostile_test.cpp: the viewer against clients that mean harm or
// behave badly, on loopback only: pages of other sites that try to change the
// camera, foreign Host names, clients that trickle their request or never
// read, many connections at once, and a stop while all of them hang on.
// Every wait is bounded; a bound that passes is a failure, not a hang.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <thread>
#include <vector>

#include "support/http_client.h"
#include "support/served_viewer.h"
#include "support/sim_fixture.h"
#include "view_camera.h"
#include "view_server.h"

namespace orlocam {
using namespace orlo::host;
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

using orlo::test::RawConnection;
using Raw = std::unique_ptr<RawConnection>;

// One request on a connection of its own; the status of the answer (0: none).
int StatusOf(const std::string &answer) {
  if (answer.rfind("HTTP/1.1 ", 0) != 0 || answer.size() < 12) return 0;
  return std::stoi(answer.substr(9, 3));
}

class ViewHostile : public orlo::test::SimFixture {
 protected:
  void SetUp() override {
    SimFixture::SetUp();
    Attach("model=485,serial=48501,pattern=8,width=640,height=480,timing=real");
    viewer_.Start(testing::TempDir() + "hostile-" + std::to_string(::getpid()) + "-%d.png");
    if (HasFatalFailure()) return;
    port_ = viewer_.Port();
    host_ = "127.0.0.1:" + std::to_string(port_);
  }
  void TearDown() override {
    StopTrickle();
    held_.clear();
    viewer_.Stop();
    std::remove(FileNameOf(OutputTarget{viewer_.snapshots, FileKind::Png, true}, 1).c_str());
    SimFixture::TearDown();
  }

  // A whole request with the given extra header lines; the whole answer.
  std::string Exchange(const std::string &method, const std::string &path, const std::string &headers,
                       const std::string &body = "") {
    Raw connection = RawConnection::Open(port_);
    if (!connection) return "";
    std::string request = method + " " + path + " HTTP/1.1\r\n" + headers + "Connection: close\r\n";
    if (method == "POST") request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    request += "\r\n" + body;
    return connection->SendAll(request) ? connection->ReadUntilClosed(10000) : "";
  }
  std::string Hosted(const std::string &headers = "") { return "Host: " + host_ + "\r\n" + headers; }

  Json Get(const std::string &path) {
    const std::string answer = Exchange("GET", path, Hosted());
    const size_t body = answer.find("\r\n\r\n");
    return Json::parse(body == std::string::npos ? "" : answer.substr(body + 4), nullptr, false);
  }
  // A connection that sent part of a request head and holds it open.
  bool Hold(const char *source = "127.0.0.1") {
    Raw connection = RawConnection::Open(port_, source);
    if (!connection) return false;
    connection->SendAll("GET /api/camera HTTP/1.1\r\nHo");
    held_.push_back(std::move(connection));
    return true;
  }
  // Sends one more byte of each held request head every 200 ms until
  // StopTrickle: a client that never finishes its request, but is never
  // silent for long.
  void StartTrickle() {
    trickling_ = true;
    trickle_ = std::thread([this] {
      while (trickling_) {
        for (const Raw &connection : held_) connection->SendSome("x");
        std::this_thread::sleep_for(milliseconds(200));
      }
    });
  }
  void StopTrickle() {
    trickling_ = false;
    if (trickle_.joinable()) trickle_.join();
  }
  // An API request by a well-behaved client, bounded by its read time-out.
  int Polite(const char *path = "/api/camera") {
    orlo::test::HttpClient client("127.0.0.1", port_);
    client.SetTimeoutMs(2000);
    auto res = client.Get(path);
    return res ? res->status : 0;
  }

  ServedViewer viewer_;
  uint32_t port_ = 0;
  std::string host_;
  std::vector<Raw> held_;
  std::atomic<bool> trickling_{false};
  std::thread trickle_;
};

// Only the viewer's own page changes anything: a JSON body and this very
// origin. Pages of other sites get 403 and the camera keeps its settings.
TEST_F(ViewHostile, StateChangesNeedJsonAndTheSameOrigin) {
  const std::string self = "http://" + std::string("127.0.0.1:") + std::to_string(port_);
  struct Case {
    const char *name;
    std::string contentType, origin, fetchSite;
    int status;
  } cases[] = {
      {"text/plain from another site", "text/plain", "http://evil.example", "", 403},
      {"JSON from another site", "application/json", "http://evil.example", "cross-site", 403},
      {"JSON, origin only", "application/json", "http://evil.example", "", 403},
      {"JSON, no origin, no site", "application/json", "", "", 403},
      {"JSON, no origin, cross-site", "application/json", "", "cross-site", 403},
      {"JSON from an opaque origin", "application/json", "null", "", 403},
      {"JSON from a look-alike origin", "application/json", self + ".evil.example", "", 403},
      {"form from the page", "application/x-www-form-urlencoded", self, "same-origin", 403},
      {"text/plain from the page", "text/plain", self, "same-origin", 403},
      {"same origin, fetch site says other", "application/json", self, "same-site", 403},
      {"the page", "application/json", self, "same-origin", 200},
      {"the page, charset, no fetch site", "application/json; charset=utf-8", self, "", 200},
      {"no origin, fetch site same-origin", "application/json", "", "same-origin", 200},
  };
  uint32_t exposure = 20;  // milliseconds
  for (const Case &c : cases) {
    const uint32_t before = viewer_.Exposure();
    ++exposure;
    std::string headers = Hosted("Content-Type: " + c.contentType + "\r\n");
    if (!c.origin.empty()) headers += "Origin: " + c.origin + "\r\n";
    if (!c.fetchSite.empty()) headers += "Sec-Fetch-Site: " + c.fetchSite + "\r\n";
    const std::string answer =
        Exchange("POST", "/api/set", headers, "{\"exposure\": " + std::to_string(exposure) + "}");
    EXPECT_EQ(StatusOf(answer), c.status) << c.name << ": " << answer;
    if (c.status != 200) {
      EXPECT_EQ(viewer_.Exposure(), before) << c.name;
    }
  }
  // The other changing requests, from another site: nothing happens.
  const std::string evil = Hosted("Content-Type: text/plain\r\nOrigin: http://evil.example\r\n");
  EXPECT_EQ(StatusOf(Exchange("POST", "/api/pause", evil, "{\"paused\": true}")), 403);
  EXPECT_EQ(Get("/api/camera")["paused"], false);
  for (int i = 0; i < 200 && Get("/api/stats")["frames_delivered"] == 0; ++i)
    std::this_thread::sleep_for(milliseconds(20));
  const std::string snapshot = Exchange("POST", "/api/snapshot", evil, "{}");
  EXPECT_EQ(StatusOf(snapshot), 403);
  EXPECT_EQ(snapshot.find("\x89PNG"), std::string::npos) << "no image served";
  FILE *made = std::fopen(FileNameOf(OutputTarget{viewer_.snapshots, FileKind::Png, true}, 1).c_str(), "rb");
  EXPECT_EQ(made, nullptr) << "no snapshot saved";
  if (made != nullptr) std::fclose(made);
  EXPECT_EQ(StatusOf(Exchange("POST", "/api/autoexpose", evil, "{}")), 403);
}

TEST_F(ViewHostile, NoAnswerMayBeFramedByAnotherPage) {
  struct Case {
    const char *method, *path;
    std::string headers;
    int status;
  } cases[] = {
      {"GET", "/", Hosted(), 200},
      {"GET", "/view.js", Hosted(), 200},
      {"GET", "/api/camera", Hosted(), 200},
      {"GET", "/no-such-page", Hosted(), 404},
      {"GET", "/api/camera", "Host: evil.example\r\n", 403},
      {"POST", "/api/set", Hosted("Content-Type: text/plain\r\n"), 403},
  };
  for (const Case &c : cases) {
    const std::string answer = Exchange(c.method, c.path, c.headers);
    EXPECT_EQ(StatusOf(answer), c.status) << c.path;
    EXPECT_NE(answer.find("X-Frame-Options: DENY\r\n"), std::string::npos) << c.path;
    EXPECT_NE(answer.find("Content-Security-Policy: frame-ancestors 'none'\r\n"), std::string::npos) << c.path;
  }
}

// Requests the server cannot read, or reads in an unusual form, get a
// status and a JSON reason of the viewer's own, with the framing headers.
TEST_F(ViewHostile, UnreadableRequestsGetTheirStatus) {
  const std::string page = Hosted("Content-Type: application/json\r\nOrigin: http://" + host_ + "\r\n");
  struct Case {
    const char *name;
    std::string request;
    int status;
    const char *says;  // in the JSON reason ("" for none)
  } cases[] = {
      {"no request line", "NONSENSE\r\n\r\n", 400, "could not be read"},
      {"a head over 16 KiB",
       "GET /api/camera HTTP/1.1\r\n" + Hosted("X-Pad: " + std::string(20000, 'x') + "\r\n") + "\r\n", 431,
       "could not be read"},
      {"a body over 64 KiB, refused by its length",
       "POST /api/set HTTP/1.1\r\n" + page + "Content-Length: 70000\r\n\r\n" + std::string(70000, ' '), 413,
       "larger than the 65536 bytes"},
      {"a POST without a length has no body", "POST /api/set HTTP/1.1\r\n" + page + "Connection: close\r\n\r\n", 400,
       "needs a JSON object"},
      {"a chunked body",
       "POST /api/pause HTTP/1.1\r\n" + page +
           "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n11\r\n{\"paused\": false}\r\n0\r\n\r\n",
       200, ""},
      {"HEAD", "HEAD /api/camera HTTP/1.1\r\n" + Hosted("Connection: close\r\n") + "\r\n", 200, ""},
  };
  for (const Case &c : cases) {
    Raw connection = RawConnection::Open(port_);
    ASSERT_TRUE(connection);
    ASSERT_TRUE(connection->SendAll(c.request)) << c.name;
    const std::string answer = connection->ReadUntilClosed(10000);
    EXPECT_EQ(StatusOf(answer), c.status) << c.name << ": " << answer.substr(0, 300);
    EXPECT_NE(answer.find("X-Frame-Options: DENY\r\n"), std::string::npos) << c.name;
    const size_t head = answer.find("\r\n\r\n");
    ASSERT_NE(head, std::string::npos) << c.name;
    const std::string body = answer.substr(head + 4);
    if (std::string(c.name) == "HEAD") {
      EXPECT_EQ(body, "") << "HEAD has no body";
      EXPECT_NE(answer.find("Content-Length: "), std::string::npos);
      continue;
    }
    const Json reply = Json::parse(body, nullptr, false);
    EXPECT_TRUE(reply.is_object()) << c.name << ": " << body;
    if (*c.says) {
      EXPECT_NE(reply.value("error", "").find(c.says), std::string::npos) << c.name << ": " << body;
    }
  }
  EXPECT_EQ(Get("/api/camera")["paused"], false);
}

// A client that asks whether to send its body (Expect: 100-continue) is told
// to at once, before it sends it, and then answered.
TEST_F(ViewHostile, AClientThatAsksFirstIsToldToSendItsBody) {
  Raw connection = RawConnection::Open(port_);
  ASSERT_TRUE(connection);
  const std::string body = "{\"paused\": false}";
  ASSERT_TRUE(connection->SendAll(
      "POST /api/pause HTTP/1.1\r\n" + Hosted("Content-Type: application/json\r\nOrigin: http://" + host_ + "\r\n") +
      "Expect: 100-continue\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n"));
  // Less than the second a client waits before it sends the body anyway.
  const std::string interim = connection->ReadSome(500);
  EXPECT_EQ(interim, "HTTP/1.1 100 Continue\r\n\r\n");
  ASSERT_TRUE(connection->SendAll(body));
  EXPECT_EQ(StatusOf(connection->ReadUntilClosed(10000)), 200);
}

TEST_F(ViewHostile, OnlyExactHostNamesAreServed) {
  const std::string port = std::to_string(port_);
  struct Case {
    std::string host;
    int status;
  } cases[] = {
      {"127.0.0.1:" + port, 200},
      {"localhost:" + port, 200},
      {"[::1]:" + port, 200},
      {"127.0.0.1.evil.example:" + port, 403},
      {"127.attacker.example", 403},
      {"127.attacker.example:" + port, 403},
      {"localhost.evil.example:" + port, 403},
      {"127.0.0.1:" + std::to_string(port_ + 1), 403},
      {"127.0.0.1", 403},
  };
  for (const Case &c : cases)
    EXPECT_EQ(StatusOf(Exchange("GET", "/api/camera", "Host: " + c.host + "\r\n")), c.status) << c.host;
}

// 30 connections trickling a request head keep no one out: each polite
// request is answered, and the trickling ones are ended.
TEST_F(ViewHostile, TricklingClientsLockNobodyOut) {
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(Hold());
  StartTrickle();
  std::this_thread::sleep_for(milliseconds(300));
  int answered = 0;
  for (int i = 0; i < 4; ++i) answered += Polite() == 200;
  StopTrickle();
  EXPECT_EQ(answered, 4);
  // No trickling connection lasts past its head bound.
  for (const Raw &connection : held_) EXPECT_TRUE(connection->SeesEnd(10000));
  // Ended by a limit each, none served: the head never came whole.
  const GuardCounts counts = viewer_.server->Connections();
  EXPECT_GE(counts.refused + counts.evicted + counts.timedOut, 20u)
      << counts.refused << " refused, " << counts.evicted << " evicted, " << counts.timedOut << " timed out";
}

// Another peer cannot take every place: connections from 127.0.0.2 beyond
// its share are refused, and 127.0.0.1 still gets in.
TEST_F(ViewHostile, OnePeerGetsOnlyItsShareOfConnections) {
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(Hold("127.0.0.2")) << "127.0.0.2 is loopback";
  StartTrickle();
  for (int i = 0; i < 250; ++i) {
    const GuardCounts c = viewer_.server->Connections();
    if (c.admitted + c.refused >= 20) break;
    std::this_thread::sleep_for(milliseconds(20));
  }
  const GuardCounts counts = viewer_.server->Connections();
  EXPECT_LE(counts.live, 8u);
  EXPECT_GE(counts.refused + counts.evicted, 12u);
  EXPECT_EQ(Polite(), 200);
  StopTrickle();
}

// Stream clients that never read lose their slot within their write bound;
// a new viewer then gets a stream.
TEST_F(ViewHostile, StreamClientsThatNeverReadLoseTheirSlots) {
  for (int i = 0; i < 4; ++i) {
    Raw connection = RawConnection::Open(port_, "127.0.0.1", 4096);
    ASSERT_TRUE(connection);
    ASSERT_TRUE(connection->SendAll("GET /stream?full=1 HTTP/1.1\r\nHost: " + host_ + "\r\n\r\n"));
    held_.push_back(std::move(connection));
  }
  for (int i = 0; i < 250 && Get("/api/stats")["clients"] != 4; ++i) std::this_thread::sleep_for(milliseconds(20));
  ASSERT_EQ(Get("/api/stats")["clients"], 4) << "the four streams hold every slot";
  int status = 0;
  // Within 12 s (a held slot used to last 21 s): each stream part has 3 s.
  for (int attempt = 0; attempt < 24 && status != 200; ++attempt) {
    orlo::test::HttpClient client("127.0.0.1", port_);
    client.SetTimeoutMs(2000);
    client.Stream(
        "/stream", [&](const orlo::test::HttpResult &r) { return (status = r.status) == 200 ? false : true; },
        [](std::string_view) { return true; });
    if (status != 200) std::this_thread::sleep_for(milliseconds(500));
  }
  EXPECT_EQ(status, 200) << "no stream slot came free";
}

// A stop ends every connection within 2 s: trickling ones, streams that read
// and streams that do not.
TEST_F(ViewHostile, StopEndsEveryConnectionAtOnce) {
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(Hold());
  for (int receiveBuffer : {4096, 0}) {
    Raw connection = RawConnection::Open(port_, "127.0.0.1", receiveBuffer);
    ASSERT_TRUE(connection);
    ASSERT_TRUE(connection->SendAll("GET /stream HTTP/1.1\r\nHost: " + host_ + "\r\n\r\n"));
    held_.push_back(std::move(connection));
  }
  for (int i = 0; i < 250 && viewer_.server->Connections().open < held_.size(); ++i)
    std::this_thread::sleep_for(milliseconds(20));
  std::future<void> stopped = std::async(std::launch::async, [this] { viewer_.server->Stop(); });
  const auto bound = Clock::now() + milliseconds(2000);
  for (const Raw &connection : held_) {
    const int left = static_cast<int>(std::chrono::duration_cast<milliseconds>(bound - Clock::now()).count());
    EXPECT_TRUE(connection->SeesEnd(left > 0 ? left : 1));
  }
  EXPECT_EQ(stopped.wait_until(bound), std::future_status::ready) << "the stop itself took over 2 s";
  stopped.wait();
}

// Thousands of connections, polite, abrupt and half-sent, leave no
// descriptor and (outside the sanitizer builds) no memory behind.
TEST_F(ViewHostile, ManyConnectionsLeaveNothingBehind) {
  // A first connection, closed by the server, sets up what stays (threads,
  // buffers); then the server holds no connection.
  ASSERT_EQ(StatusOf(Exchange("GET", "/api/stats", Hosted())), 200);
  for (int i = 0; i < 500 && viewer_.server->Connections().open != 0; ++i)
    std::this_thread::sleep_for(milliseconds(20));
  size_t descriptors = orlo::test::OpenHandles();
  // Its socket is closed just after its record goes.
  for (int i = 0; i < 50; ++i) {
    std::this_thread::sleep_for(milliseconds(20));
    if (orlo::test::OpenHandles() == descriptors) break;
    descriptors = orlo::test::OpenHandles();
  }
  const std::string before = orlo::test::HandleList();
  const uint64_t seenBefore = viewer_.server->Connections().admitted + viewer_.server->Connections().refused;
  [[maybe_unused]] const size_t resident = orlo::test::ResidentKilobytes();
  constexpr int kRounds = 2000;
  int answered = 0;
  for (int i = 0; i < kRounds; ++i) {
    Raw connection = RawConnection::Open(port_);
    ASSERT_TRUE(connection) << i;
    if (i % 4 == 3) {
      connection->SendAll("GET /api/stats HTTP/1.1\r\nHo");  // gone mid-head
    } else if (i % 4 != 2) {
      connection->SendAll("GET /api/stats HTTP/1.1\r\nHost: " + host_ + "\r\nConnection: close\r\n\r\n");
      answered += StatusOf(connection->ReadUntilClosed(10000)) == 200;
    }
  }
  EXPECT_EQ(answered, kRounds / 2);
  // Every connection taken in (or refused), then every one let go.
  auto seen = [this] { return viewer_.server->Connections().admitted + viewer_.server->Connections().refused; };
  for (int i = 0; i < 500 && seen() < seenBefore + kRounds; ++i) std::this_thread::sleep_for(milliseconds(20));
  EXPECT_EQ(seen(), seenBefore + kRounds);
  for (int i = 0; i < 500 && viewer_.server->Connections().open != 0; ++i)
    std::this_thread::sleep_for(milliseconds(20));
  EXPECT_EQ(viewer_.server->Connections().open, 0u);
  // The server closes its side just after a connection's record goes.
  for (int i = 0; i < 500 && orlo::test::OpenHandles() != descriptors; ++i)
    std::this_thread::sleep_for(milliseconds(20));
  EXPECT_EQ(orlo::test::OpenHandles(), descriptors) << before << "\n" << orlo::test::HandleList();
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  EXPECT_LT(orlo::test::ResidentKilobytes(), resident + 16 * 1024) << "from " << resident << " kB";
#endif
}

}  // namespace
}  // namespace orlocam
