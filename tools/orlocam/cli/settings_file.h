// settings_file.h: a camera's settings as a text file a person can read and
// edit: one "name = value" line per parameter in the catalogue's order, the
// value in the unit --set takes, the unit and the camera's limits in a
// comment. params --save writes it, --load applies it.
#pragma once

#include <string>
#include <vector>

#include "camera_session.h"

namespace orlocam {
using namespace orlo::host;

// One "name = value" line of a settings file, with its line number.
struct SettingLine {
  unsigned line = 0;
  std::string name, value;
};

// The file's text for the session's settings: every parameter the camera
// supports that is not a constant or a copy of another one; the others as
// comments.
std::string FormatSettingsFile(CameraSession &session);

// Parses a settings file's text: '#' starts a comment, blank lines are
// skipped, every other line is "name = value". False with "LINE: reason" for
// a line of another shape or a name that is no parameter (with the nearest
// names).
bool ParseSettingsText(const std::string &text, std::vector<SettingLine> &lines, std::string &error);

// Writes the settings file; prints why and returns an ExitCode.
int SaveSettingsFile(CameraSession &session, const std::string &path);
// Reads a settings file and applies its lines in order; prints why (with the
// file and the line number) and returns an ExitCode. Nothing is sent.
int LoadSettingsFile(CameraSession &session, const std::string &path);

}  // namespace orlocam
