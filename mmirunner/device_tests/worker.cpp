/*
 * Lets a worker thread measure while the calling thread waits for the verdict; the shared run flag
 * is set before the worker starts and cleared before the join, so a worker that polls it can end.
 */
#include "device_tests/worker.h"

#include "core/factory_log.h"
#include "core/result_store.h"
#include "screen/ui.h"

#include <errno.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

int worker_test_run(std::atomic<int>& run, void* (*worker)(void*), int head_start_us, int case_id,
                    const char* pass, const char* fail)
{
    ui_flush_keys();
    run = 1;
    pthread_t thread;
    int rc = pthread_create(&thread, NULL, worker, NULL);
    if (rc != 0) {
        errno = rc;
        LOGE("mmitest cannot start the worker of case %d[%d][%s][%d]\n", case_id);
        run = 0;
        // Queued for the wait below, so a test without a worker still goes through the common path
        // to storage.
        ui_push_result(RESULT_FAIL);
    }
    if (head_start_us > 0)
        usleep((useconds_t)head_start_us);
    int verdict = ui_wait_button(pass, NULL, fail);
    run = 0;
    if (rc == 0)
        pthread_join(thread, NULL);
    ui_pass_blocked = 0;
    save_result(case_id, verdict & 0xff);
    return verdict;
}

void worker_push_result(int verdict, const std::atomic<int>& run)
{
    if (run == 1)
        ui_push_result(verdict);
}

int read_input_event(int fd, int timeout_ms, struct input_event* ev)
{
    struct pollfd p = {fd, POLLIN, 0};
    // poll also returns a positive count for an error or hang-up alone; without readable data the
    // read is skipped.
    if (poll(&p, 1, timeout_ms) <= 0 || !(p.revents & POLLIN))
        return 0;
    return read(fd, ev, sizeof *ev) == (ssize_t)sizeof *ev;
}
