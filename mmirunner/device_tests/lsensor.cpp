/*
 * Judges the proximity and light sensors from the events of their two input devices. The worker
 * takes one event at a time, and take_event updates the counters and redraws both readings. The
 * test passes by itself after at least two proximity events and two changes of the light value.
 * test_lsensor_start resets the statics and draws the first readings before the worker starts.
 */
#include "device_tests/lsensor.h"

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
#include <poll.h>
#include <pthread.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

static int g_proximity;
// Counts events, whether or not the value differs from the last; the light sensor is counted by
// changes instead.
static int g_proximity_events;
static int g_light;
static int g_light_changes;
static int g_light_passed;
static int g_show_row;
static time_t g_start;
static std::atomic<int> g_run;

void lsensor_show(void)
{
    ui_clear_rows(g_show_row, 2);
    ui_set_color(g_proximity_events >= 2 ? UI_COLOR_PASS : UI_COLOR_FAIL);
    int row = ui_show_string(g_show_row, 0,
                             g_proximity ? "Proximity Sensor Far" : "Proximity Sensor Near");
    char text[64];
    snprintf(text, sizeof text, "%s %d", "Light Sensor Lux: ", g_light);
    ui_set_color(g_light_passed ? UI_COLOR_PASS : UI_COLOR_FAIL);
    ui_show_string(row, 0, text);
    screen_flip();
}

static void show_open_failure(int fd)
{
    if (fd < 0) {
        ui_set_color(UI_COLOR_FAIL);
        // Just below the two rows that lsensor_show clears, so the message survives later redraws.
        ui_show_string(g_show_row + 2, 0, "打开传感器失败!!!");
        screen_flip();
    }
}

static void take_event(const struct input_event* ev)
{
    if (ev->type != EV_ABS)
        return;
    if (ev->code == ABS_DISTANCE) {
        ++g_proximity_events;
        g_proximity = ev->value;
    } else if (ev->code == ABS_MISC) {
        // The counter moves only when the value differs, and the first change is not enough. From
        // the initial 0, readings of 120, 120 and 300 pass at 300.
        if (ev->value != g_light && ++g_light_changes > 1)
            g_light_passed = 1;
        g_light = ev->value;
    } else {
        return;
    }
    lsensor_show();
}

// Waits up to a second on the open devices and takes one event, the proximity device first.
static void read_one_event(int pxy, int lux)
{
    struct pollfd fds[2] = {{pxy, POLLIN, 0}, {lux, POLLIN, 0}};  // poll skips a negative fd
    // The timeout lets the worker look at g_run again at least about once a second while the
    // sensors are silent.
    if (poll(fds, 2, 1000) <= 0)
        return;
    // If both devices have data, the light event stays queued and is found by a later call.
    int fd = (fds[0].revents & POLLIN) ? pxy : (fds[1].revents & POLLIN) ? lux : -1;
    struct input_event ev;
    if (fd >= 0 && read(fd, &ev, sizeof ev) == (ssize_t)sizeof ev)
        take_event(&ev);
}

void* lsensor_thread(void*)
{
    g_start = time(NULL);
    int pxy = get_sensor_name(sensor_name[SENSOR_PXY]);
    if (!sensor_name[SENSOR_PXY][0])
        LOGD("mmitest get pxy sensor %s failed\n", sensor_name[SENSOR_PXY]);
    show_open_failure(pxy);
    int lux = get_sensor_name(sensor_name[SENSOR_LUX]);
    if (!sensor_name[SENSOR_LUX][0])
        LOGD("mmitest get lux sensor %s failed\n", sensor_name[SENSOR_LUX]);
    show_open_failure(lux);
    if (pxy < 0 && lux < 0) {
        // Nothing to measure.
        ui_push_result(RESULT_FAIL);
    } else {
        // The sensor that is there is measured and shown; without the other the worker cannot
        // pass, so the operator judges.
        while (g_run == 1) {
            read_one_event(pxy, lux);
            // Both sensors must have responded, so with one device missing this is never reached
            // as true.
            if (g_light_passed && g_proximity_events > 1) {
                ui_push_result(RESULT_PASS);
                ui_set_color(UI_COLOR_PASS);
                ui_show_string(g_show_row + 2, 0, "测试成功!");
                screen_flip();
                sleep(1);
                break;
            }
        }
    }
    if (pxy >= 0)
        dev_close(pxy);
    if (lux >= 0)
        dev_close(lux);
    return NULL;
}

int test_lsensor_start(void)
{
    // Nonzero is shown as far, so the screen starts with "Far" until the first proximity event.
    g_proximity = 1;
    g_light = 0;
    g_proximity_events = 0;
    g_light_changes = 0;
    g_light_passed = 0;
    g_start = time(NULL);
    g_show_row = sensor_show_info("- 光距离传感器", "光距离传感器测试中...");
    lsensor_show();

    sensor_start();
    sensor_enable();
    int verdict = worker_test_run(g_run, lsensor_thread, 0, LSENSOR_CASE, NULL, NULL);
    sensor_stop();
    LOGD("mmitest casetime lsensor is %ld s\n", (long)(time(NULL) - g_start));
    return verdict;
}
