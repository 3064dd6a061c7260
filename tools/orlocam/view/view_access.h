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
  std::string address;  // the listening address, as given
};

// 127.0.0.0/8, ::1 and localhost.
bool IsLoopbackAddress(const std::string &address);
// 128 bits from the system's random source, as 32 hex digits.
std::string NewToken();
// The access rules for a listening address and port: a token beyond loopback.
ViewAccess AccessFor(const std::string &address, uint32_t port);

// Whether a Host header names this server exactly: 127.0.0.1, localhost or
// [::1], or the address it listens on (any address literal when it listens
// on all of them), each with the server's port. A name that merely begins
// like one of them (127.0.0.1.evil.example) is another host.
bool HostAllowed(const ViewAccess &access, const std::string &host);

// Whether a request may go on: the Host header (HostAllowed), then the token
// given (query parameter, header or cookie) for an access that needs one.
// status and reason say why not (403 a foreign host, 401 no or a wrong token).
bool RequestAllowed(const ViewAccess &access, const std::string &host, const std::string &token, int &status,
                    std::string &reason);

// What a request that changes something carries besides its body.
struct ChangeRequest {
  std::string host;         // the Host header, already allowed
  std::string contentType;  // Content-Type
  std::string origin;       // Origin
  std::string fetchSite;    // Sec-Fetch-Site
};

// Whether a state-changing request comes from the viewer's own page: a JSON
// body (application/json) and an Origin of this very host, or, without an
// Origin, Sec-Fetch-Site: same-origin. Another site's page can send neither
// (a form or a simple request cannot set application/json without asking).
// reason says why not (the answer is 403).
bool ChangeAllowed(const ChangeRequest &request, std::string &reason);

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
