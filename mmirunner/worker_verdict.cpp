#include "worker_verdict.h"

#include "ui.h"

#include <unistd.h>

void worker_push_result(int verdict, const std::atomic<int>* run)
{
    while (*run == 1 && ui_key_waiters() == 0)
        usleep(5 * 1000);
    ui_push_result(verdict);
}
