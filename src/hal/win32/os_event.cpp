// os_event.cpp: the OS layer's auto-reset event on Windows.
#include "hal/win32/win32_support.h"

namespace orlo::os {

using win32::HandleOf;
using win32::ObjectOf;

// Events start unset and reset themselves when a wait succeeds, so each set lets at most one
// waiter through, and repeated sets before a wait merge into one.
Event *EventCreate() {
  if (TakeFault(Fault::EventCreate)) return nullptr;
  return ObjectOf<Event>(CreateEventA(nullptr, FALSE, FALSE, nullptr));
}

bool EventDestroy(Event *event) {
  // Returning here skips CloseHandle, so the handle stays open.
  if (TakeFault(Fault::EventDestroy)) return false;
  return event != nullptr && CloseHandle(HandleOf(event)) != FALSE;
}

bool EventSet(Event *event) {
  if (TakeFault(Fault::EventSet)) return false;
  return event != nullptr && SetEvent(HandleOf(event)) != FALSE;
}

void EventReset(Event *event) {
  if (event != nullptr) ResetEvent(HandleOf(event));
}

WaitResult EventWait(Event *event, uint32_t timeoutMs) {
  if (TakeFault(Fault::EventWait)) return WaitResult::Failed;
  if (event == nullptr) {
    ::SetLastError(ERROR_INVALID_HANDLE);
    return WaitResult::Failed;
  }
  // A zero time-out only polls; success also consumes the signal.
  return win32::ToWaitResult(WaitForSingleObject(HandleOf(event), timeoutMs));
}

}  // namespace orlo::os
