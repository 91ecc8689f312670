#ifndef MMIRUNNER_WORKER_VERDICT_H
#define MMIRUNNER_WORKER_VERDICT_H

// The part every test with a worker shares: the worker runs while the handler waits for the
// verdict, and is joined before the verdict is stored.

#include <atomic>

// Sets run, starts worker, sleeps head_start_us so that the worker draws first, waits for the
// verdict ("成功" / "失败"), clears run, joins, clears the pass-blocked flag (the worker may have
// set it again after the wait ended) and stores the verdict for case_id. Returns the verdict.
int worker_test_run(std::atomic<int>& run, void* (*worker)(void*), int head_start_us, int case_id);

// A worker's measured verdict, pushed only once its handler waits for keys: the verdict wait
// flushes the queue when it begins, so a verdict found sooner (a device that fails at once)
// would be lost and the test would wait for the operator.
void worker_push_result(int verdict, const std::atomic<int>& run);

#endif
