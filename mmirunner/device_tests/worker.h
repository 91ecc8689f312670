#ifndef MMIRUNNER_DEVICE_TESTS_WORKER_H
#define MMIRUNNER_DEVICE_TESTS_WORKER_H

// The one way to run a measured test: the worker measures (and may push its verdict) while the
// handler waits for the verdict keys; the worker is joined before the verdict is stored.

#include <linux/input.h>

#include <atomic>

// Empties the key queue, sets run and starts worker, gives it head_start_us to draw first, then
// waits for the verdict with the buttons pass and fail (NULL: none shown; the hardware keys still
// judge). A verdict the worker pushes before the wait begins is kept. Then clears run, joins the
// worker, clears the pass-blocked flag (the worker may have set it again after the wait ended)
// and stores the verdict for case_id. A worker that cannot be started fails the test. Returns
// the verdict.
int worker_test_run(std::atomic<int>& run, void* (*worker)(void*), int head_start_us, int case_id,
                    const char* pass, const char* fail);

// A worker's measured verdict: pushed only while its handler still runs it, so that a verdict
// found after the wait ended is not left for the next screen.
void worker_push_result(int verdict, const std::atomic<int>& run);

// Waits up to timeout_ms for fd (an input event device) and reads one event: 1 when a whole event
// was read into *ev, else 0. poll, unlike an fd_set, takes any descriptor number.
int read_input_event(int fd, int timeout_ms, struct input_event* ev);

#endif
