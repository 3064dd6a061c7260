// http_client.h: a small HTTP/1.1 client for the viewer's tests, on both
// targets: Boost.Beast over an Asio socket, one connection per request, every
// exchange bounded by the client's time limit.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orlo::test {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpResult {
  int status = 0;
  HttpHeaders headers;
  std::string body;
  // The first header of that name (in any case), "" when there is none.
  std::string Header(std::string_view name) const;
};

class HttpClient {
 public:
  HttpClient(std::string host, uint32_t port) : host_(std::move(host)), port_(port) {}

  // The most one exchange may take, from connect to the last byte.
  void SetTimeoutMs(int ms) { timeoutMs_ = ms; }
  // Headers sent with every request (Host is always sent).
  void SetHeaders(HttpHeaders headers) { headers_ = std::move(headers); }

  // The whole answer, or nothing when the exchange failed or timed out.
  std::optional<HttpResult> Get(const std::string &path, const HttpHeaders &extra = {});
  std::optional<HttpResult> Post(const std::string &path, const std::string &body, const std::string &contentType,
                                 const HttpHeaders &extra = {});
  // A GET whose body is read as it comes: head sees the status and headers
  // (false: stop there), data each piece of the body (false: stop). False
  // when no head came.
  bool Stream(const std::string &path, const std::function<bool(const HttpResult &head)> &head,
              const std::function<bool(std::string_view data)> &data);

 private:
  std::optional<HttpResult> Exchange(const std::string &method, const std::string &path, const std::string &body,
                                     const std::string &contentType, const HttpHeaders &extra);

  std::string host_;
  uint32_t port_;
  int timeoutMs_ = 30000;
  HttpHeaders headers_;
};

// A client connection that sends and reads raw bytes, as a badly behaved
// client would: a request in pieces, a head never finished, answers never
// read. Every wait is bounded.
class RawConnection {
 public:
  // A TCP connection to 127.0.0.1:port from source (another loopback address
  // stands for another peer); receiveBuffer > 0 keeps the client's buffer
  // small, as a client that stops reading has. Null when it cannot connect.
  static std::unique_ptr<RawConnection> Open(uint32_t port, const std::string &source = "127.0.0.1",
                                             int receiveBuffer = 0);
  ~RawConnection();
  RawConnection(const RawConnection &) = delete;
  RawConnection &operator=(const RawConnection &) = delete;

  // All of text, within 10 s; false when the connection failed.
  bool SendAll(const std::string &text);
  // What the socket takes at once of text, without waiting.
  void SendSome(const std::string &text);
  // Everything the server sends until it closes or boundMs pass.
  std::string ReadUntilClosed(int boundMs);
  // What the server has sent within boundMs, once something came.
  std::string ReadSome(int boundMs);
  // Whether the server ended the connection (end of stream or a reset)
  // within boundMs; what it sends meanwhile is dropped.
  bool SeesEnd(int boundMs);

 private:
  struct Impl;
  explicit RawConnection(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The process's open descriptors (POSIX) or handles (Windows), the list of
// them where the system shows it, and its resident memory in kB (0 where
// unknown).
size_t OpenHandles();
std::string HandleList();
size_t ResidentKilobytes();

}  // namespace orlo::test
