// http_client.cpp: the tests' HTTP client. The socket is non-blocking once
// connected; every read and write that would block waits for the socket
// (view_net.h) until the exchange's deadline.
#include "support/http_client.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>

#include "view_net.h"

namespace orlo::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using Clock = std::chrono::steady_clock;

namespace {

// The socket as Beast reads and writes it, each wait ending at the deadline.
class TimedSocket {
 public:
  TimedSocket(tcp::socket &socket, Clock::time_point deadline) : socket_(socket), deadline_(deadline) {}

  // Beast's synchronous stream requirements ask for each of read_some and write_some in two forms,
  // one that sets ec and one that throws. The throwing forms call the first and turn its code into
  // a system_error.
  template <class Buffers>
  size_t read_some(const Buffers &buffers, error_code &ec) {
    return Io(
        false, [&] { return socket_.read_some(buffers, ec); }, ec);
  }
  template <class Buffers>
  size_t read_some(const Buffers &buffers) {
    error_code ec;
    const size_t n = read_some(buffers, ec);
    if (ec) throw boost::system::system_error(ec);
    return n;
  }
  template <class Buffers>
  size_t write_some(const Buffers &buffers, error_code &ec) {
    return Io(
        true, [&] { return socket_.write_some(buffers, ec); }, ec);
  }
  template <class Buffers>
  size_t write_some(const Buffers &buffers) {
    error_code ec;
    const size_t n = write_some(buffers, ec);
    if (ec) throw boost::system::system_error(ec);
    return n;
  }

 private:
  // Tries the call first and waits only when the socket would block, then tries again. The call
  // writes its result into the same ec that is tested here, so any other error, end of stream
  // included, goes straight back to Beast with its count.
  template <class Call>
  size_t Io(bool write, const Call &call, error_code &ec) {
    for (;;) {
      const size_t n = call();
      if (ec != asio::error::would_block && ec != asio::error::try_again) return n;
      // The time left is worked out anew for each wait, so many short waits cannot add up past the
      // deadline. The cast cuts to whole milliseconds: 0.9 ms left counts as 0 and ends as
      // timed_out.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
      if (left <= 0 || orlocam::WaitSocket(static_cast<orlocam::SocketHandle>(socket_.native_handle()), write,
                                           static_cast<int>(left)) <= 0) {
        ec = asio::error::timed_out;
        return 0;
      }
    }
  }

  tcp::socket &socket_;
  Clock::time_point deadline_;
};

bool Connect(tcp::socket &socket, const std::string &host, uint32_t port) {
  error_code ec;
  const asio::ip::address address = asio::ip::make_address(host, ec);
  if (ec) return false;
  socket.connect(tcp::endpoint(address, static_cast<unsigned short>(port)), ec);
  if (!ec) socket.non_blocking(true, ec);
  return !ec;
}

// set replaces a field of the same name, so the order decides who wins: extra over the client's
// headers, and both over the Host written first. With X-A: 1 in headers and X-A: 2 in extra, only
// X-A: 2 is sent.
template <class Body>
void Fill(http::request<Body> &request, const std::string &host, uint32_t port, const HttpHeaders &headers,
          const HttpHeaders &extra) {
  request.set(http::field::host, host + ":" + std::to_string(port));
  for (const auto &[name, value] : headers) request.set(name, value);
  for (const auto &[name, value] : extra) request.set(name, value);
  request.keep_alive(false);
}

// Copies names and values into strings of their own, since the fields' views end with the parser.
// A field that came twice stays two entries.
template <class Fields>
HttpHeaders HeadersOf(const Fields &fields) {
  HttpHeaders headers;
  for (const auto &field : fields)
    headers.emplace_back(std::string(field.name_string().data(), field.name_string().size()),
                         std::string(field.value().data(), field.value().size()));
  return headers;
}

}  // namespace

// The sizes are compared first because std::equal takes no end for name and would read past a
// shorter one. The casts are needed because tolower is undefined for a negative char.
std::string HttpResult::Header(std::string_view name) const {
  for (const auto &[key, value] : headers) {
    if (key.size() == name.size() && std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        }))
      return value;
  }
  return "";
}

std::optional<HttpResult> HttpClient::Get(const std::string &path, const HttpHeaders &extra) {
  return Exchange("GET", path, "", "", extra);
}

std::optional<HttpResult> HttpClient::Post(const std::string &path, const std::string &body,
                                           const std::string &contentType, const HttpHeaders &extra) {
  return Exchange("POST", path, body, contentType, extra);
}

std::optional<HttpResult> HttpClient::Exchange(const std::string &method, const std::string &path,
                                               const std::string &body, const std::string &contentType,
                                               const HttpHeaders &extra) {
  asio::io_context io;
  tcp::socket socket(io);
  if (!Connect(socket, host_, port_)) return std::nullopt;
  // One deadline covers the write and the read of the answer together; it does not start again
  // between them.
  TimedSocket stream(socket, Clock::now() + std::chrono::milliseconds(timeoutMs_));
  http::request<http::string_body> request{http::string_to_verb(method), path, 11};
  Fill(request, host_, port_, headers_, extra);
  // Set after Fill, so a non-empty contentType replaces a Content-Type from either header list. An
  // empty one leaves theirs in place.
  if (!contentType.empty()) request.set(http::field::content_type, contentType);
  request.body() = body;
  request.prepare_payload();
  // A POST states its length even for an empty body, as Content-Length: 0.
  if (method == "POST") request.content_length(body.size());
  error_code ec;
  http::write(stream, request, ec);
  if (ec) return std::nullopt;
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  // A body over 64 MiB (67,108,864 bytes) makes the read fail, and the caller gets nullopt. The
  // limit set here replaces Beast's smaller default.
  parser.body_limit(64 * 1024 * 1024);
  // Reads head and body to the end. If the body breaks off, the status and headers that did arrive
  // are dropped too.
  http::read(stream, buffer, parser, ec);
  if (ec) return std::nullopt;
  HttpResult result;
  result.status = static_cast<int>(parser.get().result_int());
  result.headers = HeadersOf(parser.get());
  result.body = std::move(parser.get().body());
  // The answer is complete by now, so an error here, as when the server closed first, is ignored.
  socket.shutdown(tcp::socket::shutdown_both, ec);
  return result;
}

// Once the head has come the result is true however the stream ends: a callback that stops it, the
// server's close, a read error or the deadline. The time limit runs over the whole stream, not
// over each piece.
bool HttpClient::Stream(const std::string &path, const std::function<bool(const HttpResult &head)> &head,
                        const std::function<bool(std::string_view data)> &data) {
  asio::io_context io;
  tcp::socket socket(io);
  if (!Connect(socket, host_, port_)) return false;
  TimedSocket stream(socket, Clock::now() + std::chrono::milliseconds(timeoutMs_));
  http::request<http::empty_body> request{http::verb::get, path, 11};
  Fill(request, host_, port_, headers_, {});
  error_code ec;
  http::write(stream, request, ec);
  if (ec) return false;
  beast::flat_buffer buffer;
  http::response_parser<http::buffer_body> parser;
  // Only the head goes through the parser. The body is passed on as raw bytes, so chunked framing
  // would reach data undecoded.
  http::read_header(stream, buffer, parser, ec);
  if (ec) return false;
  HttpResult result;
  result.status = static_cast<int>(parser.get().result_int());
  result.headers = HeadersOf(parser.get());
  if (!head(result)) return true;
  // The stream's body runs until the server ends the connection: the bytes
  // after the head as they come.
  std::string_view rest(static_cast<const char *>(buffer.data().data()), buffer.size());
  // read_header may take in more than the head. Those bytes go out first, or the start of the body
  // would be lost.
  if (!rest.empty() && !data(rest)) return true;
  // Each read overwrites chunk, so data must copy what it wants to keep after it returns.
  char chunk[16 * 1024];
  for (;;) {
    const size_t n = stream.read_some(asio::buffer(chunk), ec);
    if (ec || !data(std::string_view(chunk, n))) return true;
  }
}

// One context for every raw connection: its sockets are used only in plain
// calls, so it never runs, and thousands of connections do not each make one.
namespace {
asio::io_context &RawContext() {
  static asio::io_context io;
  return io;
}
}  // namespace

struct RawConnection::Impl {
  tcp::socket socket{RawContext()};

  orlocam::SocketHandle Handle() { return static_cast<orlocam::SocketHandle>(socket.native_handle()); }
  // Waits for the socket until end; false when it timed out.
  bool Wait(bool write, Clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    return left > 0 && orlocam::WaitSocket(Handle(), write, static_cast<int>(left)) > 0;
  }
};

RawConnection::RawConnection(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

RawConnection::~RawConnection() {
  error_code ec;
  impl_->socket.close(ec);
}

// Each step runs only while ec is clear, so the first failure skips the rest and returns null;
// impl then closes the socket. The receive buffer is set before the connect because TCP settles
// its window scaling in the handshake.
std::unique_ptr<RawConnection> RawConnection::Open(uint32_t port, const std::string &source, int receiveBuffer) {
  auto impl = std::make_unique<Impl>();
  tcp::socket &socket = impl->socket;
  error_code ec;
  socket.open(tcp::v4(), ec);
  if (!ec && receiveBuffer > 0) socket.set_option(asio::socket_base::receive_buffer_size(receiveBuffer), ec);
  // Another source address needs a bind; 127.0.0.1 takes the system's own
  // choice of port at the connect.
  if (!ec && source != "127.0.0.1") socket.bind(tcp::endpoint(asio::ip::make_address(source, ec), 0), ec);
  if (!ec) socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)), ec);
  if (!ec) socket.non_blocking(true, ec);
  if (ec) return nullptr;
  return std::unique_ptr<RawConnection>(new RawConnection(std::move(impl)));
}

// Partial writes move at forward: if 6 of 10 bytes are taken, the next round sends the last 4. A
// write that would block adds 0. The 10 s cover the whole text, and running out of them returns
// false as well.
bool RawConnection::SendAll(const std::string &text) {
  const auto end = Clock::now() + std::chrono::seconds(10);
  for (size_t at = 0; at < text.size();) {
    error_code ec;
    at += impl_->socket.write_some(asio::buffer(text.data() + at, text.size() - at), ec);
    if (ec == asio::error::would_block || ec == asio::error::try_again) {
      if (!impl_->Wait(true, end)) return false;
    } else if (ec) {
      return false;
    }
  }
  return true;
}

// Neither the count nor the error is reported, so the caller cannot tell how much went out.
void RawConnection::SendSome(const std::string &text) {
  error_code ec;
  impl_->socket.write_some(asio::buffer(text), ec);
}

// A close, a reset and the time limit all end the loop alike, and the text gathered so far is
// returned in each case.
std::string RawConnection::ReadUntilClosed(int boundMs) {
  std::string text;
  const auto end = Clock::now() + std::chrono::milliseconds(boundMs);
  char buffer[4096];
  while (impl_->Wait(false, end)) {
    error_code ec;
    const size_t n = impl_->socket.read_some(asio::buffer(buffer), ec);
    if (ec == asio::error::would_block || ec == asio::error::try_again) continue;
    if (ec) break;
    text.append(buffer, n);
  }
  return text;
}

// Returns after one successful read, so at most 4096 bytes. An empty string stands for a close, an
// error or a timeout.
std::string RawConnection::ReadSome(int boundMs) {
  const auto end = Clock::now() + std::chrono::milliseconds(boundMs);
  char buffer[4096];
  while (impl_->Wait(false, end)) {
    error_code ec;
    const size_t n = impl_->socket.read_some(asio::buffer(buffer), ec);
    if (ec == asio::error::would_block || ec == asio::error::try_again) continue;
    return ec ? "" : std::string(buffer, n);
  }
  return "";
}

bool RawConnection::SeesEnd(int boundMs) {
  const auto end = Clock::now() + std::chrono::milliseconds(boundMs);
  // Static to keep 64 KiB off the stack. Connections on one thread can share it because its
  // content is never looked at.
  static thread_local char buffer[65536];
  while (impl_->Wait(false, end)) {
    error_code ec;
    impl_->socket.read_some(asio::buffer(buffer), ec);
    // Asio reports end of stream as an error, so a close and a reset both count here, while data
    // or a false wake-up goes round again.
    if (ec && ec != asio::error::would_block && ec != asio::error::try_again) return true;
  }
  return false;
}

}  // namespace orlo::test
