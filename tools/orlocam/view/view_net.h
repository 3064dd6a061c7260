// view_net.h: the viewer's seam with the operating system's sockets, for what
// Asio leaves out: waits with a time limit, a shutdown from another thread,
// the exclusive use of a port and the machine's own addresses.
// view_net_posix.cpp and view_net_win32.cpp implement it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orlocam {

// A socket of the system (a descriptor on POSIX, a SOCKET on Windows).
using SocketHandle = std::uintptr_t;

// Waits until socket can be read (or written, with write) or has failed or
// been shut down: 1 ready, 0 timed out after ms milliseconds, -1 an error.
int WaitSocket(SocketHandle socket, bool write, int ms);

// Whether the peer has closed (or reset) the connection, without waiting and
// without taking anything it sent.
bool PeerClosed(SocketHandle socket);

// Ends both directions of a connection; the handle stays valid until its
// owner closes it. On POSIX it wakes a thread in WaitSocket at once; Winsock
// (Wine's at least) may leave a wait for reading asleep, so a waiter that
// must see it looks again every kShutdownSliceMs (0: no need).
void ShutdownSocket(SocketHandle socket);
extern const int kShutdownSliceMs;

// Makes a listening socket, before it binds, the only one on its port: a
// second server on the same port fails to bind (POSIX: SO_REUSEADDR alone, so
// that a restart binds at once; Windows: SO_EXCLUSIVEADDRUSE). False when the
// system refuses.
bool ExclusivePort(SocketHandle socket);

// The machine's IPv4 addresses of interfaces that are up, loopback last;
// 127.0.0.1 when none can be read.
std::vector<std::string> OwnIpv4Addresses();

}  // namespace orlocam
