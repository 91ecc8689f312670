/*
 * Opens the sensors hardware module and switches its sensors on and off. sensor_start fills the
 * shared handles, sensor_enable and activate_sensors use them, and sensor_stop switches the
 * sensors off, closes the device and clears the handles. With no device open the activation calls
 * do nothing, so a caller can go on after a failed start. The handles have no lock.
 */
#include "platform/sensor_hal.h"

#include "core/factory_log.h"
#include "screen/ui.h"

#include <hardware/hardware.h>
#include <hardware/sensors.h>
#include <stdint.h>

static struct sensors_module_t* g_module;
static struct sensors_poll_device_t* g_device;
static struct sensor_t const* g_list;
static int g_count;

int sensor_start(void)
{
    // A failed start must not leave the handles of an earlier run, whose device is closed.
    g_module = NULL;
    g_device = NULL;
    g_list = NULL;
    g_count = 0;
    const struct hw_module_t* module = NULL;
    int err = hw_get_module(SENSORS_HARDWARE_MODULE_ID, &module);
    if (err != 0) {
        LOGD("mmitest hw_get_module() failed (%s)\n", strerror(-err));
        return 0;
    }
    struct sensors_poll_device_t* device = NULL;
    err = sensors_open(module, &device);
    if (err != 0) {
        LOGD("mmitest sensors_open() failed (%s)\n", strerror(-err));
        return 0;
    }
    g_module = (struct sensors_module_t*)module;
    g_device = device;
    struct sensor_t const* list = NULL;
    int count = g_module->get_sensors_list(g_module, &list);
    // With an empty list g_count stays 0 but the device remains open, and sensor_stop still closes
    // it. The list is borrowed from the module and not freed here.
    if (count > 0 && list) {
        g_list = list;
        g_count = count;
    }
    return 0;
}

int activate_sensors(int index, int delay_ms, int enable)
{
    if (!g_device || index < 0 || index >= g_count)
        return 0;
    const struct sensor_t* s = &g_list[index];
    // Switched off first even when enabling, so the sensor starts afresh; if this fails, it is not
    // switched on.
    if (g_device->activate(g_device, s->handle, 0) != 0) {
        LOGD("mmitest deactivate() for '%s'failed\n", s->name);
        return 0;
    }
    if (!enable)
        return 0;
    if (g_device->activate(g_device, s->handle, 1) != 0) {
        LOGE("mmitest activate() for '%s'failed [%d][%s][%d]\n", s->name);
        return 0;
    }
    // setDelay takes nanoseconds: 1 ms becomes 1000000. The cast comes first because an int
    // product would overflow from 2148 ms on.
    g_device->setDelay(g_device, s->handle, (int64_t)delay_ms * 1000000);
    return 0;
}

void sensor_enable(void)
{
    for (int i = 0; i < g_count; ++i) {
        activate_sensors(i, 1, 1);
        LOGD("activate_sensors(ON) for '%s'\n", g_list[i].name);
    }
}

int sensor_stop(void)
{
    // Needs the device and the list, so it runs before the close and the clearing.
    for (int i = 0; i < g_count; ++i)
        activate_sensors(i, 0, 0);
    int err = 0;
    if (g_device) {
        err = sensors_close(g_device);
        if (err != 0)
            LOGE("mmitest sensors_close() failed[%d][%s][%d]\n");
    }
    g_module = NULL;
    g_device = NULL;
    g_list = NULL;
    g_count = 0;
    return err;
}

int sensor_count(void)
{
    return g_count;
}

int sensor_show_info(const char* title, const char* testing)
{
    ui_clear_screen();
    ui_show_title(title);
    ui_set_color(UI_COLOR_TEXT);
    int row = ui_show_string(2, 0, "传感器设备信息:");
    row = ui_show_string(row, 0, "BMA2X2");
    return ui_show_string(row + 1, 0, testing);
}
