/* orlo_hal.h: the exported portability layer of the Orlo module: counting
 * semaphores, auto-reset conditions and threads behind opaque references, and
 * (for C++) the classes Orlo::OrloObject and Orlo::OrloSemaphore.
 *
 * Every HAL_ function returns a 32-bit result of the layer's own: 0 is success;
 * 22 and 23 are thread creation and termination failures, 32 a semaphore or
 * condition creation failure (and a failed semaphore wait), 33 a failed
 * condition operation, 39 a thread clean-up time-out. Diagnostics go to the
 * operating system's debugger output only (standard error on Linux).
 */
#ifndef ORLO_HAL_H
#define ORLO_HAL_H

#include "orlo.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t HAL_Result;

#define HAL_OK 0u
#define HAL_ERR_THREAD_CREATE 22u
#define HAL_ERR_THREAD_TERMINATE 23u
#define HAL_ERR_CREATE 32u
#define HAL_ERR_CONDITION 33u
#define HAL_ERR_CLEANUP_TIMEOUT 39u

/* Time-out value meaning "no limit" for HAL_ThreadCleanup. */
#define HAL_INFINITE 0xFFFFFFFFu

/* Opaque references to heap cells holding one OS object each. */
typedef struct HAL_SemaphoreCell *HAL_Semaphore;
typedef struct HAL_ConditionCell *HAL_Condition;

/* The function a HAL thread runs. */
typedef void(ORLO_CALL *HAL_ThreadFunc)(void *argument);

/* A thread created by HAL_ThreadCreate; owned by the caller until
 * HAL_ThreadCleanup. running is written by the thread itself. */
typedef struct HAL_ThreadInfo {
  uint32_t threadId;
  void *threadHandle; /* OS thread handle; null until creation succeeds */
  int32_t handleOwned;
  int32_t running;
} HAL_ThreadInfo;

/* The start record handed to a new thread; released when the thread ends. */
typedef struct HAL_ThreadParam {
  void *argument;
  HAL_ThreadFunc function;
  HAL_ThreadInfo *info;
} HAL_ThreadParam;

#if defined(_WIN32) && !defined(_WIN64)
ORLO_STATIC_ASSERT(sizeof(HAL_ThreadInfo) == 16, "HAL_ThreadInfo is 16 bytes on win32");
ORLO_STATIC_ASSERT(sizeof(HAL_ThreadParam) == 12, "HAL_ThreadParam is 12 bytes on win32");
#endif

/* Semaphores: initial count 1, maximum 100. */
ORLO_API HAL_Result ORLO_CALL HAL_SemaphoreCreate(HAL_Semaphore *semaphore);
ORLO_API HAL_Result ORLO_CALL HAL_SemaphoreWait(HAL_Semaphore semaphore);
/* Always 0; a signal beyond the maximum is dropped. */
ORLO_API HAL_Result ORLO_CALL HAL_SemaphoreSignal(HAL_Semaphore semaphore);
/* Closes, frees and nulls *semaphore; always 0. */
ORLO_API HAL_Result ORLO_CALL HAL_SemaphoreDestroy(HAL_Semaphore *semaphore);

/* Conditions: auto-reset events, initially not signalled. */
ORLO_API HAL_Result ORLO_CALL HAL_ConditionCreate(HAL_Condition *condition);
ORLO_API HAL_Result ORLO_CALL HAL_ConditionWait(HAL_Condition condition);
/* Waits timeoutMicroseconds / 1000 milliseconds; ignored is not used. */
ORLO_API HAL_Result ORLO_CALL HAL_ConditionTimedWait(HAL_Condition condition, uint32_t ignored,
                                                     uint64_t timeoutMicroseconds);
ORLO_API HAL_Result ORLO_CALL HAL_ConditionReset(HAL_Condition condition);
ORLO_API HAL_Result ORLO_CALL HAL_ConditionSignal(HAL_Condition condition);
ORLO_API HAL_Result ORLO_CALL HAL_ConditionDestroy(HAL_Condition *condition);

/* Threads. */
ORLO_API HAL_Result ORLO_CALL HAL_ThreadCreate(HAL_ThreadFunc function, void *argument, HAL_ThreadInfo **info);
ORLO_API HAL_Result ORLO_CALL HAL_ThreadTerminate(HAL_ThreadInfo *info);
ORLO_API HAL_Result ORLO_CALL HAL_ThreadCleanup(HAL_ThreadInfo *info, uint32_t timeoutMilliseconds);

#ifdef __cplusplus
}

#if defined(_WIN32)
#define ORLO_CLASS_API
#else
#define ORLO_CLASS_API __attribute__((visibility("default")))
#endif

namespace Orlo {

/* A class with no data; its copy assignment copies nothing. */
class ORLO_CLASS_API OrloObject {
 public:
  OrloObject &operator=(const OrloObject &other);
};

/* A counting semaphore of count 1 (maximum 100) used as a lock that any thread
 * may release. Failures are written to the debugger output, never reported. */
class ORLO_CLASS_API OrloSemaphore {
 public:
  OrloSemaphore();
  ~OrloSemaphore();
  void Wait();
  void Signal();
  /* Shares the other object's OS semaphore; only one of the two may destroy it. */
  OrloSemaphore &operator=(const OrloSemaphore &other);

  HAL_Semaphore semaphore;
};

}  // namespace Orlo
#endif /* __cplusplus */

#endif /* ORLO_HAL_H */
