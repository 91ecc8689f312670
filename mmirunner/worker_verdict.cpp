#include "worker_verdict.h"

#include "factory_log.h"
#include "result_store.h"
#include "ui.h"

#include <pthread.h>
#include <unistd.h>

#define WORKER_WAIT_US 1000

int worker_test_run(std::atomic<int>& run, void* (*worker)(void*), int head_start_us, int case_id)
{
    run = 1;
    pthread_t thread;
    int started = pthread_create(&thread, NULL, worker, NULL) == 0;
    if (!started)
        LOGE("mmitest cannot start the worker of case %d[%d][%s][%d]\n", case_id);
    usleep((useconds_t)head_start_us);
    int verdict = ui_handle_button("成功", NULL, "失败");
    run = 0;
    if (started)
        pthread_join(thread, NULL);
    ui_pass_blocked = 0;
    save_result(case_id, verdict & 0xff);
    return verdict;
}

void worker_push_result(int verdict, const std::atomic<int>& run)
{
    // Once the run flag is cleared the wait is over and the key only waits for the next flush.
    while (run == 1 && ui_key_waiters() == 0)
        usleep(WORKER_WAIT_US);
    ui_push_result(verdict);
}
