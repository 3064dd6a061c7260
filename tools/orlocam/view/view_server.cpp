// view_server.cpp: the routes of the viewer, served by cpp-httplib. Every API
// call runs as a job on the camera thread (view_api.h); the stream sends each
// client the newest preview frame of its slot as one part of a
// multipart/x-mixed-replace response.
#include "view_server.h"

#include <httplib.h>

#include <thread>

#include "view_api.h"
#include "view_guard.h"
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
// Threads that serve connections: one per admitted connection, and a few
// more so that a connection over the limits is refused at once.
constexpr size_t kServerThreads = 16 + 4;
// A stream's socket holds at most this much unsent: a client that stops
// reading is found out within its write bound, not after megabytes.
constexpr int kStreamSendBuffer = 256 * 1024;
// The largest request body the API takes.
constexpr size_t kMaxBody = 64 * 1024;
constexpr const char *kBoundary = "orloframe";
// How long a stream waits for a frame before it looks whether its client is gone.
constexpr std::chrono::milliseconds kFrameWait{500};

void SendReply(const ApiReply &reply, httplib::Response &res) {
  ConnectionGuard::HandlerEnded();
  res.status = reply.status;
  res.set_header("Cache-Control", "no-store");
  if (!reply.contentType.empty()) {
    if (!reply.fileName.empty())
      res.set_header("Content-Disposition", "attachment; filename=\"" + reply.fileName + "\"");
    res.set_content(reply.bytes, reply.contentType.c_str());
    return;
  }
  // Text that came from the request is never assumed to be UTF-8.
  res.set_content(reply.body.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json");
}

// Runs a route's handler with its connection's deadline lifted: the request
// is in, and the answer is bounded again once it is made.
httplib::Server::Handler Guarded(httplib::Server::Handler handler) {
  return [handler](const httplib::Request &req, httplib::Response &res) {
    ConnectionGuard::HandlerStarted();
    handler(req, res);
    ConnectionGuard::HandlerEnded();
  };
}

constexpr const char *kTokenCookie = "orlo_token";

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

// The library's own socket options let a second server bind the same port
// (SO_REUSEPORT), and the kernel then splits requests between the two. Only
// SO_REUSEADDR is set here: a restart binds at once, a second server is
// refused.
void ExclusivePort(socket_t sock) {
  int yes = 1;
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char *>(&yes), sizeof yes);
}

// A browser that asks for the page without the token learns how to open the
// viewer; scripts still get the JSON refusal.
bool SendTokenPage(const ViewAccess &access, const httplib::Request &req, httplib::Response &res) {
  if (!WantsPage(req.method, req.get_header_value("Accept"))) return false;
  res.status = 401;
  res.set_header("Cache-Control", "no-store");
  res.set_content(TokenPage(access), "text/html; charset=utf-8");
  return true;
}

std::string PartHeader(const PreviewFrame &frame) {
  return std::string("--") + kBoundary +
         "\r\nContent-Type: image/jpeg\r\nContent-Length: " + std::to_string(frame.jpeg.size()) +
         "\r\nX-Frame-Number: " + std::to_string(frame.number) +
         "\r\nX-Frame-Captured: " + std::to_string(frame.capturedMs) +
         "\r\nX-Frame-Size: " + std::to_string(frame.width) + "x" + std::to_string(frame.height) + "\r\n\r\n";
}

}  // namespace

struct ViewServer::Impl {
  ViewCamera &camera;
  FrameHub &hub;
  ViewAccess access;
  ConnectionGuard guard{kLimits};
  GuardedServer server{guard};
  std::thread thread;

  Impl(ViewCamera &c, FrameHub &h) : camera(c), hub(h) {}

  void Json(const httplib::Request &, httplib::Response &res, ApiReply (*fn)(ViewCamera &)) {
    SendReply(camera.Call([fn](ViewCamera &cam) { return fn(cam); }), res);
  }

  void Routes();
  void Stream(const httplib::Request &req, httplib::Response &res);
};

void ViewServer::Impl::Routes() {
  server.new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
  server.set_socket_options(ExclusivePort);
  server.set_payload_max_length(kMaxBody);
  server.set_keep_alive_timeout(2);
  server.set_read_timeout(2);
  server.set_write_timeout(3);
  // No page of another site may show the viewer in a frame.
  server.set_default_headers({{"X-Frame-Options", "DENY"},
                              {"Content-Security-Policy", "frame-ancestors 'none'"},
                              {"X-Content-Type-Options", "nosniff"}});
  server.set_pre_routing_handler([this](const httplib::Request &req, httplib::Response &res) {
    std::string token = req.has_param("token") ? req.get_param_value("token") : req.get_header_value("X-Orlo-Token");
    if (token.empty()) token = CookieToken(req.get_header_value("Cookie"));
    int status = 0;
    std::string reason;
    if (!RequestAllowed(access, req.get_header_value("Host"), token, status, reason)) {
      if (status == 401 && SendTokenPage(access, req, res)) {
        ConnectionGuard::HandlerEnded();
        return httplib::Server::HandlerResponse::Handled;
      }
      SendReply(JsonError(status, reason), res);
      return httplib::Server::HandlerResponse::Handled;
    }
    // Only GET and HEAD leave everything as it is.
    if (req.method != "GET" && req.method != "HEAD") {
      const ChangeRequest change{req.get_header_value("Host"), req.get_header_value("Content-Type"),
                                 req.get_header_value("Origin"), req.get_header_value("Sec-Fetch-Site")};
      if (!ChangeAllowed(change, reason)) {
        SendReply(JsonError(403, reason), res);
        return httplib::Server::HandlerResponse::Handled;
      }
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server.set_exception_handler([](const httplib::Request &, httplib::Response &res, std::exception_ptr) {
    SendReply(JsonError(500, "the viewer could not answer this request"), res);
  });
  for (const PageFile &file : PageFiles()) {
    server.Get(file.path, Guarded([this, &file](const httplib::Request &, httplib::Response &res) {
                 res.set_header("Cache-Control", "no-store");
                 // The page's own files (its script, its style) are fetched without the
                 // token in their address: the cookie carries it for them.
                 if (!access.token.empty())
                   res.set_header("Set-Cookie", std::string(kTokenCookie) + "=" + access.token +
                                                    "; Path=/; HttpOnly; SameSite=Strict");
                 res.set_content(file.data, file.size, file.type);
               }));
  }
  using Req = const httplib::Request &;
  using Res = httplib::Response &;
  server.Get("/api/camera", Guarded([this](Req req, Res res) { Json(req, res, CameraReply); }));
  server.Get("/api/params", Guarded([this](Req req, Res res) { Json(req, res, ParamsReply); }));
  server.Get("/api/stats", Guarded([this](Req, Res res) { SendReply(JsonReply(camera.Stats()), res); }));
  server.Post("/api/set", Guarded([this](Req req, Res res) {
                SendReply(camera.Call([&req](ViewCamera &cam) { return SetReply(cam, req.body); }), res);
              }));
  for (const bool whiteBalance : {false, true}) {
    server.Post(whiteBalance ? "/api/whitebalance" : "/api/autoexpose", Guarded([this, whiteBalance](Req req, Res res) {
                  SendReply(camera.Call([&](ViewCamera &cam) { return AssistReply(cam, whiteBalance, req.body); }),
                            res);
                }));
  }
  server.Post("/api/snapshot", Guarded([this](Req req, Res res) { Json(req, res, SnapshotReply); }));
  server.Get("/api/settings", Guarded([this](Req req, Res res) { Json(req, res, SettingsReply); }));
  server.Post("/api/trigger", Guarded([this](Req req, Res res) { Json(req, res, TriggerReply); }));
  server.Post("/api/pause", Guarded([this](Req req, Res res) {
                SendReply(camera.Call([&req](ViewCamera &cam) { return PauseReply(cam, req.body); }), res);
              }));
  server.Get("/stream", Guarded([this](Req req, Res res) { Stream(req, res); }));
  server.set_error_handler([](const httplib::Request &req, httplib::Response &res) {
    if (!res.body.empty()) return;
    const int status = res.status;
    // httplib answers 400 itself for a request it cannot read (a POST
    // without Content-Length among them: send an empty body instead).
    SendReply(JsonError(status, status == 404 ? "no such page or API: " + req.path
                                              : "the request could not be read (HTTP " + std::to_string(status) + ")"),
              res);
  });
}

void ViewServer::Impl::Stream(const httplib::Request &req, httplib::Response &res) {
  const bool full = req.has_param("full") && req.get_param_value("full") != "0";
  std::shared_ptr<NewestFrameSlot> slot = hub.Join(full);
  if (!slot) {
    SendReply(JsonError(503, "at most " + std::to_string(kMaxStreams) + " live streams at once"), res);
    return;
  }
  res.set_header("Cache-Control", "no-store");
  ConnectionGuard::LimitSendBuffer(kStreamSendBuffer);
  res.set_content_provider(
      std::string("multipart/x-mixed-replace; boundary=") + kBoundary,
      [slot](size_t, httplib::DataSink &sink) {
        for (;;) {
          // Waiting for a frame has no bound; writing one has.
          ConnectionGuard::WriteEnded();
          PreviewPtr frame = slot->Take(kFrameWait);
          if (slot->Closed()) return false;
          if (!frame) {
            if (!sink.is_writable()) return false;
            continue;
          }
          const std::string head = PartHeader(*frame);
          ConnectionGuard::WriteStarted();
          const bool written = sink.write(head.data(), head.size()) &&
                               sink.write(frame->jpeg.data(), frame->jpeg.size()) && sink.write("\r\n", 2);
          ConnectionGuard::WriteEnded();
          return written;
        }
      },
      [this, slot](bool) { hub.Leave(slot); });
}

ViewServer::ViewServer(ViewCamera &camera, FrameHub &hub) : impl_(std::make_unique<Impl>(camera, hub)) {
  impl_->Routes();
}

ViewServer::~ViewServer() { Stop(); }

bool ViewServer::Start(const std::string &address, uint32_t port, std::string &error) {
  const int bound = port == 0
                        ? impl_->server.bind_to_any_port(address)
                        : (impl_->server.bind_to_port(address, static_cast<int>(port)) ? static_cast<int>(port) : -1);
  if (bound <= 0) {
    error = "cannot listen on " + address + ":" + std::to_string(port) +
            " (the address is not this machine's, or the port is taken; --port 0 picks a free one)";
    return false;
  }
  impl_->access = AccessFor(address, static_cast<uint32_t>(bound));
  impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
  return true;
}

void ViewServer::Stop() {
  if (!impl_ || !impl_->thread.joinable()) return;
  impl_->guard.CloseAll();
  impl_->hub.CloseAll();
  impl_->server.stop();
  impl_->thread.join();
}

const ViewAccess &ViewServer::Access() const { return impl_->access; }

GuardCounts ViewServer::Connections() const { return impl_->guard.Counts(); }

}  // namespace orlocam
