/*
 * Judges the accelerometer from the ABS_X, ABS_Y and ABS_Z events of its input device.
 * test_gsensor_start resets the readings, draws one row per axis, switches the sensor on and runs
 * gsensor_thread, which leaves its result in g_verdict. The caller does nothing but wait in the
 * join while the thread runs, so the statics they share need no lock.
 */
#include "device_tests/gsensor.h"

#include "core/config.h"
#include "platform/devroot.h"
#include "core/factory_log.h"
#include "screen/graphics.h"
#include "core/result_store.h"
#include "platform/sensor_hal.h"
#include "device_tests/handlers.h"
#include "device_tests/worker.h"
#include "screen/ui.h"

#include <linux/input.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#define AXIS_COUNT 3

static int g_value[AXIS_COUNT];
// Latched: an axis that has passed once stays passed, so the phone can be turned to bring each
// axis to one g in turn.
static int g_pass[AXIS_COUNT];
static int g_axis_row[AXIS_COUNT];
static time_t g_start;
static int g_verdict;

int gsensor_axis_check(int value)
{
    // Drivers that report in micro-g give values above 10000.
    if (value > 10000)
        value /= 1000;
    // The bounds are inclusive: 925 and -1123 pass, 924 and 1124 do not. A reading of 980000
    // arrives here as 980 and passes.
    return (value >= 925 && value <= 1123) || (value >= -1123 && value <= -925) ? 0 : -1;
}

// One event from the device, if one is there within a second.
static void read_axis_event(int fd)
{
    struct input_event ev;
    // Without a usable event the last readings stay as they are, and the caller still gets to its
    // time check.
    if (!read_input_event(fd, 1000, &ev) || ev.type != EV_ABS)
        return;
    if (ev.code == ABS_X)
        g_value[0] = ev.value;
    else if (ev.code == ABS_Y)
        g_value[1] = ev.value;
    else if (ev.code == ABS_Z)
        g_value[2] = ev.value;
}

static int all_passed(void)
{
    return g_pass[0] && g_pass[1] && g_pass[2];
}

void* gsensor_thread(void* arg)
{
    int* row = (int*)arg;
    static const char* const passLog[AXIS_COUNT] = {"x_pass\n", "y_pass\n", "z_pass\n"};
    for (int i = 0; i < AXIS_COUNT; ++i)
        g_pass[i] = 0;
    g_start = time(NULL);
    const char* name = sensor_name[SENSOR_ACC];
    int fd = get_sensor_name(name);
    if (!name[0])
        LOGD("mmitest get tp sensor %s failed\n", name);
    if (fd < 0) {
        // Without its device the test cannot pass: it fails now rather than in 20 seconds.
        ui_set_color(UI_COLOR_FAIL);
        ui_show_string(*row, 0, "打开传感器失败!!!");
        screen_flip();
        g_verdict = RESULT_FAIL;
        return NULL;
    }
    time_t first = time(NULL);
    for (;;) {
        // Taken before the wait for an event, so the limit applies to the start of a round: one
        // begun 19 seconds after first is followed by another, one begun at 20 is the last.
        time_t t = time(NULL);
        ui_set_color(UI_COLOR_PASS);
        read_axis_event(fd);
        for (int i = 0; i < AXIS_COUNT; ++i) {
            // An axis that has already passed is skipped, so its mark is logged and drawn once.
            if (g_pass[i] || gsensor_axis_check(g_value[i]) != 0)
                continue;
            g_pass[i] = 1;
            LOGD("%s", passLog[i]);
            ui_show_string(g_axis_row[i], 5, "通过！");
            screen_flip();
        }
        if (all_passed())
            break;
        usleep(2000);
        if (t - first > GSENSOR_TIME_LIMIT)
            break;
    }
    dev_close(fd);
    g_verdict = all_passed() ? RESULT_PASS : RESULT_FAIL;
    return NULL;
}

int test_gsensor_start(void)
{
    // Zero lies outside the one-g window, so no axis can pass before its first event.
    for (int i = 0; i < AXIS_COUNT; ++i)
        g_value[i] = 0;
    // Stands as the result if the thread cannot be created.
    g_verdict = RESULT_FAIL;
    g_start = time(NULL);
    int row = sensor_show_info("- 加速度传感器", "加速度传感器测试中...");
    row = ui_show_string(row, 0, "请手机水平、垂直和横向摆放！");
    ui_set_color(UI_COLOR_PASS);
    static const char* const labels[AXIS_COUNT] = {"X轴:", "Y轴:", "Z轴:"};
    for (int i = 0; i < AXIS_COUNT; ++i) {
        g_axis_row[i] = row;
        row = ui_show_string(row, 0, labels[i]);
    }
    screen_flip();

    sensor_start();
    sensor_enable();
    pthread_t thread;
    // The thread gets the address of a local variable; the join keeps this frame alive while it is
    // in use.
    if (pthread_create(&thread, NULL, gsensor_thread, &row) == 0)
        pthread_join(thread, NULL);
    else
        LOGE("mmitest cannot start gsensor_thread[%d][%s][%d]\n");

    ui_set_color(g_verdict == RESULT_PASS ? UI_COLOR_PASS : UI_COLOR_FAIL);
    ui_show_string(row, 0, g_verdict == RESULT_PASS ? "测试成功!" : "测试失败!");
    screen_flip();
    sensor_stop();
    save_result(GSENSOR_CASE, g_verdict);
    LOGD("mmitest casetime gsensor is %ld s\n", (long)(time(NULL) - g_start));
    return g_verdict;
}
