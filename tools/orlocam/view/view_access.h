// view_access.h: who may use the viewer. On a loopback address only this
// machine can connect, and requests must name it as their host (a page of
// another site that resolves its own name to 127.0.0.1 cannot reach the
// camera). On any other address every request must carry the random token
// printed in the viewer's address.
#pragma once

#include <cstdint>
#include <string>

namespace orlocam {

struct ViewAccess {
  bool loopback = true;
  std::string token;  // empty: none needed
  uint32_t port = 0;
};

// 127.0.0.0/8, ::1 and localhost.
bool IsLoopbackAddress(const std::string &address);
// 128 bits from the system's random source, as 32 hex digits.
std::string NewToken();
// The access rules for a listening address and port: a token beyond loopback.
ViewAccess AccessFor(const std::string &address, uint32_t port);

// Whether a request may go on: the token given (query parameter or header) for
// an access that needs one, the Host header for loopback. status and reason
// say why not (401 no or a wrong token, 403 a foreign host).
bool RequestAllowed(const ViewAccess &access, const std::string &host, const std::string &token, int &status,
                    std::string &reason);

// The address a person opens: http://HOST:PORT/ with ?token=... when needed.
std::string ViewUrl(const ViewAccess &access, const std::string &address);

}  // namespace orlocam
