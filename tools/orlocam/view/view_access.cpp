// view_access.cpp: the loopback test, the token and the checks of a request.
#include "view_access.h"

#include <cstdio>
#include <random>

#include "names.h"

namespace orlocam {
using namespace orlo::host;

bool IsLoopbackAddress(const std::string &address) {
  const std::string a = Lower(address);
  return a == "localhost" || a == "::1" || a == "[::1]" || a.rfind("127.", 0) == 0;
}

std::string NewToken() {
  // std::random_device reads the system's random source (getrandom or
  // /dev/urandom on Linux, the cryptographic provider on Windows).
  std::random_device source;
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
  if (!access.loopback) access.token = NewToken();
  return access;
}

namespace {

// Compares without stopping at the first difference, so that the time taken
// says nothing about how much of a guess was right (the length is no secret).
bool SameText(const std::string &given, const std::string &expected) {
  if (given.size() != expected.size()) return false;
  unsigned difference = 0;
  for (size_t i = 0; i < given.size(); ++i)
    difference |= static_cast<unsigned char>(given[i]) ^ static_cast<unsigned char>(expected[i]);
  return difference == 0;
}

// The host part of a Host header: "127.0.0.1:8080" -> "127.0.0.1", "[::1]:80" -> "[::1]".
std::string HostName(const std::string &host) {
  if (!host.empty() && host[0] == '[') return host.substr(0, host.find(']') + 1);
  return host.substr(0, host.find(':'));
}

}  // namespace

bool RequestAllowed(const ViewAccess &access, const std::string &host, const std::string &token, int &status,
                    std::string &reason) {
  if (!access.token.empty()) {
    if (SameText(token, access.token)) return true;
    status = 401;
    reason = token.empty() ? "this viewer needs its token: open the address orlocam printed (with ?token=...)"
                           : "the token is wrong: open the address orlocam printed";
    return false;
  }
  if (access.loopback && !IsLoopbackAddress(HostName(host))) {
    status = 403;
    reason = "the viewer answers only requests for this machine (Host 127.0.0.1 or localhost)";
    return false;
  }
  return true;
}

std::string ViewUrl(const ViewAccess &access, const std::string &address) {
  std::string host = address == "0.0.0.0" || address == "::" ? "127.0.0.1" : address;
  if (host.find(':') != std::string::npos && host[0] != '[') host = "[" + host + "]";
  std::string url = "http://" + host + ":" + std::to_string(access.port) + "/";
  if (!access.token.empty()) url += "?token=" + access.token;
  return url;
}

}  // namespace orlocam
