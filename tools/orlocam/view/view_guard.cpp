// view_guard.cpp: the connection limits and deadlines, and the server that
// reads and writes its sockets through them.
#include "view_guard.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace orlocam {

namespace {

using Clock = std::chrono::steady_clock;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

std::string PeerOf(int socket) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getpeername(socket, reinterpret_cast<sockaddr *>(&address), &length) != 0) return "";
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in *>(&address)->sin_addr, text, sizeof text);
  else if (address.ss_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6 *>(&address)->sin6_addr, text, sizeof text);
  return text;
}

// A refused connection learns why, if its socket takes the answer at once.
void SendRefusal(int socket) {
  static constexpr char kAnswer[] =
      "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\nConnection: close\r\n"
      "Content-Length: 46\r\n\r\n{\"error\": \"too many connections; try again\"}\r\n";
  [[maybe_unused]] const ssize_t sent = send(socket, kAnswer, sizeof kAnswer - 1, MSG_DONTWAIT | MSG_NOSIGNAL);
}

}  // namespace

struct ConnectionGuard::Connection {
  int fd = -1;  // the guard's own descriptor of the socket
  std::string peer;
  std::atomic<int64_t> deadline{0};   // steady milliseconds; 0: none
  std::atomic<int64_t> headSince{0};  // waiting for a request head since; 0: not waiting
  bool ended = false;                 // shut down by the guard (under its mutex)
  GuardLimits limits;
};

namespace {
thread_local ConnectionGuard::Connection *t_connection = nullptr;
}

ConnectionGuard::ConnectionGuard(GuardLimits limits) : limits_(limits) {}

ConnectionGuard::~ConnectionGuard() { CloseAll(); }

ConnectionGuard::Connection *ConnectionGuard::Current() { return t_connection; }

bool ConnectionGuard::MakeRoom(const std::string &peer, bool perAddressFull) {
  const int64_t latest = NowMs() - limits_.evictAfter.count();
  Connection *oldest = nullptr;
  for (auto &[fd, c] : open_) {
    const int64_t since = c->headSince.load();
    if (c->ended || since == 0 || since > latest || (perAddressFull && c->peer != peer)) continue;
    if (oldest == nullptr || since < oldest->headSince.load()) oldest = c.get();
  }
  if (oldest == nullptr) return false;
  oldest->ended = true;
  shutdown(oldest->fd, SHUT_RDWR);
  ++counts_.evicted;
  return true;
}

bool ConnectionGuard::Admit(int socket) {
  const int mine = dup(socket);
  if (mine < 0) return false;
  auto connection = std::make_shared<Connection>();
  connection->fd = mine;
  connection->peer = PeerOf(socket);
  connection->limits = limits_;
  std::unique_lock<std::mutex> lock(mutex_);
  size_t live = 0, fromPeer = 0;
  for (const auto &[fd, c] : open_) {
    if (c->ended) continue;
    ++live;
    if (c->peer == connection->peer) ++fromPeer;
  }
  const bool perAddressFull = fromPeer >= limits_.perAddress;
  if (stopping_ || ((live >= limits_.total || perAddressFull) && !MakeRoom(connection->peer, perAddressFull))) {
    ++counts_.refused;
    lock.unlock();
    SendRefusal(socket);
    close(mine);
    return false;
  }
  const int64_t now = NowMs();
  connection->headSince = now;
  connection->deadline = now + limits_.head.count();
  open_[mine] = connection;
  ++counts_.admitted;
  t_connection = connection.get();
  return true;
}

void ConnectionGuard::Release() {
  Connection *c = t_connection;
  if (c == nullptr) return;
  t_connection = nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  const int fd = c->fd;
  open_.erase(fd);  // frees c
  close(fd);
}

void ConnectionGuard::HandlerStarted() {
  if (Connection *c = t_connection) {
    c->headSince = 0;
    c->deadline = 0;
  }
}

void ConnectionGuard::HandlerEnded() {
  if (Connection *c = t_connection) {
    const int64_t now = NowMs();
    c->headSince = now;
    c->deadline = now + c->limits.head.count() + c->limits.write.count();
  }
}

void ConnectionGuard::WriteStarted() {
  if (Connection *c = t_connection) {
    c->headSince = 0;
    c->deadline = NowMs() + c->limits.write.count();
  }
}

void ConnectionGuard::WriteEnded() {
  if (Connection *c = t_connection) {
    c->headSince = 0;
    c->deadline = 0;
  }
}

void ConnectionGuard::LimitSendBuffer(int bytes) {
  if (Connection *c = t_connection) setsockopt(c->fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
}

int ConnectionGuard::WaitBudget(int limitMs) {
  Connection *c = t_connection;
  const int64_t deadline = c == nullptr ? 0 : c->deadline.load();
  if (deadline == 0) return limitMs;
  const int64_t left = deadline - NowMs();
  if (left <= 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++counts_.timedOut;
    return 0;
  }
  // A wait cut short by the deadline ends at it: the next budget is 0.
  return static_cast<int>(std::min<int64_t>(left, limitMs));
}

void ConnectionGuard::CloseAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  stopping_ = true;
  for (auto &[fd, c] : open_) {
    if (c->ended) continue;
    c->ended = true;
    shutdown(fd, SHUT_RDWR);
  }
}

bool ConnectionGuard::Stopping() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stopping_;
}

GuardCounts ConnectionGuard::Counts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  GuardCounts counts = counts_;
  counts.open = open_.size();
  for (const auto &[fd, c] : open_) counts.live += c->ended ? 0 : 1;
  return counts;
}

namespace {

// One connection's socket as cpp-httplib reads and writes it: buffered reads,
// and every wait bounded by the socket time-outs and the guard's deadline.
class GuardedStream : public httplib::Stream {
 public:
  GuardedStream(int socket, ConnectionGuard &guard, int readMs, int writeMs)
      : socket_(socket), guard_(guard), readMs_(readMs), writeMs_(writeMs) {}

  bool is_readable() const override { return WaitReadable(readMs_); }
  bool WaitReadable(int limitMs) const { return have_ < got_ || Wait(POLLIN, limitMs); }
  bool is_writable() const override {
    if (!Wait(POLLOUT, writeMs_)) return false;
    char byte;
    // A peer that has closed reads as 0 at once.
    const ssize_t n = recv(socket_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
  }
  ssize_t read(char *ptr, size_t size) override {
    if (have_ == got_) {
      if (!Wait(POLLIN, readMs_)) return -1;
      const ssize_t n = recv(socket_, buffer_, sizeof buffer_, 0);
      if (n <= 0) return n;
      have_ = 0;
      got_ = static_cast<size_t>(n);
    }
    const size_t n = std::min(size, got_ - have_);
    std::memcpy(ptr, buffer_ + have_, n);
    have_ += n;
    return static_cast<ssize_t>(n);
  }
  ssize_t write(const char *ptr, size_t size) override {
    if (!Wait(POLLOUT, writeMs_)) return -1;
    return send(socket_, ptr, size, MSG_NOSIGNAL);
  }
  void get_remote_ip_and_port(std::string &ip, int &port) const override { Address(false, ip, port); }
  void get_local_ip_and_port(std::string &ip, int &port) const override { Address(true, ip, port); }
  socket_t socket() const override { return socket_; }

 private:
  bool Wait(short events, int limitMs) const {
    for (;;) {
      const int budget = guard_.WaitBudget(limitMs);
      if (budget <= 0) return false;
      pollfd p{socket_, events, 0};
      const int n = poll(&p, 1, budget);
      if (n > 0) return true;  // ready, or ended (the read or write then says so)
      // Timed out at the deadline: once more, so that the guard counts it.
      if (n == 0 && budget == limitMs) return false;
      if (n == 0) continue;
      if (errno != EINTR) return false;
    }
  }
  void Address(bool local, std::string &ip, int &port) const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    const int got = local ? getsockname(socket_, reinterpret_cast<sockaddr *>(&address), &length)
                          : getpeername(socket_, reinterpret_cast<sockaddr *>(&address), &length);
    ip.clear();
    port = -1;
    if (got != 0) return;
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
      const auto *a = reinterpret_cast<const sockaddr_in *>(&address);
      inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
      port = ntohs(a->sin_port);
    } else if (address.ss_family == AF_INET6) {
      const auto *a = reinterpret_cast<const sockaddr_in6 *>(&address);
      inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
      port = ntohs(a->sin6_port);
    }
    ip = text;
  }

  int socket_;
  ConnectionGuard &guard_;
  int readMs_, writeMs_;
  char buffer_[4096];
  size_t have_ = 0, got_ = 0;
};

int Ms(time_t seconds, time_t microseconds) { return static_cast<int>(seconds * 1000 + microseconds / 1000); }

}  // namespace

bool GuardedServer::process_and_close_socket(socket_t sock) {
  bool served = false;
  if (guard_.Admit(sock)) {
    GuardedStream stream(sock, guard_, Ms(read_timeout_sec_, read_timeout_usec_),
                         Ms(write_timeout_sec_, write_timeout_usec_));
    const int readMs = Ms(read_timeout_sec_, read_timeout_usec_);
    const int idleMs = static_cast<int>(keep_alive_timeout_sec_ * 1000);
    for (size_t left = keep_alive_max_count_; left > 0 && !guard_.Stopping(); --left) {
      // Between requests a connection waits at most the keep-alive time.
      if (!stream.WaitReadable(left == keep_alive_max_count_ ? readMs : idleMs)) break;
      bool closed = false;
      served = process_request(stream, left == 1, closed, nullptr);
      if (!served || closed) break;
    }
    guard_.Release();
  }
  shutdown(sock, SHUT_RDWR);
  close(sock);
  return served;
}

}  // namespace orlocam
