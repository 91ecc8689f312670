#ifndef MMIRUNNER_CORE_LOG_THROTTLE_H
#define MMIRUNNER_CORE_LOG_THROTTLE_H

// Retry loops that run every few milliseconds log at most once a second, so that a device that
// never comes up does not flood the log.

#include <time.h>

typedef struct log_throttle {
    struct timespec last;  // zero: nothing logged yet
} log_throttle;

// 1 when a line may be logged now (and records the time), else 0.
int log_throttle_due(log_throttle* t);

#endif
