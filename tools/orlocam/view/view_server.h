// view_server.h: the viewer's HTTP server: the page, the JSON API and the
// live stream, on one address and port, with the access rules of
// view_access.h on every request.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "view_access.h"
#include "view_camera.h"
#include "view_frames.h"
#include "view_guard.h"

namespace orlocam {
using namespace orlo::host;

class ViewServer {
 public:
  ViewServer(ViewCamera &camera, FrameHub &hub);
  ~ViewServer();
  ViewServer(const ViewServer &) = delete;
  ViewServer &operator=(const ViewServer &) = delete;

  // Binds address:port (port 0: any free port) and serves on a thread of its
  // own; false with a reason. access() then holds the port bound and the token.
  bool Start(const std::string &address, uint32_t port, std::string &error);
  // Ends every stream and the server.
  void Stop();
  const ViewAccess &Access() const;
  // What the connection limits did so far, and how many are open.
  GuardCounts Connections() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace orlocam
