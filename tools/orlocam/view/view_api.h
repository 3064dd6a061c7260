// view_api.h: the viewer's JSON API as jobs on the camera thread: every input
// checked (names, types, values against the module's limits and lists) before
// anything reaches the module, each answer a JSON document with the HTTP
// status that fits.
#pragma once

#include <string>

#include "view_camera.h"

namespace orlocam {
using namespace orlo::host;

// GET /api/camera: name, serial, sensor and delivered image, trigger mode.
ApiReply CameraReply(ViewCamera &camera);
// GET /api/params: every plain parameter with its value in the camera's
// current settings, unit, limits, listed values and whether it can be set.
ApiReply ParamsReply(ViewCamera &camera);
// POST /api/set {"name": value, ...}: values in the parameter's unit, as
// --set takes them (numbers, or names for formats and trigger modes), applied
// in the order given; all of them or none. 400 malformed JSON or a value of
// the wrong kind, 404 an unknown parameter, 422 a value the camera does not
// take, 403 a parameter that cannot be set.
ApiReply SetReply(ViewCamera &camera, const std::string &body);
// POST /api/autoexpose, /api/whitebalance, optional {"region": {"x", "y",
// "width", "height"}} in sensor pixels (default: the whole region of
// interest).
ApiReply AssistReply(ViewCamera &camera, bool whiteBalance, const std::string &body);
// POST /api/snapshot: the newest frame saved as a full-resolution PNG and
// sent back for download.
ApiReply SnapshotReply(ViewCamera &camera);
// POST /api/trigger: one software trigger (409 outside software-trigger mode).
ApiReply TriggerReply(ViewCamera &camera);
// GET /api/settings: the camera's settings as the settings file --load
// takes (what params --save, autoexpose --save and whitebalance --save
// write), offered for download.
ApiReply SettingsReply(ViewCamera &camera);
// POST /api/pause {"paused": true|false}.
ApiReply PauseReply(ViewCamera &camera, const std::string &body);

}  // namespace orlocam
