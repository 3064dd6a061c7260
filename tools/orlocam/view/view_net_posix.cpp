// view_net_posix.cpp: the viewer's socket seam on POSIX.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include "view_access.h"
#include "view_net.h"

namespace orlocam {

namespace {
int Fd(SocketHandle socket) { return static_cast<int>(socket); }
}  // namespace

int WaitSocket(SocketHandle socket, bool write, int ms) {
  pollfd p{Fd(socket), static_cast<short>(write ? POLLOUT : POLLIN), 0};
  int n;
  do n = poll(&p, 1, ms);
  while (n < 0 && errno == EINTR);
  if (n > 0) return 1;  // ready, or failed or shut down (the next call says so)
  return n == 0 ? 0 : -1;
}

bool PeerClosed(SocketHandle socket) {
  if (WaitSocket(socket, false, 0) <= 0) return false;
  char byte;
  const ssize_t n = recv(Fd(socket), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

void ShutdownSocket(SocketHandle socket) { shutdown(Fd(socket), SHUT_RDWR); }

const int kShutdownSliceMs = 0;

bool ExclusivePort(SocketHandle socket) {
  // Never SO_REUSEPORT: with it a second server binds the same port and the
  // kernel splits the connections between the two.
  const int yes = 1;
  return setsockopt(Fd(socket), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) == 0;
}

std::vector<std::string> OwnIpv4Addresses() {
  std::vector<std::string> outside, loopback;
  ifaddrs *list = nullptr;
  if (getifaddrs(&list) == 0) {
    for (const ifaddrs *at = list; at != nullptr; at = at->ifa_next) {
      if (at->ifa_addr == nullptr || at->ifa_addr->sa_family != AF_INET || !(at->ifa_flags & IFF_UP)) continue;
      char text[INET_ADDRSTRLEN] = {};
      const auto *in = reinterpret_cast<const sockaddr_in *>(at->ifa_addr);
      if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) == nullptr) continue;
      (IsLoopbackAddress(text) ? loopback : outside).push_back(text);
    }
    freeifaddrs(list);
  }
  if (loopback.empty()) loopback.push_back("127.0.0.1");
  outside.insert(outside.end(), loopback.begin(), loopback.end());
  return outside;
}

}  // namespace orlocam
