// send.cpp: Orlo_SendSettingsToCam, Orlo_PreflightSettings and the defaults
// sent at open. (Placeholder until sending is built.)
#include "settings/send.h"

namespace orlo {

void SendDefaultsAtOpen(Orlo_Handle) {}

}  // namespace orlo
