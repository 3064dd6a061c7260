// view_net_win32.cpp: the viewer's socket seam on Windows (Winsock).
#include <winsock2.h>
#include <ws2tcpip.h>
// After winsock2.h, which must come first.
#include <iphlpapi.h>

#include <cstdlib>

#include "view_access.h"
#include "view_net.h"

namespace orlocam {

namespace {
SOCKET Sock(SocketHandle socket) { return static_cast<SOCKET>(socket); }
}  // namespace

int WaitSocket(SocketHandle socket, bool write, int ms) {
  WSAPOLLFD p{};
  p.fd = Sock(socket);
  p.events = write ? POLLWRNORM : POLLRDNORM;
  const int n = WSAPoll(&p, 1, ms);
  if (n > 0) return 1;  // ready, or failed or shut down (the next call says so)
  return n == 0 ? 0 : -1;
}

bool PeerClosed(SocketHandle socket) {
  if (WaitSocket(socket, false, 0) <= 0) return false;
  // The socket is non-blocking: a peek that would wait says so at once.
  char byte;
  const int n = recv(Sock(socket), &byte, 1, MSG_PEEK);
  return n == 0 || (n == SOCKET_ERROR && WSAGetLastError() != WSAEWOULDBLOCK);
}

void ShutdownSocket(SocketHandle socket) { shutdown(Sock(socket), SD_BOTH); }

const int kShutdownSliceMs = 50;

bool ExclusivePort(SocketHandle socket) {
  // Windows lets a second socket with SO_REUSEADDR take a port that is in
  // use; SO_EXCLUSIVEADDRUSE (and no SO_REUSEADDR) refuses it.
  const BOOL yes = TRUE;
  return setsockopt(Sock(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char *>(&yes), sizeof yes) ==
         0;
}

std::vector<std::string> OwnIpv4Addresses() {
  std::vector<std::string> outside, loopback;
  ULONG size = 16 * 1024;
  for (int attempt = 0; attempt < 3; ++attempt) {
    auto *list = static_cast<IP_ADAPTER_ADDRESSES *>(std::malloc(size));
    if (list == nullptr) break;
    const ULONG rc = GetAdaptersAddresses(
        AF_INET, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER, nullptr, list, &size);
    if (rc == ERROR_SUCCESS) {
      for (const IP_ADAPTER_ADDRESSES *a = list; a != nullptr; a = a->Next) {
        if (a->OperStatus != IfOperStatusUp) continue;
        for (const IP_ADAPTER_UNICAST_ADDRESS *u = a->FirstUnicastAddress; u != nullptr; u = u->Next) {
          if (u->Address.lpSockaddr == nullptr || u->Address.lpSockaddr->sa_family != AF_INET) continue;
          char text[INET_ADDRSTRLEN] = {};
          const auto *in = reinterpret_cast<const sockaddr_in *>(u->Address.lpSockaddr);
          if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) == nullptr) continue;
          (IsLoopbackAddress(text) ? loopback : outside).push_back(text);
        }
      }
    }
    std::free(list);
    if (rc != ERROR_BUFFER_OVERFLOW) break;
  }
  if (loopback.empty()) loopback.push_back("127.0.0.1");
  outside.insert(outside.end(), loopback.begin(), loopback.end());
  return outside;
}

}  // namespace orlocam
