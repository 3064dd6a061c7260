// os_thread.cpp: the OS layer's threads on Windows: CreateThread with the
// default security and stack size, TerminateThread, waits on the handle.
#include <new>

#include "hal/win32/win32_support.h"

namespace orlo::os {

using win32::HandleOf;
using win32::ObjectOf;

namespace {

struct StartRecord {
  ThreadEntry entry;
  void *argument;
};

// Frees its start record before running the entry, so a thread that is later
// terminated leaves nothing of this layer behind.
DWORD WINAPI ThreadStart(LPVOID raw) {
  StartRecord *record = static_cast<StartRecord *>(raw);
  const StartRecord start = *record;
  delete record;
  start.entry(start.argument);
  return 0;
}

}  // namespace

Thread *ThreadCreate(ThreadEntry entry, void *argument, uint32_t *threadId) {
  if (TakeFault(Fault::ThreadCreate)) return nullptr;
  if (entry == nullptr) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  StartRecord *record = new (std::nothrow) StartRecord{entry, argument};
  if (record == nullptr) {
    ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, ThreadStart, record, 0, &id);
  if (thread == nullptr) {
    delete record;
    return nullptr;
  }
  if (threadId != nullptr) *threadId = static_cast<uint32_t>(id);
  return ObjectOf<Thread>(thread);
}

WaitResult ThreadWait(Thread *thread, uint32_t timeoutMs) {
  if (TakeFault(Fault::ThreadWait)) return WaitResult::Failed;
  if (thread == nullptr) {
    ::SetLastError(ERROR_INVALID_HANDLE);
    return WaitResult::Failed;
  }
  return win32::ToWaitResult(WaitForSingleObject(HandleOf(thread), timeoutMs));
}

bool ThreadTerminate(Thread *thread) {
  if (TakeFault(Fault::ThreadTerminate)) return false;
  return thread != nullptr && TerminateThread(HandleOf(thread), 0) != FALSE;
}

bool ThreadClose(Thread *thread) { return thread != nullptr && CloseHandle(HandleOf(thread)) != FALSE; }

uint32_t CurrentThreadId() { return static_cast<uint32_t>(GetCurrentThreadId()); }

}  // namespace orlo::os
