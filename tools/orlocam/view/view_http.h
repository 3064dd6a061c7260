// view_http.h: the viewer's HTTP/1.1 server: Boost.Beast reads each request
// and writes each answer, over sockets of Boost.Asio served one thread per
// connection, every connection taken in and bounded by a ConnectionGuard. The
// routes stay outside (a handler of HttpRequest and HttpResponse), and so do
// Boost's headers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "view_guard.h"

namespace orlocam {

using HttpFields = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method;  // "GET", "POST", ...
  std::string path;    // the target before '?', percent-decoded
  HttpFields query;    // the target's parameters, decoded, in order
  HttpFields headers;  // as sent
  std::string body;

  // The first header (or query parameter) of that name (headers: in any
  // case), "" when there is none.
  std::string Header(std::string_view name) const;
  bool HasParam(std::string_view name) const;
  std::string Param(std::string_view name) const;
};

// Where a streaming answer writes its body after the head. Each write is
// bounded by the connection's deadline.
class HttpSink {
 public:
  virtual ~HttpSink() = default;
  // False once the connection has failed (or the head could not be sent).
  virtual bool Write(std::string_view bytes) = 0;
  // Whether the client has gone (closed or reset its connection).
  virtual bool ClientGone() = 0;
};

struct HttpResponse {
  int status = 200;
  HttpFields headers;
  std::string contentType;
  std::string body;
  // A streaming answer: no length, the body is what stream writes until it
  // returns, and the connection ends after it. stream always runs (with a
  // sink that fails when the head could not be sent), so that what it holds
  // is given back.
  std::function<void(HttpSink &)> stream;
  int streamSendBuffer = 0;  // > 0: the kernel holds at most this much unsent of a stream

  void Text(int code, std::string type, std::string content) {
    status = code;
    contentType = std::move(type);
    body = std::move(content);
  }
};

struct HttpOptions {
  size_t maxBody = 64 * 1024;  // larger request bodies get 413
  size_t maxHead = 16 * 1024;  // larger request heads get 431
  int readMs = 2000;           // one wait for request bytes
  int writeMs = 3000;          // one wait to send
  int idleMs = 2000;           // between requests on one connection
  size_t requestsPerConnection = 100;
  HttpFields defaultHeaders;  // on every answer
};

class HttpServer {
 public:
  using Handler = std::function<void(const HttpRequest &, HttpResponse &)>;
  // An answer for a request that could not be read: status 400, 413 or 431.
  using ErrorHandler = std::function<void(int status, HttpResponse &)>;

  HttpServer(ConnectionGuard &guard, HttpOptions options, Handler handler, ErrorHandler error);
  ~HttpServer();
  HttpServer(const HttpServer &) = delete;
  HttpServer &operator=(const HttpServer &) = delete;

  // Binds address:port (port 0: any free port) for this server alone; false
  // with a reason. port() then says the port bound.
  bool Listen(const std::string &address, uint32_t port, std::string &error);
  uint32_t Port() const;
  // Serves on threads of its own (one that accepts, one per connection).
  void Start();
  // Ends every connection (through the guard), waits for every thread.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace orlocam
