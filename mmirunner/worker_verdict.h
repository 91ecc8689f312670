#ifndef MMIRUNNER_WORKER_VERDICT_H
#define MMIRUNNER_WORKER_VERDICT_H

// A worker's measured verdict, pushed only once its handler waits for keys: the verdict wait
// flushes the queue when it begins, so a verdict found sooner (a device that fails at once)
// would be lost and the test would wait for the operator.

#include <atomic>

void worker_push_result(int verdict, const std::atomic<int>& run);

#endif
