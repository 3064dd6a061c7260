// view_access.h: who may use the viewer. On a loopback address only this
// machine can connect, and requests must name it as their host (a page of
// another site that resolves its own name to 127.0.0.1 cannot reach the
// camera). On any other address every request must carry the random token
// printed in the viewer's address.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// Every address a person can open: for a wildcard (0.0.0.0, ::) the
// machine's own IPv4 addresses, those other machines reach first and
// loopback last; otherwise ViewUrl alone.
std::vector<std::string> ViewUrls(const ViewAccess &access, const std::string &address);

// The page a browser gets instead of a refusal in JSON when it asks for the
// viewer's page without the token: how to open the viewer. The token is not
// in it.
std::string TokenPage(const ViewAccess &access);

// True for a request a browser makes for a page (GET, text/html accepted).
bool WantsPage(const std::string &method, const std::string &accept);

}  // namespace orlocam
