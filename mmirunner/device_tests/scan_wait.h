#ifndef MMIRUNNER_DEVICE_TESTS_SCAN_WAIT_H
#define MMIRUNNER_DEVICE_TESTS_SCAN_WAIT_H

// The background radio work of an automatic run may still be going on when its case is judged.

#include <atomic>

// Waits until busy reads 0, at most `seconds`; whether it did.
bool scan_wait_idle(const std::atomic<int>* busy, int seconds);

#endif
