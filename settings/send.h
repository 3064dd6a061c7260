// send.h: sending a settings blob to a camera.
#pragma once

#include "orlo.h"

namespace orlo {

// The last step of an open: the camera's default record, read into a local
// plain blob, is sent to the new handle; both results are ignored.
void SendDefaultsAtOpen(Orlo_Handle camera);

}  // namespace orlo
