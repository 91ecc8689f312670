// FM radio: the worker waits for the headset, seeks the first station, measures its signal and
// gives the verdict.
#include "device_tests/fm.h"

#include "platform/devroot.h"
#include "core/factory_log.h"
#include "platform/fm_ioctl.h"
#include "screen/graphics.h"
#include "core/result_store.h"
#include "device_tests/handlers.h"
#include "screen/ui.h"
#include "device_tests/worker.h"

#include <atomic>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

// In tenths of a megahertz: 875 is 87.5 MHz. The frequencies passed to the driver and shown on the
// screen use the same unit.
#define FM_START_FREQ 875
#define FM_BAND 1
#define FM_SPACE 1
#define FM_SEEK_UP 1
#define FM_SEEK_THRESHOLD 4
#define FM_PASS_DBM (-105)
// The headset wait re-reads the switch this often rather than without a pause.
#define FM_HEADSET_POLL_US 50000

static std::atomic<int> g_fm_run(0);
// Kept between calls of fm_check_headset; -1 means closed. Every open needs a close, or the next
// open is refused.
static int g_headset_fd = -1;
// The next free row. show_line moves it down, and the result screens start from it.
static int g_fm_row;

// Opens, reads or closes the headset switch, returning 0 or -1; any command other than open and
// read closes. out is used by the read alone, so the others may pass NULL.
int fm_check_headset(int command, int* out)
{
    if (command == FM_HEADSET_OPEN) {
        if (g_headset_fd >= 0) {
            LOGD("headset device already open !\n");
            return -1;
        }
        g_headset_fd = dev_open(HEADSET_STATE, O_RDONLY, 0);
        if (g_headset_fd < 0) {
            LOGE("headset device open failed![%d][%s][%d]\n");
            return -1;
        }
        LOGD("open headset device success, fd =  %d\n", g_headset_fd);
        return 0;
    }
    if (command == FM_HEADSET_READ) {
        char value[9];
        // Reading at offset 0 gets the current state each time without reopening the node, which
        // suits the polling in wait_headset.
        ssize_t n = g_headset_fd >= 0 ? dev_pread(g_headset_fd, value, sizeof value - 1, 0) : -1;
        if (n < 0) {
            LOGD("read fd failed\n");
            return -1;
        }
        // At most 8 bytes were read, so the terminator fits in the ninth.
        value[n] = '\0';
        *out = atoi(value);
        return 0;
    }
    if (g_headset_fd < 0) {
        LOGD("headset device already close !\n");
        return -1;
    }
    dev_close(g_headset_fd);
    g_headset_fd = -1;
    return 0;
}

static int COM_open_dev(void)
{
    LOGD("COM_open_dev start.\n");
    int fd = dev_open(FM_DEVICE, O_RDWR, 0);
    int ret = fd < 0 ? -1 : 0;
    if (fd < 0)
        LOGE("Open %s failed, %s.[%d][%s][%d]\n", FM_DEVICE, strerror(errno));
    LOGD("[fd=%d] [ret=%d].\n", fd, ret);
    return fd;
}

static int COM_close_dev(int fd)
{
    __android_log_print(ANDROID_LOG_INFO, FACTORY_TAG, "%s: COM_close_dev start.\n", __func__);
    int ret = dev_close(fd);
    if (ret < 0)
        LOGE("fm closed failed![%d][%s][%d]\n");
    return ret;
}

// On failure this closes fd itself, so the caller must neither use nor close it afterwards.
static int COM_pwr_up(int fd)
{
    struct fm_tune_parm parm = {0, FM_BAND, FM_SPACE, 0, FM_START_FREQ};
    int ret = dev_ioctl(fd, FM_IOCTL_POWERUP, &parm);
    if (ret < 0) {
        LOGE("fm power up failed.[%d][%s][%d]\n");
        if (dev_close(fd) < 0)
            LOGE("FM close failed![%d][%s][%d]\n");
    }
    LOGD("[fd=%d] [ret=%d].\n", fd, ret);
    return ret;
}

static int COM_pwr_down(int fd, int type)
{
    LOGD("power down [type=%d].\n", type);
    int ret = dev_ioctl(fd, FM_IOCTL_POWERDOWN, &type);
    if (ret < 0)
        LOGE("fm power down failed![%d][%s][%d]\n");
    return ret;
}

// The first station up from 87.5 MHz into *freq; 0, or -1 when none was found.
static int COM_seek(int fd, int* freq)
{
    // The frequency field works both ways: it carries the start of the search in and the station
    // found out. It is copied to the caller only when the call returns 0.
    struct fm_seek_parm parm = {0, FM_BAND, FM_SPACE, 0, FM_SEEK_UP, FM_SEEK_THRESHOLD, FM_START_FREQ};
    int ret = dev_ioctl(fd, FM_IOCTL_SEEK, &parm);
    if (ret == 0) {
        *freq = parm.freq;
        LOGD("mmitest new freq write=%d\n", *freq);
    }
    LOGD("[fd=%d] [ret=%d].\n", fd, ret);
    return ret;
}

static void COM_tune(int fd, int freq)
{
    struct fm_tune_parm parm = {0, FM_BAND, FM_SPACE, 0, (uint16_t)freq};
    int ret = dev_ioctl(fd, FM_IOCTL_TUNE, &parm);
    if (ret < 0)
        LOGE("fm tune failed![%d][%s][%d]\n");
    LOGD("[fd=%d] [freq=%d] [ret=%d].\n", fd, freq, ret);
}

// The raw signal value; 0 when it cannot be read.
static int COM_get_rssi(int fd)
{
    int rssi = 0;
    int ret = dev_ioctl(fd, FM_IOCTL_GETRSSI, &rssi);
    if (ret < 0) {
        LOGE("FM get rssi faild:%d![%d][%s][%d]\n", ret);
        // 0 turns into 0 dBm in show_measurement, which lies outside the passing range, so an
        // unreadable signal fails the test.
        return 0;
    }
    LOGD_AS("fm_start", "mmitest FM get rssi = %d\n", rssi);
    return rssi;
}

// Moves g_fm_row on, so successive messages appear below each other.
static void show_line(int color, const char* text)
{
    ui_clear_rows(g_fm_row, 1);
    ui_set_color(color);
    g_fm_row = ui_show_string(g_fm_row, 0, text);
}

// Waits for the headset; 0 once it is in, -1 when the test ended first or the switch failed.
static int wait_headset(void)
{
    int state = 0;
    if (fm_check_headset(FM_HEADSET_OPEN, NULL) < 0 || fm_check_headset(FM_HEADSET_READ, &state) < 0) {
        LOGD_AS("fm_start", "mmitest open %s failed\n", HEADSET_STATE);
        // Also closes the switch when the open worked but the first read failed, so that a later
        // run can open it again.
        fm_check_headset(FM_HEADSET_CLOSE, NULL);
        return -1;
    }
    while (state == 0) {
        // Checked before every pause, so the wait ends within about one poll interval of the flag
        // changing. The block on the pass choice is lifted on the way out because ui_pass_blocked
        // outlives this test.
        if (g_fm_run != 1) {
            fm_check_headset(FM_HEADSET_CLOSE, NULL);
            ui_pass_blocked = 0;
            return -1;
        }
        LOGD_AS("fm_start", "mmitest headset out\n");
        ui_clear_rows(g_fm_row, 1);
        ui_set_color(UI_COLOR_FAIL);
        ui_show_string(g_fm_row, 0, "请插入耳机!");
        screen_flip();
        ui_pass_blocked = 1;
        usleep(FM_HEADSET_POLL_US);
        // Once waiting, a failed read counts as no headset and the wait goes on; only a failure of
        // the very first read ends the test.
        if (fm_check_headset(FM_HEADSET_READ, &state) < 0)
            state = 0;
    }
    ui_pass_blocked = 0;
    if (fm_check_headset(FM_HEADSET_CLOSE, NULL) < 0) {
        LOGD_AS("fm_start", "mmitest close %s failed\n", HEADSET_STATE);
        return -1;
    }
    LOGD_AS("fm_start", "mmitest headset in\n");
    return 0;
}

static void show_no_station(void)
{
    ui_clear_rows(g_fm_row, 1);
    screen_flip();
    ui_clear_rows(g_fm_row, 2);
    ui_set_color(UI_COLOR_FAIL);
    int row = ui_show_string(g_fm_row, 0, "弱信号，搜台超时");
    ui_show_string(row, 0, "收音机测试失败");
    screen_flip();
    LOGD_AS("fm_start", "mmitest get rssi failed\n");
    sleep(1);
}

static int show_measurement(int freq, int rssi)
{
    // The driver's value is taken as tenths without the minus sign, and the division drops the
    // remainder: 873 gives -87 and passes, 1059 gives -105 and just passes, 1060 gives -106 and
    // fails.
    int dbm = -(rssi / 10);
    // The upper limit rejects 0 and positive results, which come from raw values below 10.
    int pass = dbm >= FM_PASS_DBM && dbm <= -1;
    char text[96];
    ui_clear_rows(g_fm_row, 1);
    screen_flip();
    ui_set_color(UI_COLOR_PASS);
    // The last digit is the decimal: 1017 is shown as 101.7.
    snprintf(text, sizeof text, "%s:%d.%dMHz", "设置接收频率", freq / 10, freq % 10);
    int row = ui_show_string(g_fm_row, 0, text);
    snprintf(text, sizeof text, "%s:%d(dBm)", "当前信号强度", dbm);
    row = ui_show_string(row, 0, text);
    ui_set_color(pass ? UI_COLOR_PASS : UI_COLOR_FAIL);
    // The limit is written out in both formats, so it has to be changed together with FM_PASS_DBM.
    snprintf(text, sizeof text, pass ? "%s>=-105(dBm)" : "%s<-105(dBm)", "当前信号强度");
    row = ui_show_string(row, 0, text);
    ui_show_string(row, 0, pass ? "收音机测试通过" : "收音机测试失败");
    screen_flip();
    sleep(1);
    return pass ? RESULT_PASS : RESULT_FAIL;
}

// Powers up, seeks, tunes and reads the signal; the verdict.
static int measure(void)
{
    int fd = COM_open_dev();
    // Nothing is left to close here: either the open failed, or COM_pwr_up has already closed the
    // descriptor.
    if (fd < 0 || COM_pwr_up(fd) < 0) {
        LOGD_AS("fm_start", "mmitest open %s failed\n", FM_DEVICE);
        return RESULT_FAIL;
    }
    int freq = 0;
    // From here on the radio is powered, so each way out has to power it down and close it. This
    // one does so before the message, which holds the screen for a second.
    if (COM_seek(fd, &freq) < 0) {
        COM_pwr_down(fd, 0);
        COM_close_dev(fd);
        show_no_station();
        return RESULT_FAIL;
    }
    COM_tune(fd, freq);
    // Must come after tuning and before power-down, as the signal belongs to the station the
    // receiver is set to.
    int rssi = COM_get_rssi(fd);
    COM_pwr_down(fd, 0);
    // A failed close fails the test even with a good signal, and the measurement is then not
    // shown.
    if (COM_close_dev(fd) < 0) {
        LOGD_AS("fm_start", "mmitest close %s failed\n", FM_DEVICE);
        return RESULT_FAIL;
    }
    return show_measurement(freq, rssi);
}

// The worker's body; each path pushes one result. The run flag can end the headset wait, but it is
// not looked at while measure runs.
void* fm_start(void*)
{
    if (wait_headset() < 0) {
        worker_push_result(RESULT_FAIL, g_fm_run);
        return NULL;
    }
    show_line(UI_COLOR_PASS, "耳机已插入!");
    screen_flip();
    show_line(UI_COLOR_PASS, "正在搜台...");
    screen_flip();
    worker_push_result(measure(), g_fm_run);
    return NULL;
}

int test_fm_start(void)
{
    // Set before the worker starts, since the row keeps its value from an earlier run and the
    // worker begins drawing from it.
    g_fm_row = 2;
    ui_clear_screen();
    ui_show_title("- 收音机");
    screen_flip();
    return worker_test_run(g_fm_run, fm_start, 20000, 18, "成功", "失败");
}
