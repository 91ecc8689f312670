#include "worker_verdict.h"

#include "ui.h"

#include <unistd.h>

#define WORKER_WAIT_US 1000

void worker_push_result(int verdict, const std::atomic<int>& run)
{
    // Once the run flag is cleared the wait is over and the key only waits for the next flush.
    while (run == 1 && ui_key_waiters() == 0)
        usleep(WORKER_WAIT_US);
    ui_push_result(verdict);
}
