// assist.h: the module's one-shot image assistance as orlocam runs it: the
// verbs autoexpose and whitebalance, and --auto before a grab or a stream.
#pragma once

#include "camera_session.h"
#include "options.h"

namespace orlocam {
using namespace orlo::host;

// Runs the one-shot auto-exposure and, on a colour camera, the white balance
// over region with the session's settings, prints the values before and
// after, and sends the result to the camera. Returns an ExitCode.
int AutoAdjust(CameraSession &session, const Region &region);

// One helper alone over region, values before and after printed; the result
// is in the session's settings and the camera's current settings, not sent.
// *result (when given) receives the module's answer.
int AutoExposeOnce(CameraSession &session, const Region &region, Orlo_Result *result = nullptr);
int WhiteBalanceOnce(CameraSession &session, const Region &region, Orlo_Result *result = nullptr);

// What orlocam and the viewer say of Orlo_ErrFrameFailed from a helper.
extern const char *const kCouldNotMeasure;

}  // namespace orlocam
