/*
 * Keeps joinable threads in g_threads, of which the first g_thread_count are started and not yet
 * joined. background_start joins the old ones before it fills the array from slot 0, so its two
 * starts at most fit without a bounds check. No lock guards the array and count, so starting,
 * finishing and asking for pending threads belong on one thread.
 */
#include "core/background.h"

#include "core/factory_log.h"
#include "core/result_store.h"
#include "device_tests/handlers.h"

#include <errno.h>
#include <pthread.h>
#include <stdint.h>

#define CASE_BT 21
#define CASE_WIFI 22
#define CASE_GPS 23
#define BACKGROUND_MAX_THREADS 2

static pthread_t g_threads[BACKGROUND_MAX_THREADS];
static int g_thread_count;

void* eng_bt_wifi_start(void*)
{
    LOGD("==== eng_bt_wifi_start ====\n");
    if (case_enabled(CASE_WIFI))
        eng_wifi_scan_start();  // returns at once; the scan goes on in the background
    if (case_enabled(CASE_BT))
        eng_bt_scan_start();
    LOGD("==== eng_bt_wifi_end ====\n");
    return NULL;
}

void* test_gps_open(void*)
{
    int rc = 0;
    if (case_enabled(CASE_GPS)) {
        rc = gpsOpen();
        if (rc < 0)
            LOGE("gps open error = %d[%d][%s][%d]\n", rc);
    }
    return (void*)(intptr_t)rc;
}

static void start(void* (*body)(void*), const char* name)
{
    int rc = pthread_create(&g_threads[g_thread_count], NULL, body, NULL);
    if (rc != 0) {
        // pthread_create returns its error instead of setting errno, which LOGE reads.
        errno = rc;
        LOGE("mmitest %s thread start failed.[%d][%s][%d]\n", name);
        return;
    }
    // Counted only on success, so background_finish never joins a slot that holds no thread.
    ++g_thread_count;
}

void background_finish(void)
{
    for (int i = 0; i < g_thread_count; ++i)
        pthread_join(g_threads[i], NULL);
    g_thread_count = 0;
}

void background_start(int board)
{
    // A run stopped early leaves its threads running; they end before new ones begin.
    background_finish();
    if (board)
        start(test_gps_open, "test_gps_open");
    start(eng_bt_wifi_start, "eng_bt_wifi_start");
}

int background_pending(void)
{
    return g_thread_count;
}
