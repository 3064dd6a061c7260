// thread.cpp: the exported thread functions: creation with the start
// routine, forced termination and clean-up of a HAL_ThreadInfo.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "hal/hal_cells.h"

using namespace orlo;

namespace {

// Hosts match these texts as they are; neither ends with a newline.
constexpr const char *kRecordMissing =
    "HAL_ThreadCreate:HAL_ThreadCreate: either threadParam or threadInfo are set to NULL";
constexpr const char *kCreateRefused = "HAL_ThreadCreate:HAL_ThreadCreate: CreateThread returned NULL";

os::Thread *OsThread(const HAL_ThreadInfo *info) { return static_cast<os::Thread *>(info->threadHandle); }

// Marks the thread ended and releases its start record. A destructor, so that
// it also runs when a POSIX thread is cancelled and unwinds; `info` is not
// touched after `running` drops, since its owner may release it from then on.
struct StartRecordRelease {
  HAL_ThreadParam *param;
  ~StartRecordRelease() {
    hal::StoreRunning(param->info, 0);
    delete param;
  }
};

void StartRoutine(void *raw) {
  StartRecordRelease release{static_cast<HAL_ThreadParam *>(raw)};
  if (release.param->function != nullptr) release.param->function(release.param->argument);
}

// Writes "<operation> failed with error <n>: <system text>\n" for the
// calling thread's last OS error to the debugger output.
void ReportOsError(const char *operation) {
  const uint32_t error = os::LastError();
  try {
    const std::string text = os::SystemMessage(error);
    const char *format = "%s failed with error %d: %s\n";
    const int length = std::snprintf(nullptr, 0, format, operation, static_cast<int32_t>(error), text.c_str());
    if (length < 0) return;
    char *message = static_cast<char *>(std::malloc(static_cast<size_t>(length) + 1));
    if (message == nullptr) return;
    std::snprintf(message, static_cast<size_t>(length) + 1, format, operation, static_cast<int32_t>(error),
                  text.c_str());
    os::DebugOutput(message);
    std::free(message);
  } catch (...) {
    // Out of memory for the text: the report is dropped, the caller goes on.
  }
}

void CloseOwnedHandle(HAL_ThreadInfo *info) {
  if (info->handleOwned != 1) return;
  os::ThreadClose(OsThread(info));
  info->handleOwned = 0;
}

}  // namespace

extern "C" {

ORLO_API HAL_Result ORLO_CALL HAL_ThreadCreate(HAL_ThreadFunc function, void *argument, HAL_ThreadInfo **result) {
  if (result == nullptr) return HAL_ERR_THREAD_CREATE;
  HAL_ThreadInfo *info = hal::NewRecord<HAL_ThreadInfo>();
  HAL_ThreadParam *param = info != nullptr ? hal::NewRecord<HAL_ThreadParam>() : nullptr;
  if (param == nullptr) {
    delete info;
    os::DebugOutput(kRecordMissing);
    return HAL_ERR_THREAD_CREATE;
  }
  *param = HAL_ThreadParam{argument, function, info};
  *info = HAL_ThreadInfo{0, nullptr, 1, 0};
  *result = nullptr;
  // `running` is 1 before the thread exists, so a thread that ends at once
  // always leaves it at 0; nobody else sees the record before we return.
  hal::StoreRunning(info, 1);
  os::Thread *thread = os::ThreadCreate(StartRoutine, param, &info->threadId);
  if (thread == nullptr) {
    // The records never reached a thread or the caller: they are freed here.
    delete param;
    delete info;
    os::DebugOutput(kCreateRefused);
    return HAL_ERR_THREAD_CREATE;
  }
  info->threadHandle = thread;
  *result = info;
  return HAL_OK;
}

// A null record is refused. The caller serialises this with HAL_ThreadCleanup
// on the same record.
//
// When the OS refuses, the thread is still alive and will clear `running`
// itself when it ends. Marking it ended and closing its handle here would let
// HAL_ThreadCleanup free the record without waiting, under the feet of that
// write; so a refusal changes nothing and clean-up still waits for the thread.
ORLO_API HAL_Result ORLO_CALL HAL_ThreadTerminate(HAL_ThreadInfo *info) {
  if (info == nullptr) return HAL_ERR_THREAD_TERMINATE;
  if (hal::LoadRunning(info) == 1) {
    if (!os::ThreadTerminate(OsThread(info))) return HAL_ERR_THREAD_TERMINATE;
    hal::StoreRunning(info, 0);
  }
  CloseOwnedHandle(info);
  return HAL_OK;
}

ORLO_API HAL_Result ORLO_CALL HAL_ThreadCleanup(HAL_ThreadInfo *info, uint32_t timeoutMilliseconds) {
  if (info == nullptr) return HAL_OK;
  if (hal::LoadRunning(info) == 1) {
    const os::WaitResult waited = os::ThreadWait(OsThread(info), timeoutMilliseconds);
    if (waited == os::WaitResult::Failed) {
      ReportOsError("HAL_ThreadCleanup");
      return HAL_OK;
    }
    if (waited == os::WaitResult::TimedOut) return HAL_ERR_CLEANUP_TIMEOUT;
  }
  CloseOwnedHandle(info);
  delete info;
  return HAL_OK;
}

}  // extern "C"
