// http_client.h: a small HTTP/1.1 client for the viewer's tests, on both
// targets: Boost.Beast over an Asio socket, one connection per request, every
// exchange bounded by the client's time limit.
#pragma once

#include <cstdint>
#include <functional>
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

}  // namespace orlo::test
