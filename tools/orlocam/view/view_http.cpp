// view_http.cpp: requests read and answers written by Boost.Beast over
// non-blocking Asio sockets, whose every wait goes through the connection's
// guard (so each one ends at the connection's deadline, or when a stop or an
// eviction shuts the socket down). Only plain socket calls are used: no
// asynchronous operation, no io_context that runs.
#include "view_http.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>
#include <thread>

namespace orlocam {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

// Copies the view, so the result stays valid after the parser whose memory Beast's views point
// into is gone.
std::string Text(beast::string_view text) { return std::string(text.data(), text.size()); }

// Compares ASCII names in any case. The length test comes first because std::equal reads as many
// characters of b as a has. The casts matter because tolower is undefined for negative values,
// which a plain char above 127 can have.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The value of one hex digit in either case ('c' gives 2 + 10 = 12), or -1, which tells Decode
// that no escape starts here.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %XX escapes (and '+' for a space in a query) as their bytes; a '%' that
// begins no escape stays as it is.
std::string Decode(std::string_view text, bool query) {
  std::string out;
  // One pass, so decoded bytes are never decoded again: "%2541" becomes "%41", not "A". As an
  // example, "a%2Fb+c" gives "a/b+c" for a path and "a/b c" for a query.
  for (size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text: "%4F" passes at i = 0 (2 < 3), while "%4" falls
    // through and is kept as written.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = HexDigit(text[i + 1]), low = HexDigit(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        // Skips the two digits; the loop's own ++i skips the '%'.
        i += 2;
        continue;
      }
    }
    out += query && text[i] == '+' ? ' ' : text[i];
  }
  return out;
}

// Splits first and decodes each piece afterwards, so an escaped '&' or '=' (%26, %3D) stays part
// of its name or value. "/a?x=1&&y" gives the path "/a" and the parameters x = "1" and y = "".
void SplitTarget(std::string_view target, HttpRequest &request) {
  const size_t mark = target.find('?');
  // Without a '?', mark is npos and substr takes the whole target as the path.
  request.path = Decode(target.substr(0, mark), false);
  if (mark == std::string_view::npos) return;
  std::string_view rest = target.substr(mark + 1);
  while (!rest.empty()) {
    const size_t amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    // Only the first '=' separates: "k=a=b" has the value "a=b". A pair without '=' is all name,
    // with an empty value.
    const size_t eq = pair.find('=');
    if (!pair.empty())
      request.query.emplace_back(Decode(pair.substr(0, eq), true),
                                 eq == std::string_view::npos ? "" : Decode(pair.substr(eq + 1), true));
    if (amp == std::string_view::npos) break;
    rest = rest.substr(amp + 1);
  }
}

// A connection's socket as Beast reads and writes it (a synchronous stream):
// a call that would block waits for the socket through the guard instead.
class GuardedSocket {
 public:
  // Holds references only, so the socket, guard and options must outlive it; Serve keeps it on its
  // stack beside the socket it serves.
  GuardedSocket(tcp::socket &socket, ConnectionGuard &guard, const HttpOptions &options)
      : socket_(socket), guard_(guard), options_(options) {}

  template <class Buffers>
  size_t read_some(const Buffers &buffers, error_code &ec) {
    // Tries the read first and waits only when nothing is there. After a successful wait it tries
    // again, since readiness may prove to be an error or a closed connection, which the next read
    // then reports through ec.
    for (;;) {
      const size_t n = socket_.read_some(buffers, ec);
      if (!WouldBlock(ec)) return n;
      // The comma expression sets ec and returns 0. A failed wait of any kind is reported as
      // timed_out, which Serve treats as a connection with nothing to answer.
      if (!guard_.Wait(Handle(), false, options_.readMs)) return ec = asio::error::timed_out, 0;
    }
  }
  // Beast and Asio require a synchronous stream to offer a throwing overload beside the one with
  // an error code.
  template <class Buffers>
  size_t read_some(const Buffers &buffers) {
    error_code ec;
    const size_t n = read_some(buffers, ec);
    if (ec) throw boost::system::system_error(ec);
    return n;
  }
  template <class Buffers>
  size_t write_some(const Buffers &buffers, error_code &ec) {
    for (;;) {
      // May send only part of the buffers; the Asio and Beast write functions above it call again
      // with the rest.
      const size_t n = socket_.write_some(buffers, ec);
      if (!WouldBlock(ec)) return n;
      if (!guard_.Wait(Handle(), true, options_.writeMs)) return ec = asio::error::timed_out, 0;
    }
  }
  template <class Buffers>
  size_t write_some(const Buffers &buffers) {
    error_code ec;
    const size_t n = write_some(buffers, ec);
    if (ec) throw boost::system::system_error(ec);
    return n;
  }

  SocketHandle Handle() { return static_cast<SocketHandle>(socket_.native_handle()); }

 private:
  static bool WouldBlock(const error_code &ec) {
    return ec == asio::error::would_block || ec == asio::error::try_again;
  }

  tcp::socket &socket_;
  ConnectionGuard &guard_;
  const HttpOptions &options_;
};

class SocketSink : public HttpSink {
 public:
  SocketSink(GuardedSocket &stream, bool open) : stream_(stream), open_(open) {}
  // The first failure is final: open_ turns false, and later calls return at once without touching
  // the socket.
  bool Write(std::string_view bytes) override {
    if (!open_) return false;
    error_code ec;
    asio::write(stream_, asio::buffer(bytes.data(), bytes.size()), ec);
    return open_ = !ec;
  }
  // Remembers a departure in open_, so Write fails from then on too. A client that closes only its
  // sending side also counts as gone, because the peek in PeerClosed then sees the end of its
  // data.
  bool ClientGone() override { return !open_ || (open_ = !PeerClosed(stream_.Handle()), !open_); }

 private:
  GuardedSocket &stream_;
  bool open_;
};

constexpr char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";

// The client may still be sending what was refused: read for a moment
// before the close, so that the answer is not lost to a reset.
void Drain(GuardedSocket &stream, tcp::socket &socket) {
  // Bounds what is read and thrown away. The total is checked before each read of up to 4096
  // bytes, so it can pass 1 MiB by at most 4095 bytes.
  constexpr size_t kMost = 1024 * 1024;
  error_code ec;
  // Closes only the sending side: the client sees the end of the answer while its remaining bytes
  // can still be taken in. If this fails, ec keeps the loop from running.
  socket.shutdown(tcp::socket::shutdown_send, ec);
  char scratch[4096];
  for (size_t taken = 0; !ec && taken < kMost;) taken += stream.read_some(asio::buffer(scratch), ec);
}

template <class Message>
void SetFields(Message &message, const HttpFields &defaults, const HttpResponse &response) {
  // Each set replaces a field of the same name, so the order decides: the response's headers
  // override the defaults, and a non-empty contentType overrides both.
  for (const auto &[name, value] : defaults) message.set(name, value);
  for (const auto &[name, value] : response.headers) message.set(name, value);
  if (!response.contentType.empty()) message.set(http::field::content_type, response.contentType);
}

}  // namespace

std::string HttpRequest::Header(std::string_view name) const {
  for (const auto &[key, value] : headers)
    if (SameName(key, name)) return value;
  return "";
}

bool HttpRequest::HasParam(std::string_view name) const {
  // Tells a parameter given without a value ("?x") from an absent one, where Param returns "" for
  // both. Parameter names are compared with case.
  return std::any_of(query.begin(), query.end(), [&](const auto &p) { return p.first == name; });
}

std::string HttpRequest::Param(std::string_view name) const {
  for (const auto &[key, value] : query)
    if (key == name) return value;
  return "";
}

struct HttpServer::Impl {
  ConnectionGuard &guard;
  HttpOptions options;
  Handler handler;
  ErrorHandler error;
  // Declared before the acceptor, which is built on it and must be destroyed before it.
  asio::io_context io{1};
  tcp::acceptor acceptor{io};
  uint32_t port = 0;
  // Set by the thread that calls Stop and read by the accepting thread, hence atomic.
  std::atomic<bool> stopping{false};
  std::thread acceptThread;
  struct Worker {
    std::thread thread;
    // Shared by the worker's thread and its entry here, so that Reap can ask whether the thread
    // has finished without blocking in join.
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<Worker> workers;  // the accepting thread's, then Stop's

  Impl(ConnectionGuard &g, HttpOptions o, Handler h, ErrorHandler e)
      : guard(g), options(std::move(o)), handler(std::move(h)), error(std::move(e)) {}

  void Accept();
  void Reap(bool all);
  void Serve(tcp::socket &socket);
  bool Answer(GuardedSocket &stream, const HttpRequest &request, HttpResponse &response, bool keepAlive);
  void Refuse(tcp::socket &socket);
};

// Runs on the accepting thread, so it makes one attempt to write and never waits. The length 46
// counts the JSON text (44 bytes) and its line end (2); it must change with the text.
void HttpServer::Impl::Refuse(tcp::socket &socket) {
  // A refused connection learns why, if its socket takes the answer at once.
  static constexpr char kAnswer[] =
      "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\nConnection: close\r\n"
      "Content-Length: 46\r\n\r\n{\"error\": \"too many connections; try again\"}\r\n";
  error_code ec;
  socket.write_some(asio::buffer(kAnswer, sizeof kAnswer - 1), ec);
  socket.shutdown(tcp::socket::shutdown_both, ec);
  socket.close(ec);
}

// Joins finished workers, or with all every worker, waiting for those still running. A std::thread
// must be joined before its entry is erased, since destroying a joinable one ends the program.
void HttpServer::Impl::Reap(bool all) {
  for (auto it = workers.begin(); it != workers.end();) {
    if (all || it->done->load()) {
      it->thread.join();
      it = workers.erase(it);
    } else {
      ++it;
    }
  }
}

void HttpServer::Impl::Accept() {
  // The listening socket is polled, not waited on for good: a stop is seen
  // within one poll.
  constexpr int kPollMs = 50;
  const auto listening = static_cast<SocketHandle>(acceptor.native_handle());
  while (!stopping.load()) {
    // Runs on each pass, so finished threads are collected even when no one connects.
    Reap(false);
    if (WaitSocket(listening, false, kPollMs) <= 0) continue;
    tcp::socket socket(io);
    error_code ec;
    // The acceptor is non-blocking: if the client left between the poll and this call, accept
    // returns an error instead of holding up the loop.
    acceptor.accept(socket, ec);
    if (ec) continue;
    // GuardedSocket depends on this: on a blocking socket a read would sleep in the system and
    // never reach the guard's wait.
    socket.non_blocking(true, ec);
    const tcp::endpoint peer = socket.remote_endpoint(ec);
    ConnectionGuard::Connection *connection =
        ec ? nullptr : guard.Admit(static_cast<SocketHandle>(socket.native_handle()), peer.address().to_string());
    if (connection == nullptr) {
      Refuse(socket);
      continue;
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    try {
      // Moving the socket into the thread keeps its native handle, so the guard's record still
      // fits. The done flag is set last, when Serve has closed the socket, which leaves Reap's
      // join almost nothing to wait for.
      workers.push_back({std::thread([this, connection, done, s = std::move(socket)]() mutable {
                           ConnectionGuard::Enter(connection);
                           Serve(s);
                           done->store(true);
                         }),
                         done});
    } catch (const std::exception &) {
      // No thread for it: the guard lets it go on this one.
      ConnectionGuard::Enter(connection);
      guard.Release();
    }
  }
}

bool HttpServer::Impl::Answer(GuardedSocket &stream, const HttpRequest &request, HttpResponse &response,
                              bool keepAlive) {
  error_code ec;
  // A streamed answer carries no length, so the close marks its end. That is why keep-alive is
  // turned off and false returned whatever the caller asked for.
  if (response.stream) {
    http::response<http::empty_body> head{static_cast<http::status>(response.status), 11};
    SetFields(head, options.defaultHeaders, response);
    head.keep_alive(false);
    http::response_serializer<http::empty_body> serializer{head};
    ConnectionGuard::WriteStarted();
    http::write_header(stream, serializer, ec);
    ConnectionGuard::WriteEnded();
    // A sink that starts closed if the head failed, so the stream function still runs but its
    // writes return false.
    SocketSink sink(stream, !ec);
    response.stream(sink);
    return false;
  }
  if (request.method == "HEAD") {
    http::response<http::empty_body> head{static_cast<http::status>(response.status), 11};
    SetFields(head, options.defaultHeaders, response);
    // HEAD announces the length that the body would have, but sends none of it.
    head.content_length(response.body.size());
    head.keep_alive(keepAlive);
    http::write(stream, head, ec);
    return !ec && keepAlive;
  }
  http::response<http::string_body> message{static_cast<http::status>(response.status), 11};
  SetFields(message, options.defaultHeaders, response);
  // Moves the body out, so response.body must not be relied on after this.
  message.body() = std::move(response.body);
  message.keep_alive(keepAlive);
  // Derives Content-Length from the body, so it has to come after the body is set.
  message.prepare_payload();
  http::write(stream, message, ec);
  return !ec && keepAlive;
}

// Serves one connection from first request to close, on its own thread. The buffer outlives each
// request because a read may already have taken in bytes of the next one; in that case the wait at
// the top is skipped, as the socket itself might have nothing more to report.
void HttpServer::Impl::Serve(tcp::socket &socket) {
  GuardedSocket stream(socket, guard, options);
  try {
    beast::flat_buffer buffer;
    for (size_t left = options.requestsPerConnection; left > 0 && !guard.Stopping(); --left) {
      // Between requests a connection waits at most the idle time.
      if (buffer.size() == 0 &&
          !guard.Wait(stream.Handle(), false, left == options.requestsPerConnection ? options.readMs : options.idleMs))
        break;
      // A Beast parser reads a single message, so each request gets a new one, with the limits set
      // before any byte is parsed.
      http::request_parser<http::string_body> parser;
      parser.header_limit(static_cast<std::uint32_t>(options.maxHead));
      parser.body_limit(options.maxBody);
      error_code ec;
      http::read_header(stream, buffer, parser, ec);
      // A client that asks first (curl does, for a body over 1 KiB) is told
      // to send its body, rather than left to wait a second for nothing.
      if (!ec && !parser.is_done() && SameName(Text(parser.get()[http::field::expect]), "100-continue"))
        asio::write(stream, asio::buffer(kContinue, sizeof kContinue - 1), ec);
      if (!ec) http::read(stream, buffer, parser, ec);
      // Gone (before or within a request), timed out, or failed: nothing to
      // answer.
      if (ec && (ec.category() != http::make_error_code(http::error::bad_method).category() ||
                 ec == http::error::end_of_stream || ec == http::error::partial_message))
        break;
      if (ec) {
        // A request that cannot be read gets its status, and the connection ends.
        const int status = ec == http::error::body_limit ? 413 : ec == http::error::header_limit ? 431 : 400;
        HttpResponse response;
        error(status, response);
        ConnectionGuard::HandlerEnded();
        // The empty request has no method, so Answer takes the path that sends a body even if the
        // client had sent HEAD.
        Answer(stream, HttpRequest{}, response, false);
        Drain(stream, socket);
        break;
      }
      // Refers into the parser, which lives until the end of this pass; keep_alive is still asked
      // of it after the handler.
      const auto &message = parser.get();
      HttpRequest request;
      request.method = Text(message.method_string());
      SplitTarget(Text(message.target()), request);
      for (const auto &field : message) request.headers.emplace_back(Text(field.name_string()), Text(field.value()));
      request.body = message.body();
      HttpResponse response;
      ConnectionGuard::HandlerStarted();
      try {
        handler(request, response);
      } catch (const std::exception &) {
        // Drops whatever the handler had filled in before it threw, so no half-made answer or
        // stream is sent with the 500.
        response = HttpResponse{};
        error(500, response);
      }
      ConnectionGuard::HandlerEnded();
      if (response.stream && response.streamSendBuffer > 0) {
        error_code ignored;
        // Set before the head is written, so it holds for the whole stream; a failure only leaves
        // the system's own size.
        socket.set_option(asio::socket_base::send_buffer_size(response.streamSendBuffer), ignored);
      }
      // On the last allowed request left is 1, so the answer itself tells the client that the
      // connection closes.
      if (!Answer(stream, request, response, message.keep_alive() && left > 1)) break;
    }
  } catch (const std::exception &) {
    // Out of memory or a library's throw: this connection ends, the server goes on.
  }
  // Must come before the close: once closed, the handle's number may be given to a new connection,
  // which the guard could then shut down by mistake.
  guard.Release();
  error_code ec;
  socket.shutdown(tcp::socket::shutdown_both, ec);
  socket.close(ec);
}

HttpServer::HttpServer(ConnectionGuard &guard, HttpOptions options, Handler handler, ErrorHandler error)
    : impl_(std::make_unique<Impl>(guard, std::move(options), std::move(handler), std::move(error))) {}

HttpServer::~HttpServer() { Stop(); }

bool HttpServer::Listen(const std::string &address, uint32_t port, std::string &error) {
  error_code ec;
  tcp::resolver resolver(impl_->io);
  const auto found =
      resolver.resolve(address, std::to_string(port), tcp::resolver::passive | tcp::resolver::numeric_service, ec);
  // Tries each resolved address until one can be opened, bound and listened on. If resolving
  // failed, the list is empty and the error below is reported.
  for (const auto &entry : found) {
    tcp::acceptor &acceptor = impl_->acceptor;
    acceptor.open(entry.endpoint().protocol(), ec);
    if (ec) continue;
    if (ExclusivePort(static_cast<SocketHandle>(acceptor.native_handle()))) {
      acceptor.bind(entry.endpoint(), ec);
      if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
      if (!ec) acceptor.non_blocking(true, ec);
      if (!ec) {
        // Asks the socket for its port, since with port 0 the system has chosen it.
        impl_->port = acceptor.local_endpoint(ec).port();
        if (!ec) return true;
      }
    }
    error_code ignored;
    // The same acceptor serves the next address, and open fails on one that is already open.
    acceptor.close(ignored);
  }
  error = "cannot listen on " + address + ":" + std::to_string(port) +
          " (the address is not this machine's, or the port is taken; --port 0 picks a free one)";
  return false;
}

uint32_t HttpServer::Port() const { return impl_->port; }

void HttpServer::Start() {
  impl_->acceptThread = std::thread([this] { impl_->Accept(); });
}

void HttpServer::Stop() {
  // Makes a second call, or one before Start, do nothing; the destructor relies on this after an
  // explicit Stop.
  if (!impl_ || !impl_->acceptThread.joinable()) return;
  // The guard is closed first: it wakes the workers and refuses any connection accepted before the
  // loop sees the flag, so no new worker can keep the joins below waiting.
  impl_->guard.CloseAll();
  impl_->stopping = true;
  // Only after this join may workers be touched here, since the accepting thread changes it
  // without a lock.
  impl_->acceptThread.join();
  impl_->Reap(true);
  error_code ec;
  impl_->acceptor.close(ec);
}

}  // namespace orlocam
