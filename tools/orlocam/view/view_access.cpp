// view_access.cpp: the loopback test, the token and the checks of a request.
#include "view_access.h"

#include <cstdio>
#include <random>

#include "names.h"
#include "view_net.h"

namespace orlocam {
using namespace orlo::host;

// Lower-cases first, so "LOCALHOST" matches. The test works on the text alone, without resolving a
// name, and AccessFor lets its answer decide whether a token exists at all.
bool IsLoopbackAddress(const std::string &address) {
  const std::string a = Lower(address);
  return a == "localhost" || a == "::1" || a == "[::1]" || a.rfind("127.", 0) == 0;
}

std::string NewToken() {
  // std::random_device reads the system's random source (getrandom or
  // /dev/urandom on Linux, the cryptographic provider on Windows).
  std::random_device source;
  // Four draws of 32 bits at eight digits each give the 32 digits. %08x keeps leading zeros, so a
  // draw of 0x1f becomes "0000001f" and the length stays fixed; part needs its ninth byte for the
  // terminating zero.
  std::string token;
  for (int i = 0; i < 4; ++i) {
    char part[9];
    std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(source()));
    token += part;
  }
  return token;
}

ViewAccess AccessFor(const std::string &address, uint32_t port) {
  ViewAccess access;
  access.loopback = IsLoopbackAddress(address);
  access.port = port;
  access.address = address;
  if (!access.loopback) access.token = NewToken();
  return access;
}

namespace {

// Compares without stopping at the first difference, so that the time taken
// says nothing about how much of a guess was right (the length is no secret).
bool SameText(const std::string &given, const std::string &expected) {
  // The equal lengths also keep expected[i] in range below. Equal bytes XOR to 0, and a bit that
  // differs at any position stays set in difference to the end.
  if (given.size() != expected.size()) return false;
  unsigned difference = 0;
  for (size_t i = 0; i < given.size(); ++i)
    difference |= static_cast<unsigned char>(given[i]) ^ static_cast<unsigned char>(expected[i]);
  return difference == 0;
}

bool IsWildcard(const std::string &address) { return address == "0.0.0.0" || address == "::" || address == "[::]"; }

// An IPv4 literal (four dotted decimal parts) or a bracketed IPv6 literal:
// names no DNS answer can move elsewhere.
bool IsAddressLiteral(const std::string &name) {
  // The first character from index 1 on that is not allowed must be the closing bracket itself: in
  // "[::1]" that is index 4, size - 1. Only lower-case hex digits are listed because SplitHost has
  // already lowered the name.
  if (name.size() > 2 && name.front() == '[' && name.back() == ']')
    return name.find_first_not_of("0123456789abcdef:.", 1) == name.size() - 1;
  int parts = 0;
  size_t at = 0;
  for (;;) {
    const size_t dot = name.find('.', at);
    const std::string part = name.substr(at, dot == std::string::npos ? std::string::npos : dot - at);
    // The order matters: the length and digit tests come before std::stoi, which would throw on an
    // empty or non-numeric part and on one too large for an int. "127.0.0.1.evil.example" fails
    // here at its fifth part.
    if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(part) > 255)
      return false;
    ++parts;
    // The last part has no dot after it. A trailing dot, as in "1.2.3.4.", leads to one more round
    // with an empty part, which is refused.
    if (dot == std::string::npos) break;
    at = dot + 1;
  }
  return parts == 4;
}

// "127.0.0.1:8080" -> name "127.0.0.1", port 8080; "[::1]:80" -> "[::1]", 80;
// no port: 80. False for anything else (an empty name, a port that is no
// number).
bool SplitHost(const std::string &host, std::string &name, uint32_t &port) {
  size_t colon = std::string::npos;
  // An IPv6 literal holds colons of its own, so the port is looked for only after the closing
  // bracket. A bare "::1" takes the other branch, where the first colon leaves an empty name, and
  // is refused.
  if (!host.empty() && host[0] == '[') {
    const size_t close = host.find(']');
    if (close == std::string::npos) return false;
    name = host.substr(0, close + 1);
    if (close + 1 < host.size()) {
      if (host[close + 1] != ':') return false;
      colon = close + 1;
    }
  } else {
    colon = host.find(':');
    name = host.substr(0, colon);
  }
  if (name.empty()) return false;
  name = Lower(name);
  if (colon == std::string::npos) return port = 80, true;
  const std::string digits = host.substr(colon + 1);
  // Five digits at most keep std::stoul from throwing. A number above 65535 can still come out,
  // and HostAllowed then compares it with the server's port. "localhost:" with nothing after the
  // colon is refused.
  if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  port = static_cast<uint32_t>(std::stoul(digits));
  return true;
}

std::string Bracketed(const std::string &address) {
  return address.find(':') != std::string::npos && address[0] != '[' ? "[" + address + "]" : address;
}

// The media type of a Content-Type header, without parameters, lower case.
std::string MediaType(const std::string &contentType) {
  // "Application/JSON; charset=utf-8" gives "application/json". Without a semicolon, find returns
  // npos and substr takes the whole header.
  const std::string type = Lower(contentType.substr(0, contentType.find(';')));
  const size_t first = type.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return type.substr(first, type.find_last_not_of(" \t") - first + 1);
}

}  // namespace

bool HostAllowed(const ViewAccess &access, const std::string &host) {
  std::string name;
  uint32_t port = 0;
  // The port must match before any name is considered; a Host without a port counts as port 80.
  if (!SplitHost(host, name, port) || port != access.port) return false;
  if (name == "127.0.0.1" || name == "localhost" || name == "[::1]") return true;
  // A server on a wildcard address has no single name to compare with, so literals are accepted
  // and DNS names other than localhost are not.
  if (IsWildcard(access.address)) return IsAddressLiteral(name);
  return name == Lower(Bracketed(access.address));
}

bool RequestAllowed(const ViewAccess &access, const std::string &host, const std::string &token, int &status,
                    std::string &reason) {
  // The host is checked before the token, so a foreign host gets 403 whatever token it carries.
  // status and reason are written only on a refusal.
  if (!HostAllowed(access, host)) {
    status = 403;
    reason =
        "the viewer answers only requests for this machine (Host 127.0.0.1, localhost or [::1], or the address it "
        "listens on, with its port " +
        std::to_string(access.port) + ")";
    return false;
  }
  if (!access.token.empty() && !SameText(token, access.token)) {
    status = 401;
    reason = token.empty() ? "this viewer needs its token: open the address orlocam printed (with ?token=...)"
                           : "the token is wrong: open the address orlocam printed";
    return false;
  }
  return true;
}

bool ChangeAllowed(const ChangeRequest &request, std::string &reason) {
  if (MediaType(request.contentType) != "application/json") {
    reason = "a request that changes something must send its body as application/json";
    return false;
  }
  const std::string site = Lower(request.fetchSite);
  const bool sameOrigin = request.origin.empty() ? site == "same-origin"
                                                 : Lower(request.origin) == "http://" + Lower(request.host) &&
                                                       (site.empty() || site == "same-origin");
  if (!sameOrigin) {
    reason = "a request that changes something must come from the viewer's own page (same origin)";
    return false;
  }
  return true;
}

std::string ViewUrl(const ViewAccess &access, const std::string &address) {
  // A wildcard is an address to listen on, not one to open, so the link names loopback instead.
  // ViewUrls passes in the machine's own addresses to get links for other machines.
  std::string host = address == "0.0.0.0" || address == "::" ? "127.0.0.1" : address;
  if (host.find(':') != std::string::npos && host[0] != '[') host = "[" + host + "]";
  std::string url = "http://" + host + ":" + std::to_string(access.port) + "/";
  // The token is made of hex digits, so it needs no URL escaping.
  if (!access.token.empty()) url += "?token=" + access.token;
  return url;
}

namespace {

std::string Escape(const std::string &text) {
  std::string out;
  // One pass over the input: the "&" of an entity just written is not escaped again.
  for (char c : text) {
    if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else if (c == '&')
      out += "&amp;";
    else if (c == '"')
      out += "&quot;";
    else
      out += c;
  }
  return out;
}

}  // namespace

std::vector<std::string> ViewUrls(const ViewAccess &access, const std::string &address) {
  if (address != "0.0.0.0" && address != "::") return {ViewUrl(access, address)};
  std::vector<std::string> urls;
  // The list is empty when the machine reports no IPv4 address, so a caller cannot count on a
  // first entry.
  for (const std::string &own : OwnIpv4Addresses()) urls.push_back(ViewUrl(access, own));
  return urls;
}

std::string TokenPage(const ViewAccess &access) {
  const std::string example = "http://HOST:" + std::to_string(access.port) + "/?token=...";
  return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>orlocam view: token needed</title>"
         "<style>body{font:15px/1.5 system-ui,sans-serif;max-width:40em;margin:3em auto;padding:0 1em}"
         "code{background:#eee;padding:0 .3em}</style></head><body>\n"
         "<h1>This viewer needs its token</h1>\n"
         "<p>orlocam view listens beyond this machine, so every request must carry the random token it printed "
         "when it started. Open the address from that line, which looks like <code>" +
         Escape(example) +
         "</code>.</p>\n"
         "<p>Lost it? Stop the viewer and start it again: it prints a new address.</p>\n</body></html>\n";
}

bool WantsPage(const std::string &method, const std::string &accept) {
  return method == "GET" && accept.find("text/html") != std::string::npos;
}

}  // namespace orlocam
