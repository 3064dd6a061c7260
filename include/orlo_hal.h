/** @file orlo_hal.h
 * @brief The exported portability layer of the Orlo module: counting
 * semaphores, auto-reset conditions and threads behind opaque references, and
 * (for C++) the classes Orlo::OrloObject and Orlo::OrloSemaphore.
 *
 * Every HAL_ function returns a ::HAL_Result of the layer's own (not an
 * ::Orlo_Result): HAL_OK (0) is success; HAL_ERR_THREAD_CREATE (22) and
 * HAL_ERR_THREAD_TERMINATE (23) are thread creation and termination failures,
 * HAL_ERR_CREATE (32) a semaphore or condition creation failure (and a failed
 * semaphore wait), HAL_ERR_CONDITION (33) a failed condition operation,
 * HAL_ERR_CLEANUP_TIMEOUT (39) a thread clean-up time-out. Diagnostics go to
 * the operating system's debugger output only (standard error on Linux).
 *
 * The host owns every semaphore, condition and thread record it is given and
 * hands it back through the matching destroy or clean-up call. All functions
 * may be called from any thread; the operating system's objects do the
 * synchronisation. Include this header instead of orlo.h to have both.
 */
#ifndef ORLO_HAL_H
#define ORLO_HAL_H

#include "orlo.h"

#ifdef __cplusplus
extern "C" {
#endif

/** Result of every HAL_ function: one of the HAL_OK and HAL_ERR_ values. */
typedef uint32_t HAL_Result;

/** Success. */
#define HAL_OK 0u
/** HAL_ThreadCreate(): a record cannot be allocated or the system refused the thread. */
#define HAL_ERR_THREAD_CREATE 22u
/** HAL_ThreadTerminate(): the system refused to end the thread. */
#define HAL_ERR_THREAD_TERMINATE 23u
/** A semaphore or condition cannot be created; also a failed HAL_SemaphoreWait(). */
#define HAL_ERR_CREATE 32u
/** A condition operation failed: a wait ended without the signal (a timed
 * wait's time-out included), or a signal or the close was refused. */
#define HAL_ERR_CONDITION 33u
/** HAL_ThreadCleanup(): the thread did not end within the time-out. */
#define HAL_ERR_CLEANUP_TIMEOUT 39u

/** Time-out value meaning "no limit" for HAL_ThreadCleanup(). */
#define HAL_INFINITE 0xFFFFFFFFu

/** A counting semaphore (initial count 1, maximum 100): an opaque reference
 * to a cell holding one system semaphore, owned by the host. */
typedef struct HAL_SemaphoreCell *HAL_Semaphore;
/** An auto-reset condition (an event: a signal releases one waiter, or the
 * next wait when none waits; initially not signalled), owned by the host. */
typedef struct HAL_ConditionCell *HAL_Condition;

/** The function a HAL thread runs, with the argument given to
 * HAL_ThreadCreate(); declared with ORLO_CALL. */
typedef void(ORLO_CALL *HAL_ThreadFunc)(void *argument);

/** A thread created by HAL_ThreadCreate(); allocated by the layer and owned by
 * the host until HAL_ThreadCleanup() releases it (it outlives the thread).
 * running is written by the thread itself, without a lock. */
typedef struct HAL_ThreadInfo {
  uint32_t threadId;   /**< the system's thread identifier */
  void *threadHandle;  /**< system thread handle; null until creation succeeds */
  int32_t handleOwned; /**< 1 while threadHandle is open and the layer's to close */
  int32_t running;     /**< 1 from creation until the function returns or the thread is terminated */
} HAL_ThreadInfo;

/** The start record handed to a new thread; the thread's own, released when
 * it ends. Hosts never see one; its layout is fixed all the same. */
typedef struct HAL_ThreadParam {
  void *argument;          /**< the host's argument */
  HAL_ThreadFunc function; /**< the function to run; null ends the thread at once */
  HAL_ThreadInfo *info;    /**< the thread's record */
} HAL_ThreadParam;

#if defined(_WIN32) && !defined(_WIN64)
ORLO_STATIC_ASSERT(sizeof(HAL_ThreadInfo) == 16, "HAL_ThreadInfo is 16 bytes on win32");
ORLO_STATIC_ASSERT(sizeof(HAL_ThreadParam) == 12, "HAL_ThreadParam is 12 bytes on win32");
#endif

/** Creates a semaphore with count 1 (maximum 100) and writes its reference
 * to *semaphore. Used with HAL_SemaphoreWait() then HAL_SemaphoreSignal() it
 * is a lock that any thread may release.
 * @return HAL_OK; HAL_ERR_CREATE the cell or the system semaphore cannot be
 *   created (nothing written). */
ORLO_API HAL_Result ORLO_CALL HAL_SemaphoreCreate(HAL_Semaphore *semaphore);
/** Waits without time limit until the count can be decremented.
 * @return HAL_OK; HAL_ERR_CREATE the wait failed. */
ORLO_API HAL_Result ORLO_CALL HAL_SemaphoreWait(HAL_Semaphore semaphore);
/** Increments the count, releasing one waiter. Always HAL_OK; a signal
 * beyond the maximum of 100 is dropped. */
ORLO_API HAL_Result ORLO_CALL HAL_SemaphoreSignal(HAL_Semaphore semaphore);
/** Closes and frees the semaphore and sets *semaphore to null; always HAL_OK.
 * No thread may wait on it then. */
ORLO_API HAL_Result ORLO_CALL HAL_SemaphoreDestroy(HAL_Semaphore *semaphore);

/** Creates an auto-reset condition, not signalled, and writes its reference
 * to *condition.
 * @return HAL_OK; HAL_ERR_CREATE it cannot be created (nothing written). */
ORLO_API HAL_Result ORLO_CALL HAL_ConditionCreate(HAL_Condition *condition);
/** Waits without time limit for a signal, which the wait consumes.
 * @return HAL_OK signalled; HAL_ERR_CONDITION the wait failed. */
ORLO_API HAL_Result ORLO_CALL HAL_ConditionWait(HAL_Condition condition);
/** Waits for a signal at most timeoutMicroseconds / 1000 milliseconds (the
 * remainder dropped: below 1000 it only tests); a quotient of 0xFFFFFFFF
 * waits without limit, and longer ones wait their whole length (no value
 * wraps into a shorter wait); ignored is not used.
 * @return HAL_OK signalled in time; HAL_ERR_CONDITION time-out or failure. */
ORLO_API HAL_Result ORLO_CALL HAL_ConditionTimedWait(HAL_Condition condition, uint32_t ignored,
                                                     uint64_t timeoutMicroseconds);
/** Drops a pending signal; always HAL_OK. */
ORLO_API HAL_Result ORLO_CALL HAL_ConditionReset(HAL_Condition condition);
/** Signals the condition: one waiter is released, or the next wait returns
 * at once (signals do not add up).
 * @return HAL_OK; HAL_ERR_CONDITION the system refused. */
ORLO_API HAL_Result ORLO_CALL HAL_ConditionSignal(HAL_Condition condition);
/** Closes and frees the condition and sets *condition to null.
 * @return HAL_OK; HAL_ERR_CONDITION the close failed (the condition and the
 *   reference stay as they were). */
ORLO_API HAL_Result ORLO_CALL HAL_ConditionDestroy(HAL_Condition *condition);

/** Starts a thread that runs function(argument) and writes its record to
 * *info; the host releases the record with HAL_ThreadCleanup().
 * @return HAL_OK; HAL_ERR_THREAD_CREATE a record cannot be allocated (nothing
 *   written) or the system refused the thread (null written). */
ORLO_API HAL_Result ORLO_CALL HAL_ThreadCreate(HAL_ThreadFunc function, void *argument, HAL_ThreadInfo **info);
/** Forcibly ends a running thread (wherever it is: locks it holds stay held)
 * and closes its handle; the record stays for HAL_ThreadCleanup(). Not at the
 * same time as HAL_ThreadCleanup() on the same record.
 * @return HAL_OK; HAL_ERR_THREAD_TERMINATE the system refused. */
ORLO_API HAL_Result ORLO_CALL HAL_ThreadTerminate(HAL_ThreadInfo *info);
/** Waits up to timeoutMilliseconds (HAL_INFINITE: no limit) for a running
 * thread to end, then closes its handle and releases the record. A null
 * record returns HAL_OK at once.
 * @return HAL_OK (the record is gone; also when the wait itself failed,
 *   which leaves the record); HAL_ERR_CLEANUP_TIMEOUT the thread still runs
 *   (the record stays usable: call again). */
ORLO_API HAL_Result ORLO_CALL HAL_ThreadCleanup(HAL_ThreadInfo *info, uint32_t timeoutMilliseconds);

#ifdef __cplusplus
}

/** Export of the classes: by name from the .def file on Windows (under the
 * names of both Microsoft's compiler and GCC), visible on Linux. */
#if defined(_WIN32)
#define ORLO_CLASS_API
#else
#define ORLO_CLASS_API __attribute__((visibility("default")))
#endif

/** The module's exported C++ classes. */
namespace Orlo {

/** A class with no data. */
class ORLO_CLASS_API OrloObject {
 public:
  /** Copies nothing and returns this object. */
  OrloObject &operator=(const OrloObject &other);
};

/** A counting semaphore of count 1 (maximum 100) used as a lock that any
 * thread may release (Wait() then Signal()). Failures are written to the
 * debugger output, never reported; an object whose semaphore could not be
 * created holds null and its members do nothing. */
class ORLO_CLASS_API OrloSemaphore {
 public:
  /** Creates the semaphore (HAL_SemaphoreCreate()). */
  OrloSemaphore();
  /** Destroys the semaphore (HAL_SemaphoreDestroy()). */
  ~OrloSemaphore();
  /** Waits without time limit for the count (HAL_SemaphoreWait()). */
  void Wait();
  /** Gives the count back (HAL_SemaphoreSignal()); any thread may. */
  void Signal();
  /** Shares the other object's system semaphore; only one of the two may
   * destroy it (set the other's semaphore to null or to one of its own). */
  OrloSemaphore &operator=(const OrloSemaphore &other);

  HAL_Semaphore semaphore; /**< the semaphore; null when its creation failed */
};

}  // namespace Orlo
#endif /* __cplusplus */

#endif /* ORLO_HAL_H */
