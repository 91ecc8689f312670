/*
 * Runs the "gps" HAL engine and judges it from the satellite lists it reports. gpsOpen loads the
 * module, registers the callbacks and starts the engine; gps_sv_status_cb then copies each report
 * into static state, from which the worker thread or the pre-test takes its verdict. The
 * interactive test opens the engine, runs the worker while the operator's buttons are handled,
 * joins it and closes. Where both mutexes are held, s_gps_mutex is taken before s_sv_mutex. The
 * interface outlives gpsClose; only gps_release makes the next open load the module again.
 */
#include "device_tests/gps.h"

#include "platform/devroot.h"
#include "core/factory_log.h"
#include "screen/graphics.h"
#include "core/result_store.h"
#include "screen/ui.h"

#include <hardware/hardware.h>
#include <hardware_legacy/power.h>

#include <dirent.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#define CASE_GPS 23
#define GPS_WAKE_LOCK "gps_native_test"
#define GPS_LOG_DIR "/data/gps/log"

static const GpsInterface* sGpsIntrfc;
static gps_device_t* s_gps_device;
static std::atomic<int> sGpsEnabled;
// gpsOpen and gpsClose come from the background thread and the menu thread.
static std::mutex s_gps_mutex;

// Satellite state, written by the engine's thread and read by the worker and the pre-test.
static std::mutex s_sv_mutex;
static int sSvNum;
static int sSvPrevNum;
// Set to the same count as sSvNum by each report, but not zeroed when the worker starts; only
// opening, closing and releasing reset it.
static int sPretestNum;
static int sSvSnr[GPS_MAX_SVS];

// Set once gpsOpen has returned, so loading the module does not use up the test's time.
static time_t gOpenTime;
// For display only; the time limit is measured against gOpenTime.
static int sCountdown;
static std::atomic<int> s_run;

// The verdict needs no positions, status or NMEA text. The empty functions fill their slots in
// sGpsCallbacks, so the engine has a valid pointer to call.
static void gps_location_cb(GpsLocation*)
{
}

static void gps_status_cb(GpsStatus*)
{
}

static void gps_nmea_cb(GpsUtcTime, const char*, int)
{
}

static void gps_set_capabilities_cb(uint32_t)
{
}

// A partial wake lock keeps the CPU running even if the screen goes off. The release below must
// use the same name.
static void gps_acquire_wakelock_cb(void)
{
    acquire_wake_lock(PARTIAL_WAKE_LOCK, GPS_WAKE_LOCK);
}

static void gps_release_wakelock_cb(void)
{
    release_wake_lock(GPS_WAKE_LOCK);
}

static void gps_request_utc_time_cb(void)
{
}

// The initialisers are positional and must follow the member order of GpsCallbacks. The table is
// static, so it outlives the init call that hands it to the engine.
static GpsCallbacks sGpsCallbacks = {
    sizeof(GpsCallbacks),    gps_location_cb,         gps_status_cb,
    gps_sv_status_cb,        gps_nmea_cb,             gps_set_capabilities_cb,
    gps_acquire_wakelock_cb, gps_release_wakelock_cb, gps_create_thread_cb,
    gps_request_utc_time_cb,
};

void gps_sv_status_cb(GpsSvStatus* status)
{
    if (!status)
        return;
    int count = status->num_svs;
    // The count is forced into 0..GPS_MAX_SVS before it is stored, so loops up to sSvNum stay
    // inside sSvSnr.
    if (count < 0)
        count = 0;
    if (count > GPS_MAX_SVS)
        count = GPS_MAX_SVS;  // the list holds no more, whatever the engine says
    std::lock_guard<std::mutex> lock(s_sv_mutex);
    // Saved before the new count replaces it: gps_show_result uses it to clear the rows of the
    // longer, older list.
    sSvPrevNum = sSvNum;
    sSvNum = sPretestNum = count;
    // The cast drops the fraction: an SNR of 34.9 is stored as 34 and does not exceed
    // GPS_PASS_SNR.
    for (int i = 0; i < count; ++i)
        sSvSnr[i] = (int)status->sv_list[i].snr;
}

// Each created thread owns its routine and argument.
struct gps_thread_start {
    void (*start)(void*);
    void* arg;
};

// Adapts the engine's void routine to the signature pthread_create wants. The start record is
// copied and freed first, so it is not held for as long as the routine runs.
static void* gps_thread_body(void* p)
{
    gps_thread_start t = *static_cast<gps_thread_start*>(p);
    delete static_cast<gps_thread_start*>(p);
    if (t.start)
        t.start(t.arg);
    return NULL;
}

pthread_t gps_create_thread_cb(const char* name, void (*start)(void*), void* arg)
{
    gps_thread_start* t = new gps_thread_start{start, arg};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // Detached, so the thread's resources are freed when it ends, without a join.
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread = 0;
    int rc = pthread_create(&thread, &attr, gps_thread_body, t);
    pthread_attr_destroy(&attr);
    // The new thread never ran, so the start record still belongs to this function.
    if (rc != 0) {
        delete t;
        // pthread_create returns its error code instead of setting errno.
        errno = rc;
        LOGE("create thread %s failed[%d][%s][%d]\n", name ? name : "");
        return 0;
    }
    if (name) {
        char short_name[16];  // the kernel's limit, with the NUL
        // Cuts the name to 15 characters; pthread_setname_np rejects longer ones and would leave
        // the thread unnamed.
        snprintf(short_name, sizeof short_name, "%s", name);
        pthread_setname_np(thread, short_name);
    }
    return thread;
}

// The engine's output of an earlier run.
static void remove_gps_logs(void)
{
    dev_remove("data/gps_outdirfile.txt");
    DIR* dir = dev_opendir(GPS_LOG_DIR);
    if (!dir)
        return;
    char path[DEVROOT_PATH_MAX];
    for (struct dirent* e; (e = readdir(dir));) {
        if (e->d_name[0] == '.')
            continue;  // as the shell's "*" leaves them
        // A path that does not fit is skipped, since a cut-off path could name a different file.
        if (snprintf(path, sizeof path, "%s/%s", GPS_LOG_DIR, e->d_name) < (int)sizeof path)
            dev_remove(path);
    }
    closedir(dir);
}

// Called with s_gps_mutex held and no interface set. A device that is already open is reused, so a
// retry after a failed init does not open the module twice. Returns 0 only once init has accepted
// the callbacks.
static int load_interface(void)
{
    const hw_module_t* module = NULL;
    hw_device_t* device = NULL;
    if (!s_gps_device && hw_get_module(GPS_HARDWARE_MODULE_ID, &module) == 0) {
        LOGD("mmitest call hw_get_module() success\n");
        if (module->methods->open(module, GPS_HARDWARE_MODULE_ID, &device) == 0 && device) {
            LOGD("mmitest call open() GPS MODULE success\n");
            s_gps_device = reinterpret_cast<gps_device_t*>(device);
        }
    }
    if (s_gps_device)
        sGpsIntrfc = s_gps_device->get_gps_interface(s_gps_device);
    if (!sGpsIntrfc) {
        LOGD("mmitest call get_gps_interface() failed\n");
        return -1;
    }
    LOGD("mmitest call get_gps_interface() success\n");
    if (sGpsIntrfc->init(&sGpsCallbacks) != 0) {
        LOGD("mmitest sGpsIntrfc->init(&sGpsCallbacks) failed\n");
        sGpsIntrfc = NULL;  // the next open tries again
        return -1;
    }
    sleep(1);
    return 0;
}

int gpsOpen(void)
{
    std::lock_guard<std::mutex> lock(s_gps_mutex);
    {
        std::lock_guard<std::mutex> sv(s_sv_mutex);
        // Cleared even when GPS is already enabled, so the pre-test counts only reports that
        // arrive after the latest open.
        sPretestNum = 0;
    }
    if (sGpsEnabled == 1) {
        LOGD("Gps is already enabled\n");
        return 0;
    }
    remove_gps_logs();
    if (!sGpsIntrfc && load_interface() != 0)
        return -1;
    int ret = sGpsIntrfc->start();
    if (ret != 0)
        LOGD("mmitest sGpsIntrfc->start() failed,ret = %d\n", ret);
    else
        LOGD("mmitest sGpsIntrfc->start() success\n");
    sGpsEnabled = 1;
    LOGD("mmitest gOpenTime=%ld\n", (long)gOpenTime);
    // Not held across start(), so a satellite report arriving meanwhile does not have to wait for
    // it.
    std::lock_guard<std::mutex> sv(s_sv_mutex);
    sSvNum = 0;
    return 0;
}

// Keeps the device and interface, so a later gpsOpen can go straight to start(). With no interface
// loaded there is nothing to stop, and the state is still reset.
int gpsClose(void)
{
    std::lock_guard<std::mutex> lock(s_gps_mutex);
    int ret = sGpsIntrfc ? sGpsIntrfc->stop() : 0;
    LOGD("sGpsIntrfc->stop() ret=%d\n", ret);
    {
        // What a closed engine saw must not pass a later run that never opened it.
        std::lock_guard<std::mutex> sv(s_sv_mutex);
        sSvNum = sPretestNum = 0;
    }
    sGpsEnabled = 0;
    return 0;
}

void gps_release(void)
{
    std::lock_guard<std::mutex> lock(s_gps_mutex);
    // The interface comes from the device, so it is stopped and cleaned up before the device is
    // closed.
    if (sGpsIntrfc) {
        sGpsIntrfc->stop();
        sGpsIntrfc->cleanup();
    }
    sGpsIntrfc = NULL;
    if (s_gps_device && s_gps_device->common.close)
        s_gps_device->common.close(&s_gps_device->common);
    s_gps_device = NULL;
    sGpsEnabled = 0;
    std::lock_guard<std::mutex> sv(s_sv_mutex);
    sSvNum = sSvPrevNum = sPretestNum = 0;
}

// Mode 1 shows a pass, 0 a failure, and other values the countdown. The satellite state is copied
// under the lock and drawn afterwards, so slow drawing does not hold up the engine's thread.
void gps_show_result(int mode)
{
    int num, prev, snr[GPS_MAX_SVS];
    {
        std::lock_guard<std::mutex> lock(s_sv_mutex);
        num = sSvNum;
        prev = sSvPrevNum;
        memcpy(snr, sSvSnr, sizeof snr);
    }
    char text[64];
    if (mode == 1)
        snprintf(text, sizeof text, "%s", "测试成功!");
    else if (mode == 0)
        snprintf(text, sizeof text, "%s", "测试失败!");
    else
        snprintf(text, sizeof text, "%s, %ds", "扫描中...", sCountdown);
    ui_clear_rows(4, 2);
    ui_set_color(UI_COLOR_TEXT);
    int row = ui_show_string(4, 0, text);
    // Clears the count line and the SNR lines of the previous report: 6 rows when that report had
    // 5 satellites.
    ui_clear_rows(row, prev + 1);
    char line[32];
    snprintf(line, sizeof line, "GPS NUM: %d", num);
    row = ui_show_string(row, 0, line);
    screen_flip();
    for (int i = 0; i < num; ++i) {
        snprintf(line, sizeof line, "GPS SNR: %d", snr[i]);
        row = ui_show_string(row, 0, line);
    }
    screen_flip();
}

// Both limits are exclusive: at least 4 satellites, one of them at 35 or more. SNRs of 20, 30, 35
// and 10 pass; three satellites fail however strong they are.
static bool satellites_caught(void)
{
    std::lock_guard<std::mutex> lock(s_sv_mutex);
    if (sSvNum <= GPS_PASS_SATELLITES)
        return false;
    for (int i = 0; i < sSvNum; ++i)
        if (sSvSnr[i] > GPS_PASS_SNR)
            return true;
    return false;
}

// Checks about once a second until a pass, the time limit or a cleared s_run. The count is zeroed
// first, so satellites reported before the worker started are not judged.
void* processThread_show(void*)
{
    {
        std::lock_guard<std::mutex> lock(s_sv_mutex);
        sSvNum = 0;
    }
    sCountdown = GPS_TEST_SECONDS;
    while (s_run == 1) {
        time_t now = time(NULL);
        LOGD("now_time = %ld, open_time=%ld\n", (long)now, (long)gOpenTime);
        if (satellites_caught()) {
            gps_show_result(1);
            LOGD("mmitest GPS Test PASS Catch the Star\n");
            ui_push_result(RESULT_PASS);
            sleep(3);
            break;
        }
        // Tested after the pass check, so satellites caught in the last round still count. Times
        // are whole seconds: 30 elapsed goes on, 31 fails.
        if (now - gOpenTime > GPS_TEST_SECONDS) {
            gps_show_result(0);
            LOGD("mmitest GPS Test FAILED\n");
            ui_push_result(RESULT_FAIL);
            sleep(1);
            break;
        }
        gps_show_result(2);
        LOGD("mmitest GPS Testing ......\n");
        sleep(1);
        --sCountdown;
    }
    return NULL;
}

int test_gps_start(void)
{
    ui_clear_screen();
    ui_show_title("- GPS定位");
    ui_set_color(UI_COLOR_TEXT);
    ui_show_string(2, 0, "请等待...");
    screen_flip();
    int ret = gpsOpen();
    if (ret == -1) {
        LOGD("gps open failed ret = %d\n", ret);
        return -1;
    }
    // The open time and s_run must be set before the thread exists, because the worker reads both
    // in its first round.
    gOpenTime = time(NULL);
    s_run = 1;
    pthread_t worker;
    int rc = pthread_create(&worker, NULL, processThread_show, NULL);
    usleep(10 * 1000);
    int verdict = ui_handle_button("成功", NULL, "失败");
    // Ends the worker's loop; the join then makes sure it no longer draws or reads satellite state
    // when the engine is closed. If the thread could not be created there is nothing to join.
    s_run = 0;
    if (rc == 0)
        pthread_join(worker, NULL);
    gpsClose();
    save_result(CASE_GPS, verdict & 0xff);
    return verdict;
}

// Takes one look at the latest count without waiting. One satellite is enough and its SNR is not
// considered, unlike in the interactive test.
int test_gps_pretest(void)
{
    int count;
    {
        std::lock_guard<std::mutex> lock(s_sv_mutex);
        count = sPretestNum;
    }
    int verdict = count > 0 ? RESULT_PASS : RESULT_FAIL;
    save_result(CASE_GPS, verdict);
    return verdict;
}
