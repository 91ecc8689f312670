/*
 * Polls the flag in 20 ms steps: a 3 second limit allows 150 sleeps before it gives up.
 */
#include "device_tests/scan_wait.h"

#include <time.h>

bool scan_wait_idle(const std::atomic<int>* busy, int seconds)
{
    struct timespec step = {0, 20 * 1000 * 1000};
    for (long waited_ms = 0; busy->load(); waited_ms += 20) {
        if (waited_ms >= seconds * 1000L)
            return false;
        nanosleep(&step, NULL);
    }
    return true;
}
