/*
 * Runs a Bluetooth scan through the hardware library and turns the devices found into a verdict,
 * for the operator's test or for a scan in the background. eng_bt_scan_start loads the stack,
 * enables the adapter, runs discovery and takes everything down again. The stack answers through
 * callbacks on its own threads, which report back by two semaphores, atomic flags and a locked
 * device list. The first listed device makes its callback cancel discovery, and the stop report
 * wakes the scan. The stack pointers and semaphores are shared, so s_scanning admits one scan at a
 * time.
 */
#include "device_tests/bt.h"

#include "platform/devroot.h"
#include "core/factory_log.h"
#include "screen/graphics.h"
#include "core/result_store.h"
#include "device_tests/scan_wait.h"
#include "screen/ui.h"

#include <hardware/bluetooth.h>
#include <hardware/hardware.h>

#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#define CASE_BT 21
#define BT_STATE_WAIT_S 3
#define BT_DISCOVERY_WAIT_S 20
// Longer than a whole scan: three waits for the adapter, the pause and the discovery.
#define BT_PRETEST_WAIT_S 35

static_assert(sizeof(bt_found_device) == 273, "found-device record");

// Both pointers are set by eng_bt_hal_load and cleared by eng_bt_hal_unload, so they are valid
// only during a scan. Code that runs in callbacks copies sBtInterface to a local first, so that
// the test and the call use the same pointer.
static bluetooth_device_t* s_device;
static const bt_interface_t* sBtInterface;
// Follows what the adapter reports, not what enable() or disable() return: those calls only start
// the change.
static std::atomic<int> bt_enabled;
static std::atomic<int> s_adapter_state;
static std::atomic<int> s_scanning;
static std::atomic<int> s_status;  // also set by a callback's cancel

// Posted by the stack's threads, which may still post after a scan gave up waiting: they live as
// long as the program and each scan starts by draining them.
static sem_t s_state_sem;
static sem_t s_discovery_sem;
static pthread_once_t s_sem_once = PTHREAD_ONCE_INIT;

// Guards s_devices and s_device_count together, since the stack's threads add devices while other
// threads count or copy them.
static std::mutex s_list_mutex;
static bt_found_device s_devices[BT_MAX_DEVICES];
static int s_device_count;

// The stack asks for alarms with callbacks of its own; the timer always calls the latest.
static std::mutex s_alarm_mutex;
static timer_t s_alarm_timer;
static bool s_alarm_created;
static alarm_cb s_alarm_cb;
static void* s_alarm_data;

static void adapter_state_changed(bt_state_t state);
static void device_found_cb(int num_properties, bt_property_t* properties);
static void discovery_state_changed_cb(bt_discovery_state_t state);
static void thread_event_cb(bt_cb_thread_evt event);
static bool bt_set_wake_alarm_cb(uint64_t delay_ms, bool should_wake, alarm_cb cb, void* data);
static int bt_acquire_wake_lock_cb(const char* name);
static int bt_release_wake_lock_cb(const char* name);

// The entries are positional and must keep the order of bt_callbacks_t, with the structure size
// first. NULL marks an event this test does not follow.
static bt_callbacks_t s_callbacks = {
    sizeof(bt_callbacks_t), adapter_state_changed, NULL, NULL, device_found_cb,
    discovery_state_changed_cb, NULL, NULL, NULL, NULL, thread_event_cb, NULL, NULL, NULL, NULL,
};

static bt_os_callouts_t s_callouts = {
    sizeof(bt_os_callouts_t), bt_set_wake_alarm_cb, bt_acquire_wake_lock_cb, bt_release_wake_lock_cb,
};

static void init_semaphores(void)
{
    sem_init(&s_state_sem, 0, 0);
    sem_init(&s_discovery_sem, 0, 0);
}

// Takes posts without blocking until the count is zero.
static void drain(sem_t* sem)
{
    while (sem_trywait(sem) == 0) {
    }
}

static void clear_devices(void)
{
    std::lock_guard<std::mutex> lock(s_list_mutex);
    memset(s_devices, 0, sizeof s_devices);
    s_device_count = 0;
}

// Copies out the first devices of the list, so the caller can display them without holding the
// lock. With 3 listed and max 2, it copies 2 and returns 2. out must have room for max records.
int eng_bt_found_devices(bt_found_device* out, int max)
{
    std::lock_guard<std::mutex> lock(s_list_mutex);
    int n = s_device_count < max ? s_device_count : max;
    if (n > 0)
        memcpy(out, s_devices, n * sizeof *out);
    return n;
}

int eng_bt_device_count(void)
{
    std::lock_guard<std::mutex> lock(s_list_mutex);
    return s_device_count;
}

int eng_bt_scanning(void)
{
    return s_scanning.load();
}

void check_return_status(int status)
{
    static const char* const names[] = {"BT_STATUS_FAIL", "BT_STATUS_NOT_READY", "BT_STATUS_NOMEM",
                                        "BT_STATUS_BUSY", "BT_STATUS_DONE", "BT_STATUS_UNSUPPORTED"};
    if (status == 0) {
        LOGD("mmitest HAL REQUEST SUCCESS\n");
        return;
    }
    // Codes start at 1 and the array at 0, so status 3 is names[2], BT_STATUS_NOMEM.
    const char* name = status >= 1 && status <= 6 ? names[status - 1] : "unknown status code";
    LOGD("mmitest HAL REQUEST FAILED status : %d (%s)\n", status, name);
}

static void adapter_state_changed(bt_state_t state)
{
    LOGD("ADAP TER STATE UPDATED : %s\n", state ? "ON" : "OFF");
    s_adapter_state = state;
    if (state == BT_STATE_ON) {
        // The adapter is made discoverable as soon as it is on. The value is passed by address
        // with its length, one byte.
        uint8_t mode = BT_SCAN_MODE_CONNECTABLE_DISCOVERABLE;
        bt_property_t property = {BT_PROPERTY_ADAPTER_SCAN_MODE, 1, &mode};
        const bt_interface_t* bt = sBtInterface;
        if (bt)
            bt->set_adapter_property(&property);
        LOGD("mmitest :::::::::::::::state = BT_STATE_ON:::::::::::::::::::::::::::::::::\n");
        bt_enabled = 1;
    } else {
        LOGD("adapter_state_changed mmitest :::::::::::::::state = BT_STATE_OFF::::::::::::::::::::::::::::::::\n");
        bt_enabled = 0;
    }
    // Posted for on and off alike, so a scan waits on this semaphore twice. bt_enabled is already
    // updated by now, and the woken scan relies on that when it starts discovery.
    sem_post(&s_state_sem);
    int value = 0;
    sem_getvalue(&s_discovery_sem, &value);
    LOGD("bt_callbacks eng_bt_init eng_bt_open eng_bt_sem post = %d\n", value);
}

static void discovery_state_changed_cb(bt_discovery_state_t state)
{
    if (state == BT_DISCOVERY_STOPPED) {
        LOGD("mmitest BT Discovery State Changed: BT_DISCOVERY_STOPPED\n");
        // Only the stop wakes the scan, whether discovery ran its course or device_found_cb
        // cancelled it. A start or an error leaves it waiting.
        sem_post(&s_discovery_sem);
    } else if (state == BT_DISCOVERY_STARTED) {
        LOGD("mmitest BT Discovery State Changed: BT_DISCOVERY_STARTED\n");
    } else {
        LOGD("mmitest BT Discovery State Changed: BT_DISCOVERY_ERROR\n");
    }
}

// Name and address of a found device from its properties. Values shorter than their kind needs
// are not taken; a name is cut to what the record holds. Whether an address was found.
static bool read_device(int num_properties, const bt_property_t* properties, bt_found_device* d)
{
    bool have_address = false;
    for (int i = 0; properties && i < num_properties; ++i) {
        const bt_property_t* p = &properties[i];
        if (!p->val || p->len <= 0)
            continue;
        if (p->type == BT_PROPERTY_BDNAME) {
            // The stack gives a length and no promise of a terminator, so one is added: a 5-byte
            // name fills bytes 0-4 and gets its zero at 5. The name field therefore needs
            // BT_NAME_MAX + 1 bytes.
            int n = p->len < BT_NAME_MAX ? p->len : BT_NAME_MAX;
            memcpy(d->name, p->val, n);
            d->name[n] = '\0';
        } else if (p->type == BT_PROPERTY_BDADDR && p->len >= 6) {
            const uint8_t* a = static_cast<const uint8_t*>(p->val);
            memcpy(d->address, a, 6);
            snprintf(d->address_text, sizeof d->address_text, "%02X:%02X:%02X:%02X:%02X:%02X", a[0], a[1],
                     a[2], a[3], a[4], a[5]);
            have_address = true;
        }
    }
    return have_address;
}

// Appends a device not yet listed while there is room; whether it did.
static bool insert_device(const bt_found_device* d)
{
    // Search and append happen under one lock, so two reports of the same address can't both be
    // added. The address alone identifies a device; a later report with a different name does not
    // change the entry.
    std::lock_guard<std::mutex> lock(s_list_mutex);
    for (int i = 0; i < s_device_count; ++i)
        if (memcmp(s_devices[i].address, d->address, 6) == 0)
            return false;
    if (s_device_count >= BT_MAX_DEVICES)
        return false;
    s_devices[s_device_count++] = *d;
    LOGD("mmi_bt: Insert the new bt mac : %s name: %s\n", d->address_text, d->name);
    return true;
}

static void device_found_cb(int num_properties, bt_property_t* properties)
{
    LOGD("mmitest stepinto device_found_cb\n");
    bt_found_device d;
    memset(&d, 0, sizeof d);
    if (!read_device(num_properties, properties, &d)) {
        LOGD("mmi_bt: a device without a whole address is not listed\n");
        return;
    }
    // A repeated device, or one that finds the list full, does not cancel discovery; only a newly
    // listed one does.
    if (!insert_device(&d))
        return;
    LOGD("mmi_bt:::::::Found the first device && eng_bt_cancel_discovery():::::::::::::::::::::::::\n");
    eng_bt_cancel_discovery();
}

static void thread_event_cb(bt_cb_thread_evt event)
{
    if (event == ASSOCIATE_JVM)
        LOGD("btif task is started, sBtInterface is assigned\n");
    else if (event == DISASSOCIATE_JVM)
        LOGD("btif_task is terminated, sBtInterface is null\n");
}

static void bt_alarm_fired(union sigval)
{
    alarm_cb cb;
    void* data;
    {
        // The callback is copied under the lock but called after its release. It may ask for the
        // next alarm, which takes the same mutex in bt_set_wake_alarm_cb and would deadlock if it
        // were still held.
        std::lock_guard<std::mutex> lock(s_alarm_mutex);
        cb = s_alarm_cb;
        data = s_alarm_data;
    }
    if (cb)
        cb(data);
}

static bool bt_set_wake_alarm_cb(uint64_t delay_ms, bool, alarm_cb cb, void* data)
{
    std::lock_guard<std::mutex> lock(s_alarm_mutex);
    s_alarm_cb = cb;
    s_alarm_data = data;
    // The timer is created on the first request and kept for the life of the program. Later
    // requests set it anew, which replaces a time still pending.
    if (!s_alarm_created) {
        struct sigevent event;
        memset(&event, 0, sizeof event);
        event.sigev_notify = SIGEV_THREAD;
        event.sigev_notify_function = bt_alarm_fired;
        if (timer_create(CLOCK_MONOTONIC, &event, &s_alarm_timer) != 0) {
            LOGE("timer_create failed[%d][%s][%d]\n");
            return false;
        }
        s_alarm_created = true;
    }
    struct itimerspec when;
    memset(&when, 0, sizeof when);
    // Splits milliseconds into seconds and nanoseconds: 1500 gives 1 second and 500000000
    // nanoseconds. The nanosecond part stays below one second, as timer_settime requires.
    when.it_value.tv_sec = (time_t)(delay_ms / 1000);
    when.it_value.tv_nsec = (long)(delay_ms % 1000) * 1000000L;
    if (delay_ms == 0)
        when.it_value.tv_nsec = 1;  // a zero time would disarm the timer instead
    timer_settime(s_alarm_timer, 0, &when, NULL);
    return true;
}

// The stack that asked for the alarm is gone: its callback must not run.
static void disarm_alarm(void)
{
    std::lock_guard<std::mutex> lock(s_alarm_mutex);
    if (s_alarm_created) {
        struct itimerspec off;
        memset(&off, 0, sizeof off);
        timer_settime(s_alarm_timer, 0, &off, NULL);
    }
    // Clearing the callback covers an expiry already on its way: bt_alarm_fired then finds NULL
    // and does nothing.
    s_alarm_cb = NULL;
    s_alarm_data = NULL;
}

static int bt_acquire_wake_lock_cb(const char*)
{
    // No wake lock is taken; 0 merely tells the stack that the request succeeded.
    return 0;
}

static int bt_release_wake_lock_cb(const char*)
{
    return 0;
}

static int eng_bt_hal_load(void)
{
    LOGD("mmitest Loading HAL lib + extensions\n");
    const hw_module_t* module = NULL;
    int err = hw_get_module(BT_HARDWARE_MODULE_ID, &module);
    if (err != 0)
        return err;
    hw_device_t* device = NULL;
    err = module->methods->open(module, BT_HARDWARE_MODULE_ID, &device);
    if (err != 0 || !device)
        return err != 0 ? err : -1;
    s_device = reinterpret_cast<bluetooth_device_t*>(device);
    sBtInterface = s_device->get_bluetooth_interface();
    // s_device stays set on this failure, so the scan's final eng_bt_hal_unload still closes the
    // device.
    if (!sBtInterface)
        return -1;
    LOGD("mmitest HAL library loaded\n");
    return 0;
}

static void eng_bt_hal_unload(void)
{
    // The interface is cleared before the device that supplied it is closed, so a late callback
    // finds NULL. This also works after a failed load, when s_device may be NULL.
    sBtInterface = NULL;
    if (s_device && s_device->common.close)
        s_device->common.close(&s_device->common);
    s_device = NULL;
    LOGD("HAL library unloaded\n");
}

int eng_bt_open(void)
{
    if (eng_bt_hal_load() < 0) {
        LOGD("mmitest BT MMI:HAL failed to initialize, exit\n");
        return -1;
    }
    LOGD("mmitest hal load finished\n");
    eng_bt_init();
    LOGD("mmitest init finished\n");
    eng_bt_enable();
    LOGD("mmitest enable finished\n");
    // 0 means the enable request was accepted. The adapter is ready only when
    // adapter_state_changed reports it, which scan_discover waits for.
    return s_status.load() == 0 ? 0 : -1;
}

void eng_bt_init(void)
{
    LOGD("INIT BT Start\n");
    // init must come first, and it hands over the callbacks that later report the adapter state
    // and the devices. Needs sBtInterface, so call it only after a successful load.
    s_status = sBtInterface->init(&s_callbacks);
    s_status = sBtInterface->set_os_callouts(&s_callouts);
    LOGD("INIT BT End\n");
    check_return_status(s_status);
}

void eng_bt_enable(void)
{
    LOGD("ENABLE BT\n");
    if (bt_enabled) {
        LOGD("Bluetooth is already enabled\n");
        return;
    }
    s_status = sBtInterface->enable(0);
    LOGD("mmitest status=%d \n", s_status.load());
    check_return_status(s_status);
}

void eng_bt_disable(void)
{
    LOGD("DISABLE BT\n");
    // After a failed start there is nothing to turn off, and sBtInterface may be NULL.
    if (!bt_enabled || !sBtInterface) {
        LOGD("Bluetooth is already disabled\n");
        return;
    }
    s_status = sBtInterface->disable();
    check_return_status(s_status);
}

void eng_bt_cleanup(void)
{
    LOGD("CLEANUP BT\n");
    sBtInterface->cleanup();
    check_return_status(s_status);
}

void eng_bt_start_discovery(void)
{
    if (!bt_enabled || !sBtInterface) {
        LOGD("mmitest Bluetooth must be enabled for bt scan to work.\n");
        return;
    }
    LOGD("mmitest before start_discovery\n");
    s_status = sBtInterface->start_discovery();
    LOGD("mmitest after start_discovery\n");
    check_return_status(s_status);
}

void eng_bt_cancel_discovery(void)
{
    // Runs on the stack's thread when called from device_found_cb, hence the local copy of the
    // interface.
    const bt_interface_t* bt = sBtInterface;
    if (!bt_enabled || !bt) {
        LOGD("Bluetooth must be enabled for bt cancel discovery to work.\n");
        return;
    }
    s_status = bt->cancel_discovery();
    check_return_status(s_status);
}

enum { WAIT_POSTED = 0, WAIT_TIMEOUT = -1, WAIT_NO_CLOCK = -2 };

static int wait_sem(sem_t* sem, int seconds)
{
    struct timespec deadline;
    if (clock_gettime(CLOCK_REALTIME, &deadline) != 0)
        return WAIT_NO_CLOCK;
    // sem_timedwait takes an absolute time on the realtime clock, so the deadline is worked out
    // once. A wait interrupted by a signal resumes with the same deadline and does not start its
    // seconds over.
    deadline.tv_sec += seconds;
    int rc;
    while ((rc = sem_timedwait(sem, &deadline)) != 0 && errno == EINTR) {
    }
    return rc == 0 ? WAIT_POSTED : WAIT_TIMEOUT;
}

// The stack starts from a clean configuration.
static void remove_bt_config(void)
{
    static const char* const files[] = {"/data/misc/bluedroid/bt_config.xml", "/data/misc/bluedroid/bt_config.new",
                                        "/data/misc/bluedroid/bt_config.old"};
    for (const char* file : files)
        dev_remove(file);
}

// Adapter on, a pause, then discovery until the first new device or the time-out.
static void scan_discover(void)
{
    // Takes the post of the adapter's first state report. Without it within 3 seconds discovery is
    // not tried, and the scan goes straight to its shutdown.
    int rc = wait_sem(&s_state_sem, BT_STATE_WAIT_S);
    if (rc == WAIT_NO_CLOCK) {
        LOGE("clock_gettime fail.[%d][%s][%d]\n");
        return;
    }
    if (rc == WAIT_TIMEOUT) {
        LOGE("wait for sem eng_bt_open timout.[%d][%s][%d]\n");
        return;
    }
    LOGD("start: eng_bt_start_discovery(), bt_enabled=%d\n", bt_enabled.load());
    sleep(1);
    eng_bt_start_discovery();
    rc = wait_sem(&s_discovery_sem, BT_DISCOVERY_WAIT_S);
    if (rc == WAIT_NO_CLOCK)
        LOGD("clock_gettime fail.\n");
    else if (rc == WAIT_TIMEOUT)
        LOGE("wait for sem eng_bt_open timout[%d][%s][%d]\n");
}

int eng_bt_scan_start(void)
{
    // exchange sets the flag and returns its old value in one step, so of two callers arriving
    // together just one sees 0 and goes on. The other gets -1 and touches none of the shared
    // state.
    if (s_scanning.exchange(1)) {
        LOGD("mmitest a scan is already running\n");
        return -1;
    }
    LOGD("mmitest test scan begin\n");
    remove_bt_config();
    pthread_once(&s_sem_once, init_semaphores);
    // A post left by an earlier scan would end the first wait at once, before the new adapter has
    // reported anything.
    drain(&s_state_sem);
    drain(&s_discovery_sem);
    clear_devices();
    // A failed open skips discovery but not the shutdown below, which copes with a partly loaded
    // stack.
    if (eng_bt_open() == 0)
        scan_discover();
    LOGD("BT_DISCOVERY_STOPPED && start : eng_bt_disable\n");
    eng_bt_disable();
    // Waits for the adapter to report off before the stack is cleaned up. When it was never on, no
    // report is due and the wait normally runs its full 3 seconds.
    int rc = wait_sem(&s_state_sem, BT_STATE_WAIT_S);
    if (rc == WAIT_NO_CLOCK)
        LOGE("clock_gettime fail, errno:%d[%d][%s][%d]\n", errno);
    else if (rc == WAIT_TIMEOUT)
        LOGE("wait for sem eng_bt_disbale timout[%d][%s][%d]\n");
    LOGD("get BT_STATE_OFF sem 3 && start : cleanup and unload HAL, bt_enabled=%d\n", bt_enabled.load());
    // The interface is NULL when loading failed, and eng_bt_cleanup calls through it unchecked.
    if (sBtInterface)
        eng_bt_cleanup();
    // Comes after the cleanup, which could still set an alarm, and before the unload, since the
    // stored callback belongs to the stack.
    disarm_alarm();
    eng_bt_hal_unload();
    bt_enabled = 0;  // the next scan loads a fresh stack, which starts off
    LOGD("mmitest test scan end\n");
    // Cleared last, because from here on another scan may start and a waiting pre-test reads the
    // list. The 0 returned means the scan ran to its end, not that it found a device.
    s_scanning = 0;
    return 0;
}

void eng_bt_get_discovery_result(int count)
{
    bt_found_device list[BT_MAX_DEVICES];
    // The count is capped at the size of the local array before it is used as the copy limit.
    int n = eng_bt_found_devices(list, count < BT_MAX_DEVICES ? count : BT_MAX_DEVICES);
    LOGD("The Discoveryed Bluetooth Device List:\n");
    for (int i = 0; i < n; ++i)
        LOGD("Number:%02X  MAC: %s Name: %s \n", i, list[i].address_text, list[i].name);
}

int eng_bt_display(void)
{
    bt_found_device list[BT_MAX_DEVICES];
    int n = eng_bt_found_devices(list, BT_MAX_DEVICES);
    int row = 4;
    for (int i = 0; i < n; ++i) {
        // Five devices are listed in full; from a sixth on, one line of dots stands for the rest.
        // Seven devices thus show as five and the dots.
        if (i == 5) {
            ui_set_color(UI_COLOR_TEXT);
            row = ui_show_string(row, 0, "... ...");
            break;
        }
        char line[32];
        snprintf(line, sizeof line, "%s :", list[i].address_text);
        ui_set_color(UI_COLOR_PASS);
        row = ui_show_string(row, 0, line);
        ui_set_color(UI_COLOR_TEXT);
        row = ui_show_string(row, 0, list[i].name);
        LOGD("Display->Number:%02X  MAC: %s Name: %s \n", i, list[i].address_text, list[i].name);
    }
    // An empty list is the only failure: one device, even without a name, is enough to pass.
    if (n == 0) {
        ui_set_color(UI_COLOR_FAIL);
        ui_show_string(row, 0, "测试失败!");
        screen_flip();
        return -1;
    }
    ui_set_color(UI_COLOR_PASS);
    ui_show_string(row, 0, "测试成功!");
    screen_flip();
    return 0;
}

int test_bt_start(void)
{
    // Unlike the busy exits, which return RESULT_BACK and leave the stored result alone, a
    // completed scan always saves a pass or a fail.
    LOGD("enter\n");
    ui_clear_screen();
    ui_show_title("- 蓝牙");
    ui_set_color(UI_COLOR_TEXT);
    if (s_scanning) {
        // The list belongs to the background scan, whose pre-test judges it later.
        ui_show_string(3, 0, "蓝牙正在后台测试,请稍候测试");
        screen_flip();
        sleep(1);
        return RESULT_BACK;
    }
    ui_show_string(2, 0, "扫描中...");
    screen_flip();
    if (eng_bt_scan_start() != 0)
        return RESULT_BACK;  // a background scan began meanwhile
    eng_bt_get_discovery_result(eng_bt_device_count());
    int verdict = eng_bt_display() == -1 ? RESULT_FAIL : RESULT_PASS;
    clear_devices();
    sleep(1);
    save_result(CASE_BT, verdict);
    return verdict;
}

int test_bt_pretest(void)
{
    // The timed steps of a scan come to at most 3 + 1 + 20 + 3 = 27 seconds, so 35 leaves some
    // room for the stack's own calls. If the wait still runs out, the verdict is taken from the
    // devices listed so far.
    if (s_scanning && !scan_wait_idle(&s_scanning, BT_PRETEST_WAIT_S))
        LOGD("mmitest the background scan is still running\n");
    int verdict = eng_bt_device_count() > 0 ? RESULT_PASS : RESULT_FAIL;
    save_result(CASE_BT, verdict);
    return verdict;
}
