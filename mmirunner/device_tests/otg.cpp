// USB OTG: a worker watches the cable and a USB stick while the operator gives the verdict.
#include "device_tests/storage.h"

#include "platform/devroot.h"
#include "core/factory_log.h"
#include "screen/graphics.h"
#include "core/result_store.h"
#include "platform/sysfs.h"
#include "device_tests/handlers.h"
#include "screen/ui.h"
#include "device_tests/worker.h"

#include <atomic>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

// Both countdowns are in passes that sleep one second each, so the time on the clock runs slightly
// longer than the number shown.
#define OTG_CABLE_SECONDS 30
#define OTG_STICK_SECONDS 10
#define OTG_SETTLE_US 500000
// A pass with nothing to wait for still pauses, so the watch never spins.
#define OTG_IDLE_US 200000

// The worker loops only while this reads 1. test_otg_start hands it to worker_test_run, and the
// worker passes it along with each verdict it pushes.
static std::atomic<int> g_otg_run(0);

// Belongs to the worker alone, on its stack, so it needs no lock. cable_seen records that the host
// role was already shown for the present plug-in; it is cleared while the cable is out.
struct otg_watch {
    int cable_seen;
    int cable_left, stick_left;
};

static int otg_supported(void)
{
    char value[2];
    return sysfs_read(OTG_SUPPORT, value, sizeof value) > 0 && value[0] == '1';
}

// First sighting of the cable: its role; 1 when the phone is the host.
static int otg_show_role(void)
{
    ui_clear_rows(3, 2);
    ui_set_color(UI_COLOR_PASS);
    ui_show_string(3, 0, "OTG线已插入");
    // The role is read half a second after the plug is noticed, to let the mode node settle. If
    // neither mode text is found, row 4 stays blank and the cable is handled as not being host.
    usleep(OTG_SETTLE_US);
    char mode[13];
    sysfs_read(OTG_MODE, mode, sizeof mode);
    int host = strstr(mode, "Mode = 0x1") != NULL;
    ui_set_color(UI_COLOR_PASS);  // the handler's buttons may have changed it meanwhile
    if (host) {
        LOGD_AS("otg_check_thread", "mmitest %s  Mode = 0x1\n", OTG_MODE);
        ui_show_string(4, 0, "HOST端");
    } else if (strstr(mode, "Mode = 0x0")) {
        ui_show_string(4, 0, "DEVICE端");
    }
    screen_flip();
    return host;
}

// One pass with the host cable in. A stick unblocks the pass button and refills both countdowns.
// Without one the seconds run from 10 to 0 and then polling goes on every 200 ms, so a late stick
// still counts; running out does not fail the test here.
static void otg_check_stick(struct otg_watch* w, int row)
{
    ui_clear_rows(row, 4);
    struct stat st;
    if (dev_stat(USB_STICK, &st) == 0) {
        ui_set_color(UI_COLOR_PASS);
        row = ui_show_string(row, 0, "检测到U盘");
        char value[65], text[64];
        int n = sysfs_read(USB_STICK_SIZE, value, sizeof value);
        unsigned long sectors = n > 0 ? strtoul(value, NULL, 10) : 0;
        LOGD_AS("otg_check_thread", "%s /sys/block/sda/size value = %lu, read_len = %d \n\n", USB_STICK_SIZE, sectors, n);
        // The size node counts 512-byte sectors, 2048 to a MB: 31250000 >> 11 shows 15258 MB. An
        // unreadable size shows 0 MB, yet the stick still counts as detected.
        snprintf(text, sizeof text, "%s %ld MB", "U盘容量:", (long)(sectors >> 11));
        ui_show_string(row, 0, text);
        screen_flip();
        ui_pass_blocked = 0;
        w->cable_seen = 1;
        w->cable_left = OTG_CABLE_SECONDS;
        w->stick_left = OTG_STICK_SECONDS;
        usleep(OTG_IDLE_US);
        return;
    }
    ui_set_color(UI_COLOR_FAIL);
    if (w->stick_left > 0) {
        char text[64];
        snprintf(text, sizeof text, "%s, %ds", "正在检测U盘...", w->stick_left);
        ui_show_string(row, 0, text);
        --w->stick_left;
        screen_flip();
        sleep(1);
    } else {
        ui_show_string(row, 0, "未检测到U盘");
        screen_flip();
        usleep(OTG_IDLE_US);
    }
    // Without this the next pass would show the role again and refill the stick countdown, which
    // would then never reach 0.
    w->cable_seen = 1;
    w->cable_left = OTG_CABLE_SECONDS;
    ui_pass_blocked = 1;
}

// No cable: counts the operator's 30 seconds down; 1 when they are over (the test failed).
static int otg_wait_cable(struct otg_watch* w)
{
    ui_clear_rows(3, 4);
    ui_set_color(UI_COLOR_FAIL);
    if (w->cable_left <= 0) {
        ui_show_string(3, 0, "未检测到U盘");
        screen_flip();
        sleep(1);
        worker_push_result(RESULT_FAIL, g_otg_run);
        return 1;
    }
    char text[96];
    int row = ui_show_string(3, 0, "OTG线未插入");
    snprintf(text, sizeof text, "%s, %ds", "请在30s内插入OTG线及U盘", w->cable_left);
    ui_show_string(row, 0, text);
    screen_flip();
    sleep(1);
    --w->cable_left;
    // The next plug-in must show its role afresh, and that path also refills the stick countdown.
    w->cable_seen = 0;
    ui_pass_blocked = 1;
    return 0;
}

void* otg_check_thread(void*)
{
    struct otg_watch w = {0, OTG_CABLE_SECONDS, OTG_STICK_SECONDS};
    while (g_otg_run == 1) {
        if (!otg_supported()) {
            ui_set_color(UI_COLOR_FAIL);
            ui_show_string(3, 0, "不支持OTG功能");
            screen_flip();
            usleep(OTG_SETTLE_US);
            ui_pass_blocked = 1;
            worker_push_result(RESULT_BACK, g_otg_run);
            continue;
        }
        char state[5];
        sysfs_read(OTG_STATUS, state, sizeof state);
        if (strstr(state, "low")) {
            int row = 5;
            if (!w.cable_seen) {
                // In the device role cable_seen stays 0, so the role is read again about every
                // half second, and the refilled countdown keeps such a cable from using up the 30
                // seconds.
                if (!otg_show_role()) {
                    w.cable_left = OTG_CABLE_SECONDS;
                    w.stick_left = OTG_STICK_SECONDS;
                    continue;
                }
                w.stick_left = OTG_STICK_SECONDS;
            }
            otg_check_stick(&w, row);
        } else if (strstr(state, "hign")) {
            if (otg_wait_cable(&w))
                break;
        } else {
            usleep(OTG_IDLE_US);
        }
    }
    return NULL;
}

int test_otg_start(void)
{
    ui_clear_screen();
    ui_show_title("- OTG测试");
    ui_set_color(UI_COLOR_TEXT);
    ui_show_string(2, 0, "OTG测试开始：");
    screen_flip();
    return worker_test_run(g_otg_run, otg_check_thread, 10000, 25, "成功", "失败");
}
