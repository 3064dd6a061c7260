// os_event.cpp: the OS layer's auto-reset event on POSIX: a flag under a
// mutex with a condition variable; a successful wait clears the flag.
#include <new>

#include "hal/posix/posix_support.h"

namespace orlo::os {

// Lets one thread wake another through signalled, which is shared under mutex. EventSet raises the
// flag and signals changed; EventWait sleeps until the flag is up and lowers it before returning.
// Creation, destruction, set and wait leave a last error number when they fail.
struct Event {
  pthread_mutex_t mutex;
  pthread_cond_t changed;
  bool signalled;
};

Event *EventCreate() {
  if (TakeFault(Fault::EventCreate)) return nullptr;
  Event *created = new (std::nothrow) Event;
  if (created == nullptr) {
    SetLastErrorNumber(ENOMEM);
    return nullptr;
  }
  // Plain new leaves the members uninitialised, so the flag needs this store before the first wait
  // reads it.
  created->signalled = false;
  if (pthread_mutex_init(&created->mutex, nullptr) != 0) {
    delete created;
    SetLastErrorNumber(EAGAIN);
    return nullptr;
  }
  if (!posix::InitMonotonicCondition(&created->changed)) {
    pthread_mutex_destroy(&created->mutex);
    delete created;
    SetLastErrorNumber(EAGAIN);
    return nullptr;
  }
  return created;
}

bool EventDestroy(Event *event) {
  if (TakeFault(Fault::EventDestroy)) return false;
  if (event == nullptr) {
    SetLastErrorNumber(EINVAL);
    return false;
  }
  // No thread may still be using the event, since its condition, mutex and memory go away here.
  pthread_cond_destroy(&event->changed);
  pthread_mutex_destroy(&event->mutex);
  delete event;
  return true;
}

bool EventSet(Event *event) {
  if (TakeFault(Fault::EventSet)) return false;
  if (event == nullptr) {
    SetLastErrorNumber(EINVAL);
    return false;
  }
  posix::ScopedLock lock(&event->mutex);
  event->signalled = true;
  pthread_cond_signal(&event->changed);
  return true;
}

void EventReset(Event *event) {
  if (event == nullptr) return;
  posix::ScopedLock lock(&event->mutex);
  event->signalled = false;
}

WaitResult EventWait(Event *event, uint32_t timeoutMs) {
  if (TakeFault(Fault::EventWait)) return WaitResult::Failed;
  if (event == nullptr) {
    SetLastErrorNumber(EINVAL);
    return WaitResult::Failed;
  }
  posix::ScopedLock lock(&event->mutex);
  if (!posix::WaitUntil(&event->changed, &event->mutex, timeoutMs, [event] { return event->signalled; })) {
    SetLastErrorNumber(ETIMEDOUT);
    return WaitResult::TimedOut;
  }
  // Cleared with the mutex still held, so a second waiter finds the flag down and keeps waiting.
  // Two sets before a wait raise the same flag and release only one wait.
  event->signalled = false;
  return WaitResult::Signalled;
}

}  // namespace orlo::os
