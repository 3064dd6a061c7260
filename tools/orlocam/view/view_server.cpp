// view_server.cpp: the routes of the viewer, served by view_http.h. Every API
// call runs as a job on the camera thread (view_api.h); the stream sends each
// client the newest preview frame of its slot as one part of a
// multipart/x-mixed-replace response.
#include "view_server.h"

#include <map>

#include "view_api.h"
#include "view_guard.h"
#include "view_http.h"
#include "view_page.h"

namespace orlocam {
using namespace orlo::host;

namespace {

// At most this many live streams at once; a further client gets 503.
constexpr size_t kMaxStreams = 4;
// Connections at once, in all and from one address (below the total, so one
// peer cannot take every place).
constexpr GuardLimits kLimits{16, 8, std::chrono::milliseconds(3000), std::chrono::milliseconds(3000),
                              std::chrono::milliseconds(100)};
// A stream's socket holds at most this much unsent: a client that stops
// reading is found out within its write bound, not after megabytes.
constexpr int kStreamSendBuffer = 256 * 1024;
// The largest request body the API takes.
constexpr size_t kMaxBody = 64 * 1024;
constexpr const char *kBoundary = "orloframe";
// How long a stream waits for a frame before it looks whether its client is gone.
constexpr std::chrono::milliseconds kFrameWait{500};
constexpr const char *kTokenCookie = "orlo_token";

void SendReply(const ApiReply &reply, HttpResponse &res) {
  res.status = reply.status;
  res.headers.emplace_back("Cache-Control", "no-store");
  if (!reply.contentType.empty()) {
    if (!reply.fileName.empty())
      res.headers.emplace_back("Content-Disposition", "attachment; filename=\"" + reply.fileName + "\"");
    res.contentType = reply.contentType;
    res.body = reply.bytes;
    return;
  }
  // Text that came from the request is never assumed to be UTF-8.
  res.contentType = "application/json";
  res.body = reply.body.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The token of a Cookie header ("a=1; orlo_token=...").
std::string CookieToken(const std::string &cookies) {
  const std::string key = std::string(kTokenCookie) + "=";
  for (size_t at = 0; at < cookies.size();) {
    const size_t start = cookies.find_first_not_of(' ', at);
    if (start == std::string::npos) break;
    size_t end = cookies.find(';', start);
    if (end == std::string::npos) end = cookies.size();
    if (cookies.compare(start, key.size(), key) == 0)
      return cookies.substr(start + key.size(), end - start - key.size());
    at = end + 1;
  }
  return "";
}

std::string PartHeader(const PreviewFrame &frame) {
  return std::string("--") + kBoundary +
         "\r\nContent-Type: image/jpeg\r\nContent-Length: " + std::to_string(frame.jpeg.size()) +
         "\r\nX-Frame-Number: " + std::to_string(frame.number) +
         "\r\nX-Frame-Captured: " + std::to_string(frame.capturedMs) +
         "\r\nX-Frame-Size: " + std::to_string(frame.width) + "x" + std::to_string(frame.height) + "\r\n\r\n";
}

HttpOptions ServerOptions() {
  HttpOptions options;
  options.maxBody = kMaxBody;
  // No page of another site may show the viewer in a frame.
  options.defaultHeaders = {{"X-Frame-Options", "DENY"},
                            {"Content-Security-Policy", "frame-ancestors 'none'"},
                            {"X-Content-Type-Options", "nosniff"}};
  return options;
}

void ErrorReply(int status, HttpResponse &res) {
  SendReply(JsonError(status, status == 413 ? "the request's body is larger than the " + std::to_string(kMaxBody) +
                                                  " bytes the viewer takes"
                              : status == 500 ? "the viewer could not answer this request"
                                              : "the request could not be read (HTTP " + std::to_string(status) + ")"),
            res);
}

}  // namespace

struct ViewServer::Impl {
  using Route = std::function<void(const HttpRequest &, HttpResponse &)>;

  ViewCamera &camera;
  FrameHub &hub;
  ViewAccess access;
  ConnectionGuard guard{kLimits};
  // By method ("GET" also answers HEAD) and path.
  std::map<std::pair<std::string, std::string>, Route> routes;
  HttpServer server{guard, ServerOptions(), [this](const HttpRequest &req, HttpResponse &res) { Handle(req, res); },
                    ErrorReply};
  bool started = false;

  Impl(ViewCamera &c, FrameHub &h) : camera(c), hub(h) {}

  void Json(HttpResponse &res, ApiReply (*fn)(ViewCamera &)) {
    SendReply(camera.Call([fn](ViewCamera &cam) { return fn(cam); }), res);
  }

  void Routes();
  bool Allowed(const HttpRequest &req, HttpResponse &res);
  void Handle(const HttpRequest &req, HttpResponse &res);
  void Stream(const HttpRequest &req, HttpResponse &res);
};

// The Host, the token and, for a request that changes something, where it
// comes from; false with the refusal in res.
bool ViewServer::Impl::Allowed(const HttpRequest &req, HttpResponse &res) {
  std::string token = req.HasParam("token") ? req.Param("token") : req.Header("X-Orlo-Token");
  if (token.empty()) token = CookieToken(req.Header("Cookie"));
  int status = 0;
  std::string reason;
  if (!RequestAllowed(access, req.Header("Host"), token, status, reason)) {
    // A browser that asks for the page without the token learns how to open
    // the viewer; scripts still get the JSON refusal.
    if (status == 401 && WantsPage(req.method, req.Header("Accept"))) {
      res.Text(401, "text/html; charset=utf-8", TokenPage(access));
      res.headers.emplace_back("Cache-Control", "no-store");
      return false;
    }
    SendReply(JsonError(status, reason), res);
    return false;
  }
  // Only GET and HEAD leave everything as it is.
  if (req.method != "GET" && req.method != "HEAD") {
    const ChangeRequest change{req.Header("Host"), req.Header("Content-Type"), req.Header("Origin"),
                               req.Header("Sec-Fetch-Site")};
    if (!ChangeAllowed(change, reason)) {
      SendReply(JsonError(403, reason), res);
      return false;
    }
  }
  return true;
}

void ViewServer::Impl::Handle(const HttpRequest &req, HttpResponse &res) {
  if (!Allowed(req, res)) return;
  const auto route = routes.find({req.method == "HEAD" ? "GET" : req.method, req.path});
  if (route == routes.end()) {
    SendReply(JsonError(404, "no such page or API: " + req.path), res);
    return;
  }
  route->second(req, res);
}

void ViewServer::Impl::Routes() {
  using Req = const HttpRequest &;
  using Res = HttpResponse &;
  for (const PageFile &file : PageFiles()) {
    routes[{"GET", file.path}] = [this, &file](Req, Res res) {
      res.headers.emplace_back("Cache-Control", "no-store");
      // The page's own files (its script, its style) are fetched without the
      // token in their address: the cookie carries it for them.
      if (!access.token.empty())
        res.headers.emplace_back(
            "Set-Cookie", std::string(kTokenCookie) + "=" + access.token + "; Path=/; HttpOnly; SameSite=Strict");
      res.Text(200, file.type, std::string(file.data, file.size));
    };
  }
  routes[{"GET", "/api/camera"}] = [this](Req, Res res) { Json(res, CameraReply); };
  routes[{"GET", "/api/params"}] = [this](Req, Res res) { Json(res, ParamsReply); };
  routes[{"GET", "/api/stats"}] = [this](Req, Res res) { SendReply(JsonReply(camera.Stats()), res); };
  routes[{"POST", "/api/set"}] = [this](Req req, Res res) {
    SendReply(camera.Call([&req](ViewCamera &cam) { return SetReply(cam, req.body); }), res);
  };
  for (const bool whiteBalance : {false, true}) {
    routes[{"POST", whiteBalance ? "/api/whitebalance" : "/api/autoexpose"}] = [this, whiteBalance](Req req, Res res) {
      SendReply(camera.Call([&](ViewCamera &cam) { return AssistReply(cam, whiteBalance, req.body); }), res);
    };
  }
  routes[{"POST", "/api/snapshot"}] = [this](Req, Res res) { Json(res, SnapshotReply); };
  routes[{"GET", "/api/settings"}] = [this](Req, Res res) { Json(res, SettingsReply); };
  routes[{"POST", "/api/trigger"}] = [this](Req, Res res) { Json(res, TriggerReply); };
  routes[{"POST", "/api/pause"}] = [this](Req req, Res res) {
    SendReply(camera.Call([&req](ViewCamera &cam) { return PauseReply(cam, req.body); }), res);
  };
  routes[{"GET", "/stream"}] = [this](Req req, Res res) { Stream(req, res); };
}

void ViewServer::Impl::Stream(const HttpRequest &req, HttpResponse &res) {
  const std::string contentType = std::string("multipart/x-mixed-replace; boundary=") + kBoundary;
  if (req.method == "HEAD") {
    res.Text(200, contentType, "");
    return;
  }
  const bool full = req.HasParam("full") && req.Param("full") != "0";
  std::shared_ptr<NewestFrameSlot> slot = hub.Join(full);
  if (!slot) {
    SendReply(JsonError(503, "at most " + std::to_string(kMaxStreams) + " live streams at once"), res);
    return;
  }
  res.headers.emplace_back("Cache-Control", "no-store");
  res.contentType = contentType;
  res.streamSendBuffer = kStreamSendBuffer;
  res.stream = [this, slot](HttpSink &sink) {
    for (;;) {
      // Waiting for a frame has no bound; writing one has.
      ConnectionGuard::WriteEnded();
      PreviewPtr frame = slot->Take(kFrameWait);
      if (slot->Closed()) break;
      if (!frame) {
        if (sink.ClientGone()) break;
        continue;
      }
      const std::string head = PartHeader(*frame);
      ConnectionGuard::WriteStarted();
      const bool written = sink.Write(head) && sink.Write(frame->jpeg) && sink.Write("\r\n");
      ConnectionGuard::WriteEnded();
      if (!written) break;
    }
    hub.Leave(slot);
  };
}

ViewServer::ViewServer(ViewCamera &camera, FrameHub &hub) : impl_(std::make_unique<Impl>(camera, hub)) {
  impl_->Routes();
}

ViewServer::~ViewServer() { Stop(); }

bool ViewServer::Start(const std::string &address, uint32_t port, std::string &error) {
  if (!impl_->server.Listen(address, port, error)) return false;
  impl_->access = AccessFor(address, impl_->server.Port());
  impl_->server.Start();
  impl_->started = true;
  return true;
}

void ViewServer::Stop() {
  if (!impl_ || !impl_->started) return;
  impl_->started = false;
  impl_->guard.CloseAll();
  impl_->hub.CloseAll();
  impl_->server.Stop();
}

const ViewAccess &ViewServer::Access() const { return impl_->access; }

GuardCounts ViewServer::Connections() const { return impl_->guard.Counts(); }

}  // namespace orlocam
