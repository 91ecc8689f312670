/*
 * Loads the Wi-Fi driver, starts the supplicant and has it scan for access points, which decide
 * the verdict. A scan thread sends the commands and publishes the list, while an event thread
 * reads supplicant events and wakes the scan thread through a counted condition. Opening and the
 * end of a scan each post the same semaphore, and the interactive test consumes those two signals
 * in that order. Closing cancels and joins the scan thread before it stops the supplicant, and the
 * next opening starts from cleared state.
 */
#include "device_tests/wifi.h"

#include "core/factory_log.h"
#include "screen/graphics.h"
#include "core/result_store.h"
#include "device_tests/scan_wait.h"
#include "screen/ui.h"

#include <hardware_legacy/wifi.h>

#include <pthread.h>
#include <semaphore.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#define CASE_WIFI 22
#define WIFI_CONNECT_ATTEMPTS 5
#define WIFI_COMMAND_ATTEMPTS 3
#define WIFI_SCAN_ATTEMPTS 3
#define WIFI_SCAN_WAIT_S 4
#define WIFI_RETRY_PAUSE_MS 1400
#define WIFI_REPLY_MAX 4096
#define WIFI_EVENT_MAX 128
// Bounds of the waits for the other threads: an open signals at once, a scan thread takes at
// most three scans of a few seconds each, an event thread ends with the supplicant.
#define WIFI_OPEN_WAIT_S 5
#define WIFI_SCAN_THREAD_WAIT_S 40
#define WIFI_EVENT_JOIN_S 3

// Set of WIFI_STATUS bits, 0 when closed. The scan thread and the callers both change it, so
// single bits are set and cleared with atomic operations.
static std::atomic<int> sStatus;
// Set to -1 by an opening until a scan publishes. A failed scan publishes its negative code here,
// so readers test for more than 0.
static std::atomic<int> sApCount;
static wifi_ap sApList[WIFI_MAX_APS];
static std::mutex s_list_mutex;  // sApList and sApCount as one

static std::atomic<int> sEventLoop;
static pthread_t s_event_thread;
// A pthread_t has no value that means "no thread", so this flag tells close whether there is one
// to join. The flag of the scan thread stays true after that thread has ended, until it is joined.
static bool s_event_thread_running;
static pthread_t s_scan_thread;
static bool s_scan_thread_running;

// Scan-complete events from the event thread to the scanner; close wakes the scanner too.
static pthread_mutex_t s_scan_mutex = PTHREAD_MUTEX_INITIALIZER;
// Uses the default realtime clock, so the deadlines passed to its timed waits must be realtime
// too.
static pthread_cond_t s_scan_cond = PTHREAD_COND_INITIALIZER;
static unsigned s_scan_events;  // counted, so an event is not lost before the scanner waits
// Guarded by s_scan_mutex and true only while Wi-Fi is being closed. Commands, pauses and waits of
// the scan thread give up early when they see it.
static bool s_scan_cancel;

// Open-finished and scan-finished signals to the test; lives as long as the program and is
// drained when a scan starts.
static sem_t s_sem;
static pthread_once_t s_sem_once = PTHREAD_ONCE_INIT;

// Serialises open and close, which the background thread and the menu thread both call.
static std::mutex s_wifi_mutex;
// From the start of a scan until its result is published (or it could not begin).
static std::atomic<int> s_scan_pending;

static void init_semaphore(void)
{
    sem_init(&s_sem, 0, 0);
}

static void drain_semaphore(void)
{
    pthread_once(&s_sem_once, init_semaphore);
    // Takes posts until the count is 0. A leftover post would end a later wait before its own
    // signal came.
    while (sem_trywait(&s_sem) == 0) {
    }
}

// Returns 0 once a post was taken and non-zero after the timeout. The deadline is absolute, so
// restarting after a signal interrupts the wait does not lengthen it.
static int wait_sem(int seconds)
{
    struct timespec deadline;
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += seconds;
    int rc;
    while ((rc = sem_timedwait(&s_sem, &deadline)) != 0 && errno == EINTR) {
    }
    return rc;
}

// List and count change under one lock, so wifi_ap_list cannot pair a new count with old entries.
// With NULL or a count below 1 only the count changes; the old entries stay but are out of reach.
static void publish(const wifi_ap* list, int count)
{
    std::lock_guard<std::mutex> lock(s_list_mutex);
    if (list && count > 0)
        memcpy(sApList, list, count * sizeof *list);
    sApCount = count;
}

static void forget_results(void)
{
    std::lock_guard<std::mutex> lock(s_list_mutex);
    memset(sApList, 0, sizeof sApList);
    sApCount = 0;
}

int wifi_ap_count(void)
{
    return sApCount.load();
}

int wifi_ap_list(wifi_ap* out, int max)
{
    std::lock_guard<std::mutex> lock(s_list_mutex);
    // A negative count passes through the minimum and ends as 0: with a count of -2 and max 20, n
    // is -2, nothing is copied and 0 is returned.
    int n = sApCount < max ? sApCount.load() : max;
    if (n > 0)
        memcpy(out, sApList, n * sizeof *out);
    return n > 0 ? n : 0;
}

int wifiGetStatus(void)
{
    LOGD("status = %d\n", sStatus.load());
    return sStatus;
}

static bool scan_cancelled(void)
{
    pthread_mutex_lock(&s_scan_mutex);
    bool cancelled = s_scan_cancel;
    pthread_mutex_unlock(&s_scan_mutex);
    return cancelled;
}

// Sleeps ms, or less when Wi-Fi is being closed.
static void pause_unless_cancelled(long ms)
{
    struct timespec deadline;
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += ms / 1000;
    deadline.tv_nsec += (ms % 1000) * 1000000L;
    // Carries into the seconds, because a timed wait rejects nanoseconds of a full second or more
    // and the pause would end at once. For 1400 ms begun at 10.7 s, the sum is 11 s and 1100000000
    // ns, which becomes 12 s and 100000000 ns.
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    pthread_mutex_lock(&s_scan_mutex);
    // Scan events broadcast the same condition, so a wake-up without a cancel goes back to waiting
    // for the rest of the time. The timeout gives a non-zero return and ends the loop.
    while (!s_scan_cancel && pthread_cond_timedwait(&s_scan_cond, &s_scan_mutex, &deadline) == 0) {
    }
    pthread_mutex_unlock(&s_scan_mutex);
}

static void* wifiEventLoop(void*)
{
    LOGD("---- wifiEventLoop enter ----\n");
    char event[WIFI_EVENT_MAX];
    while (sEventLoop == 1) {
        // Clearing the buffer and reading one byte less keeps the text terminated, and keeps an
        // earlier event from matching again when a read brings nothing.
        memset(event, 0, sizeof event);
        int n = wifi_wait_for_event(event, sizeof event - 1);
        if (n > 0 && strstr(event, "SCAN-RESULTS")) {
            LOGD(".... scan complete ....\n");
            pthread_mutex_lock(&s_scan_mutex);
            // Counted and broadcast under the mutex, so a waiter cannot test the old count and
            // then fall asleep just after the wake-up.
            ++s_scan_events;
            pthread_cond_broadcast(&s_scan_cond);
            pthread_mutex_unlock(&s_scan_mutex);
        }
        // This is how a thread blocked in the read above learns of a close: stopping the
        // supplicant produces the event.
        if (strstr(event, "TERMINATING"))
            break;
    }
    LOGD("---- wifiEventLoop exit ----\n");
    return NULL;
}

// Makes up to three attempts, a second apart. The interface prefix takes 13 of the 64 bytes, so a
// command may have at most 50 characters; a longer one is refused instead of being sent cut off.
int wifiCommand(const char* command, char* reply, int size)
{
    if (!command || !reply || size <= 0)
        return -1;
    char cmd[64];
    int n = snprintf(cmd, sizeof cmd, "IFNAME=wlan0 %s", command);
    if (n < 0 || (size_t)n >= sizeof cmd)
        return -1;
    LOGD("'mInterfaceCmd=%s!\n", cmd);
    for (int attempt = 0; attempt < WIFI_COMMAND_ATTEMPTS; ++attempt) {
        // Passed in as the room available and handed back as the length received, so it is set
        // anew for each attempt. The byte held back is for the terminator.
        size_t reply_len = (size_t)size - 1;
        if (wifi_command(cmd, reply, &reply_len) == 0) {
            reply[reply_len] = '\0';
            return (int)reply_len;
        }
        LOGE("'%s'(%d): error[%d][%s][%d]\n", cmd, attempt);
        // A close joins the scan thread, so a failing command must not go through its remaining
        // attempts and sleeps first.
        if (scan_cancelled())
            return -1;
        sleep(1);
    }
    LOGD("'%s' retry %d, always fail!\n", cmd, WIFI_COMMAND_ATTEMPTS);
    return -1;
}

// Copies the field at p (up to a tab or end), at most limit characters, and returns where the
// next field begins: past the field's tab and one more tab directly after it.
static const char* next_field(const char* p, const char* end, char* out, size_t limit)
{
    // out needs limit + 1 bytes. Characters beyond the limit are passed over without being stored,
    // so an overlong field does not shift the fields after it.
    size_t n = 0;
    for (; p < end && *p != '\t'; ++p)
        if (n < limit)
            out[n++] = *p;
    out[n] = '\0';
    if (p < end)
        ++p;
    if (p < end && *p == '\t')
        ++p;
    return p;
}

// Takes the fields in the order bssid, frequency, signal, flags, ssid. A line that ends in 2412,
// -50, [ESS] and lab gives freq 2412, sig -50 and ssid "lab". A line that is too short leaves the
// missing texts empty and the missing numbers 0.
void wifiParseLine(const char* start, const char* end, wifi_ap* record)
{
    char number[32];
    char flags[1];
    const char* p = next_field(start, end, record->bssid, sizeof record->bssid - 1);
    p = next_field(p, end, number, sizeof number - 1);
    record->freq = (int)strtol(number, NULL, 10);
    p = next_field(p, end, number, sizeof number - 1);
    record->sig = (int)strtol(number, NULL, 10);
    // With a limit of 0 only the terminator is written, so one byte is enough to step over the
    // flags.
    p = next_field(p, end, flags, 0);
    next_field(p, end, record->ssid, sizeof record->ssid - 1);
    LOGD("mac = %s, name = %s, sig = %d, freq = %d\n", record->bssid, record->ssid, record->sig, record->freq);
}

int wifiGetScanResult(wifi_ap* list, int count)
{
    if (!list || count < 1)
        return -1;
    LOGD("---- wifiGetScanResult enter\n");
    static char reply[WIFI_REPLY_MAX];  // only the scan thread reads results
    int len = wifiCommand("SCAN_RESULTS", reply, sizeof reply);
    // The column heading contains "bssid", so its presence marks the reply as a result list. The
    // heading line itself is skipped below.
    if (len <= 0 || !strstr(reply, "bssid")) {
        LOGD("scan results fail: %s\n", len < 0 ? "" : reply);
        return -2;
    }
    const char* end = reply + len;
    const char* p = static_cast<const char*>(memchr(reply, '\n', len));
    p = p ? p + 1 : end;
    int num = 0;
    // Stops at the end of the reply or when the list is full; access points beyond count are
    // dropped. A last line without a newline is still parsed, as it then ends at the reply's end.
    while (p < end && num < count) {
        const char* line_end = static_cast<const char*>(memchr(p, '\n', end - p));
        if (!line_end)
            line_end = end;
        memset(&list[num], 0, sizeof list[num]);
        wifiParseLine(p, line_end, &list[num++]);
        p = line_end < end ? line_end + 1 : end;
    }
    LOGD("---- wifiGetScanResult exit. num = %d\n", num);
    return num;
}

// Waits for a scan-complete event later than `seen`, at most until the deadline.
static int wait_scan_complete(unsigned seen, const struct timespec* deadline)
{
    // Stays 0 both when an event arrived and when a close cancelled the wait; a timeout gives
    // ETIMEDOUT. An event counted before this call ends the loop without waiting.
    int rc = 0;
    pthread_mutex_lock(&s_scan_mutex);
    while (rc == 0 && s_scan_events == seen && !s_scan_cancel)
        rc = pthread_cond_timedwait(&s_scan_cond, &s_scan_mutex, deadline);
    pthread_mutex_unlock(&s_scan_mutex);
    return rc;
}

int wifiSyncScanAP(wifi_ap* list, int count)
{
    if (!list || count <= 0)
        return -1;
    LOGD("---- wifiSyncScanAP enter ----\n");
    char reply[64];
    int len = wifiCommand("DRIVER SCAN-ACTIVE", reply, sizeof reply);
    // A refused switch to active scanning is only logged, and the scan is requested all the same.
    if (len < 0 || !strstr(reply, "OK"))
        LOGD("scan passive fail: %s\n", len < 0 ? "" : reply);
    // The count is taken before SCAN is sent. Taken afterwards, it could already include a fast
    // completion, and the wait would run to its timeout.
    pthread_mutex_lock(&s_scan_mutex);
    unsigned seen = s_scan_events;
    pthread_mutex_unlock(&s_scan_mutex);
    len = wifiCommand("SCAN", reply, sizeof reply);
    if (len < 0 || !strstr(reply, "OK")) {
        LOGD("scan fail: %s\n", len < 0 ? "" : reply);
        return -2;
    }
    // time() drops the fraction of the second, so the wait lasts between 3 and 4 seconds: begun at
    // 100.9 s, it ends at 104.0 s.
    struct timespec deadline = {time(NULL) + WIFI_SCAN_WAIT_S, 0};
    int rc = wait_scan_complete(seen, &deadline);
    if (rc != 0) {
        errno = rc;
        LOGE("wait timeout or error![%d][%s][%d]\n");
    } else {
        LOGD("wait done.\n");
    }
    LOGD("---- wifiSyncScanAP exit ----\n");
    // The results are requested after a timeout as well, so whatever list the supplicant holds by
    // then still counts.
    return wifiGetScanResult(list, count);
}

static void* wifiScanThread(void*)
{
    // Scans fill this local list, so the list mutex is held only for the copy in publish and
    // readers do not wait for a scan.
    wifi_ap list[WIFI_MAX_APS];
    memset(list, 0, sizeof list);
    int num = 0;
    for (int attempt = 0; attempt < WIFI_SCAN_ATTEMPTS && !scan_cancelled(); ++attempt) {
        num = wifiSyncScanAP(list, WIFI_MAX_APS);
        publish(list, num);
        // Only an empty list leads to another attempt; a positive count or a negative code ends
        // the loop.
        if (num != 0)
            break;
        pause_unless_cancelled(WIFI_RETRY_PAUSE_MS);
        LOGD("---- wifi retry scan ----\n");
    }
    // The status bits are final before the pending flag is cleared and the semaphore posted, so
    // whoever waits on either of them then reads the finished result.
    sStatus &= ~WIFI_STATUS_SCANNING;
    if (sApCount > 0)
        sStatus |= WIFI_STATUS_FOUND;
    LOGD("---- wifiScanThread exit: num = %d,sStatus=%d ----\n", sApCount.load(), sStatus.load());
    s_scan_pending = 0;
    sem_post(&s_sem);
    return NULL;
}

// Waits a bounded time for the event thread, which ends once the supplicant has gone.
static bool join_event_thread(void)
{
    struct timespec deadline;
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += WIFI_EVENT_JOIN_S;
    return pthread_timedjoin_np(s_event_thread, NULL, &deadline) == 0;
}

// The caller must hold s_wifi_mutex.
static void wifi_close_locked(void)
{
    sEventLoop = 0;
    pthread_mutex_lock(&s_scan_mutex);
    s_scan_cancel = true;
    pthread_cond_broadcast(&s_scan_cond);
    pthread_mutex_unlock(&s_scan_mutex);
    if (s_scan_thread_running) {
        // Joined with s_scan_mutex released, because the scan thread needs that mutex to leave its
        // wait and see the cancel.
        pthread_join(s_scan_thread, NULL);
        s_scan_thread_running = false;
    }
    wifi_stop_supplicant(0);
    wifi_unload_driver();
    // The event thread may be reading from the connection: it ends before the connection goes.
    bool joined = !s_event_thread_running || join_event_thread();
    wifi_close_supplicant_connection();
    // Closing the connection may end a read that outlasted the supplicant, so the thread gets a
    // second bounded wait before it is detached.
    if (!joined) {
        LOGD("wifiEventLoop did not end with the supplicant\n");
        if (!join_event_thread())
            pthread_detach(s_event_thread);  // it touches only what lives as long as the program
    }
    s_event_thread_running = false;
    // Reset only after the scan thread is gone, and before the next opening, whose commands and
    // waits would otherwise give up at once.
    pthread_mutex_lock(&s_scan_mutex);
    s_scan_cancel = false;
    pthread_mutex_unlock(&s_scan_mutex);
    sStatus = 0;
    s_scan_pending = 0;
    forget_results();
    drain_semaphore();  // what the threads of this opening signalled is over
}

int eng_wifi_close(void)
{
    std::lock_guard<std::mutex> lock(s_wifi_mutex);
    wifi_close_locked();
    return 0;
}

// The supplicant needs time before it accepts connections, so each of the five attempts is
// preceded by 200 ms, about a second of pauses in all.
static int connect_supplicant(void)
{
    for (int left = WIFI_CONNECT_ATTEMPTS - 1; left >= 0; --left) {
        usleep(200 * 1000);
        if (wifi_connect_to_supplicant() == 0)
            return 0;
        LOGE("wifi_connect_to_supplicant the %d th fail![%d][%s][%d]\n", left);
    }
    return -1;
}

int eng_wifi_open(void)
{
    pthread_once(&s_sem_once, init_semaphore);
    std::lock_guard<std::mutex> lock(s_wifi_mutex);
    LOGD("---- wifi_open enter ----\n");
    // Also closes when only the driver is loaded, so the opening starts from a stopped supplicant.
    // It calls the locked variant because s_wifi_mutex is not recursive and is already held here.
    if (is_wifi_driver_loaded() || (sStatus & WIFI_STATUS_OPEN))
        wifi_close_locked();
    if (wifi_load_driver() != 0) {
        LOGE("wifi_load_driver fail![%d][%s][%d]\n");
        return -1;
    }
    if (wifi_start_supplicant(0) != 0) {
        wifi_unload_driver();
        LOGE("wifi_start_supplicant fail![%d][%s][%d]\n");
    }
    if (connect_supplicant() != 0) {
        wifi_stop_supplicant(0);
        wifi_unload_driver();
        LOGE("wifi_connect_to_supplicant finally fail![%d][%s][%d]\n");
        return -3;
    }
    sStatus = 0;
    // Set before the thread is created, as the loop tests it first and would otherwise end at
    // once.
    sEventLoop = 1;
    publish(NULL, -1);
    int rc = pthread_create(&s_event_thread, NULL, wifiEventLoop, NULL);
    s_event_thread_running = rc == 0;
    // Opening still succeeds without the event thread; a scan then gets no completion event and
    // reads the results after its timeout.
    if (rc != 0) {
        errno = rc;
        LOGE("wifiEventLoop thread start failed[%d][%s][%d]\n");
    }
    sStatus |= WIFI_STATUS_OPEN;
    sem_post(&s_sem);
    LOGD("---- wifi_open exit ----\n");
    return 0;
}

// Only starts the scan: 0 means that a scan is under way, and its outcome arrives later through
// the list, the status bits and the semaphore.
int eng_wifi_get_scan_result(void)
{
    std::lock_guard<std::mutex> lock(s_wifi_mutex);
    LOGD("---- wifi_scan enter ----\n");
    if (!(sStatus & WIFI_STATUS_OPEN)) {
        LOGD("wifi not opened\n");
        return -1;
    }
    if (sStatus & WIFI_STATUS_SCANNING) {
        sem_post(&s_sem);
        LOGD("already scannning...\n");
        return 0;
    }
    if (s_scan_thread_running) {
        // With the scanning bit clear the old thread is at its last statements, so this join is
        // short. It has to come before s_scan_thread is overwritten.
        pthread_join(s_scan_thread, NULL);  // it has published already
        s_scan_thread_running = false;
    }
    // The bits and the pending flag are set before the thread exists, because the thread clears
    // them when it ends. Set afterwards, they could mark a finished scan as still running.
    sStatus &= ~WIFI_STATUS_FOUND;
    sStatus |= WIFI_STATUS_SCANNING;
    s_scan_pending = 1;
    int rc = pthread_create(&s_scan_thread, NULL, wifiScanThread, NULL);
    if (rc != 0) {
        errno = rc;
        LOGE("wifiScanThread start failed[%d][%s][%d]\n");
        sStatus &= ~WIFI_STATUS_SCANNING;
        s_scan_pending = 0;
        return -1;
    }
    s_scan_thread_running = true;
    LOGD("---- wifi_scan exit ----\n");
    return 0;
}

int eng_wifi_scan_start(void)
{
    s_scan_pending = 1;
    // Posts left by an earlier scan would otherwise be taken for the open-finished signal.
    drain_semaphore();
    // An open Wi-Fi (a background scan cut short) is closed and opened again, so the wait below
    // always has its open-finished signal.
    if (eng_wifi_open() < 0) {
        s_scan_pending = 0;
        return -1;
    }
    if (wait_sem(WIFI_OPEN_WAIT_S) != 0)
        LOGD("no open-finished signal\n");
    if ((sStatus & (WIFI_STATUS_SCANNING | WIFI_STATUS_FOUND)) || eng_wifi_get_scan_result() >= 0) {
        LOGD("eng_wifi_scan_start exit\n");
        return 0;
    }
    s_scan_pending = 0;
    return -1;
}

void wifi_show_result(void)
{
    wifi_ap list[WIFI_MAX_APS];
    int n = wifi_ap_list(list, WIFI_MAX_APS);
    ui_set_color(UI_COLOR_YELLOW);
    ui_show_string(3, 1, "bssid  freq  signal  ssid");
    screen_flip();
    char line[128];
    for (int i = 0; i < n; ++i) {
        // Cycles through the colours 2, 3 and 4. Each access point takes two rows: the first uses
        // rows 4 and 5, the fourth rows 10 and 11.
        ui_set_color(i % 3 + 2);
        snprintf(line, sizeof line, "%.31s %d", list[i].bssid, list[i].freq);
        ui_show_string(4 + 2 * i, 1, line);
        snprintf(line, sizeof line, "%d %.63s", list[i].sig, list[i].ssid);
        ui_show_string(5 + 2 * i, 1, line);
    }
    screen_flip();
}

int test_wifi_start(void)
{
    LOGD("enter\n");
    // Places the verdict text by screen size: 720 by 1280 pixels give row 8 and column 14.
    int row = screen_height() / 160;
    int column = screen_width() / 36 - 6;
    ui_clear_screen();
    ui_show_title("- WIFI无线网络");
    ui_set_color(UI_COLOR_TEXT);
    ui_show_string(2, 0, "扫描中...");
    screen_flip();
    int verdict = RESULT_FAIL;
    if (eng_wifi_scan_start() == 0) {
        // The open-finished post was consumed by eng_wifi_scan_start, so this wait is for the end
        // of the scan. After a timeout the status below still decides.
        if (wait_sem(WIFI_SCAN_THREAD_WAIT_S) != 0)
            LOGD("the scan did not end in time\n");
        if ((sStatus & WIFI_STATUS_FOUND) && sApCount > 0) {
            wifi_show_result();
            ui_set_color(UI_COLOR_TEXT);
            ui_show_string(row, column, "测试成功!");
            screen_flip();
            verdict = RESULT_PASS;
        }
        sleep(1);
    }
    if (verdict != RESULT_PASS) {
        ui_set_color(UI_COLOR_TEXT);
        ui_show_string(row, column, "测试失败!");
        screen_flip();
    }
    // The verdict is settled by now, which matters because closing forgets the results.
    eng_wifi_close();
    save_result(CASE_WIFI, verdict);
    return verdict;
}

int test_wifi_pretest(void)
{
    // Waits only while a scan is pending, then judges whatever count has been published. Wi-Fi
    // stays open here.
    if (s_scan_pending && !scan_wait_idle(&s_scan_pending, WIFI_SCAN_THREAD_WAIT_S))
        LOGD("mmitest the background scan is still running\n");
    int verdict = sApCount > 0 ? RESULT_PASS : RESULT_FAIL;
    save_result(CASE_WIFI, verdict);
    return verdict;
}
