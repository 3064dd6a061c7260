// condition.cpp: the exported condition functions, auto-reset events.
#include "hal/hal_cells.h"

using namespace orlo;

namespace {

HAL_Result WaitResultCode(os::WaitResult result) {
  return result == os::WaitResult::Signalled ? HAL_OK : HAL_ERR_CONDITION;
}

}  // namespace

extern "C" {

ORLO_API HAL_Result ORLO_CALL HAL_ConditionCreate(HAL_Condition *condition) {
  if (condition == nullptr) return HAL_ERR_CREATE;
  HAL_ConditionCell *cell = hal::NewRecord<HAL_ConditionCell>();
  if (cell == nullptr) return HAL_ERR_CREATE;
  cell->event = os::EventCreate();
  if (cell->event == nullptr) {
    delete cell;
    return HAL_ERR_CREATE;
  }
  *condition = cell;
  return HAL_OK;
}

ORLO_API HAL_Result ORLO_CALL HAL_ConditionWait(HAL_Condition condition) {
  if (condition == nullptr) return HAL_ERR_CONDITION;
  return WaitResultCode(os::EventWait(condition->event, os::kInfinite));
}

ORLO_API HAL_Result ORLO_CALL HAL_ConditionTimedWait(HAL_Condition condition, uint32_t /*ignored*/,
                                                     uint64_t timeoutMicroseconds) {
  if (condition == nullptr) return HAL_ERR_CONDITION;
  uint64_t remaining = hal::ConditionTimeoutMs(timeoutMicroseconds);
  if (remaining == os::kInfinite) return WaitResultCode(os::EventWait(condition->event, os::kInfinite));
  // A slice that timed out has lasted at least its length, so counting the
  // slices down never ends the wait early.
  for (;;) {
    const uint32_t slice = hal::ConditionSliceMs(remaining);
    const os::WaitResult result = os::EventWait(condition->event, slice);
    remaining -= slice;
    if (result != os::WaitResult::TimedOut || remaining == 0) return WaitResultCode(result);
  }
}

ORLO_API HAL_Result ORLO_CALL HAL_ConditionReset(HAL_Condition condition) {
  if (condition != nullptr) os::EventReset(condition->event);
  return HAL_OK;
}

ORLO_API HAL_Result ORLO_CALL HAL_ConditionSignal(HAL_Condition condition) {
  if (condition == nullptr) return HAL_ERR_CONDITION;
  return os::EventSet(condition->event) ? HAL_OK : HAL_ERR_CONDITION;
}

// Destroying a null reference does nothing; a null address is refused. When
// the OS refuses the close, the cell and the caller's reference stay as they
// were, so the caller may try again.
ORLO_API HAL_Result ORLO_CALL HAL_ConditionDestroy(HAL_Condition *condition) {
  if (condition == nullptr) return HAL_ERR_CONDITION;
  if (*condition == nullptr) return HAL_OK;
  if (!os::EventDestroy((*condition)->event)) return HAL_ERR_CONDITION;
  delete *condition;
  *condition = nullptr;
  return HAL_OK;
}

}  // extern "C"
