// view_guard.h: bounds on the viewer's connections, so that slow or hostile
// clients cannot hold the server: at most so many connections in all and
// per peer address, a request head that must arrive in time, stream writes
// that must finish in time, and a stop that ends every connection at once.
// Every read and write of a connection waits at most until its deadline; a
// connection ended from another thread (a stop, an eviction) is shut down,
// which wakes the thread serving it. One thread serves each connection; its
// phases are the calling thread's.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "view_net.h"

namespace orlocam {

struct GuardLimits {
  size_t total = 16;                      // connections at once
  size_t perAddress = 8;                  // from one peer address, below the total
  std::chrono::milliseconds head{3000};   // from accept (or the last answer) to a whole request
  std::chrono::milliseconds write{3000};  // one stream part, or one answer
  // A new connection over a limit ends the oldest one still waiting for its
  // request head, once that has waited this long; else it is refused.
  std::chrono::milliseconds evictAfter{100};
};

struct GuardCounts {
  uint64_t admitted = 0, refused = 0, evicted = 0, timedOut = 0;
  size_t open = 0;  // connections whose threads still hold them
  size_t live = 0;  // of those, the ones not ended by the guard
};

class ConnectionGuard {
 public:
  explicit ConnectionGuard(GuardLimits limits = {});
  ~ConnectionGuard();
  ConnectionGuard(const ConnectionGuard &) = delete;
  ConnectionGuard &operator=(const ConnectionGuard &) = delete;

  struct Connection;

  // Takes in a connection just accepted on socket from peer (an address),
  // before anything is read from it: its record, which the thread that serves
  // it enters, or null when it is refused (the caller answers and closes it).
  // The socket must stay open until that thread's Release.
  Connection *Admit(SocketHandle socket, const std::string &peer);
  // The calling thread serves connection from now on.
  static void Enter(Connection *connection);
  // The calling thread's connection is done (before its socket is closed).
  void Release();

  // Phases of the calling thread's connection.
  static void HandlerStarted();  // the request is in: no deadline while it is answered
  static void HandlerEnded();    // the answer and the next request head are bounded
  static void WriteStarted();    // one stream part is bounded
  static void WriteEnded();      // waiting for the next part: no deadline

  // Ends every connection now and refuses any further one.
  void CloseAll();
  bool Stopping() const;
  GuardCounts Counts() const;

  // The calling thread's connection (null outside one).
  static Connection *Current();
  // Milliseconds the calling thread's connection may still wait, at most
  // limitMs; 0 once its deadline has passed (counted as a time-out).
  int WaitBudget(int limitMs);
  // Waits until socket can be read (or written), at most limitMs and never
  // past the calling thread's deadline; false when it timed out or failed.
  bool Wait(SocketHandle socket, bool write, int limitMs);

 private:
  bool MakeRoom(const std::string &peer, bool perAddressFull);

  const GuardLimits limits_;
  mutable std::mutex mutex_;
  std::map<Connection *, std::unique_ptr<Connection>> open_;
  GuardCounts counts_;
  bool stopping_ = false;
};

}  // namespace orlocam
