// trigger_abort.cpp: Orlo_Trigger, Orlo_Abort and StopWorker. (Placeholder
// until the job queue is built.)
#include "acquisition/job_queue.h"

namespace orlo {

void StopAllWorkers() {}

}  // namespace orlo
