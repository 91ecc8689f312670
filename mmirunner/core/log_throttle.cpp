/*
 * Spaces log lines by the monotonic clock, so setting the date has no effect.
 */
#include "core/log_throttle.h"

int log_throttle_due(log_throttle* t)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    bool first = t->last.tv_sec == 0 && t->last.tv_nsec == 0;
    // From 5.9 s to 6.1 s: 1000 - 800 = 200 ms.
    long long elapsedMs = (long long)(now.tv_sec - t->last.tv_sec) * 1000 +
                          (now.tv_nsec - t->last.tv_nsec) / 1000000;
    if (!first && elapsedMs < 1000)
        return 0;
    t->last = now;
    return 1;
}
