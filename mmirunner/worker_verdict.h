#ifndef MMIRUNNER_WORKER_VERDICT_H
#define MMIRUNNER_WORKER_VERDICT_H

// How a test's worker ends its handler's verdict wait.

#include <atomic>

// Pushes the verdict (ui_push_result) once the handler waits for keys: the wait flushes the
// queue as it begins, so a verdict pushed earlier would be lost. Gives up when *run is no
// longer 1, since the wait has ended then.
void worker_push_result(int verdict, const std::atomic<int>* run);

#endif
