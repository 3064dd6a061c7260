// view_guard.cpp: the connection limits and deadlines, and the waits of a
// connection's reads and writes under them.
#include "view_guard.h"

#include <algorithm>
#include <atomic>

namespace orlocam {

namespace {

using Clock = std::chrono::steady_clock;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

}  // namespace

struct ConnectionGuard::Connection {
  SocketHandle socket = 0;
  std::string peer;
  std::atomic<int64_t> deadline{0};   // steady milliseconds; 0: none
  std::atomic<int64_t> headSince{0};  // waiting for a request head since; 0: not waiting
  std::atomic<bool> ended{false};     // shut down by the guard (set under its mutex)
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
  for (auto &[key, c] : open_) {
    const int64_t since = c->headSince.load();
    if (c->ended || since == 0 || since > latest || (perAddressFull && c->peer != peer)) continue;
    if (oldest == nullptr || since < oldest->headSince.load()) oldest = c.get();
  }
  if (oldest == nullptr) return false;
  oldest->ended = true;
  ShutdownSocket(oldest->socket);
  ++counts_.evicted;
  return true;
}

ConnectionGuard::Connection *ConnectionGuard::Admit(SocketHandle socket, const std::string &peer) {
  auto connection = std::make_unique<Connection>();
  connection->socket = socket;
  connection->peer = peer;
  connection->limits = limits_;
  std::lock_guard<std::mutex> lock(mutex_);
  size_t live = 0, fromPeer = 0;
  for (const auto &[key, c] : open_) {
    if (c->ended) continue;
    ++live;
    if (c->peer == peer) ++fromPeer;
  }
  const bool perAddressFull = fromPeer >= limits_.perAddress;
  // Ended connections whose threads have not let go yet still count against
  // a bound of their own: each holds a thread.
  const bool threadsFull = open_.size() >= 2 * limits_.total;
  if (stopping_ || threadsFull || ((live >= limits_.total || perAddressFull) && !MakeRoom(peer, perAddressFull))) {
    ++counts_.refused;
    return nullptr;
  }
  const int64_t now = NowMs();
  connection->headSince = now;
  connection->deadline = now + limits_.head.count();
  Connection *taken = connection.get();
  open_[taken] = std::move(connection);
  ++counts_.admitted;
  return taken;
}

void ConnectionGuard::Enter(Connection *connection) { t_connection = connection; }

void ConnectionGuard::Release() {
  Connection *c = t_connection;
  if (c == nullptr) return;
  t_connection = nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  open_.erase(c);  // frees c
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

bool ConnectionGuard::Wait(SocketHandle socket, bool write, int limitMs) {
  const Connection *c = t_connection;
  const int64_t limitEnd = NowMs() + limitMs;
  for (;;) {
    const int64_t left = limitEnd - NowMs();
    if (left <= 0) return false;
    // Past the deadline the budget is 0, and the guard counts a time-out.
    int budget = WaitBudget(static_cast<int>(left));
    if (budget <= 0) return false;
    // Where a shutdown may not wake the wait, it is looked for in slices.
    if (kShutdownSliceMs > 0) budget = std::min(budget, kShutdownSliceMs);
    const int n = WaitSocket(socket, write, budget);
    if (n > 0) return true;  // ready, or ended (the read or write then says so)
    if (n < 0 || (c != nullptr && c->ended.load())) return false;
  }
}

void ConnectionGuard::CloseAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  stopping_ = true;
  for (auto &[key, c] : open_) {
    if (c->ended) continue;
    c->ended = true;
    ShutdownSocket(c->socket);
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
  for (const auto &[key, c] : open_) counts.live += c->ended ? 0 : 1;
  return counts;
}

}  // namespace orlocam
