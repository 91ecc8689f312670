#include "event_device.h"

#include "devroot.h"
#include "factory_log.h"

#include <fcntl.h>
#include <linux/input.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

int get_sensor_name(const char* name)
{
    // Every device name contains the empty text: an unconfigured name must match nothing.
    if (!name || !name[0])
        return -1;
    for (int i = 0; i < EVENT_DEVICE_MAX; ++i) {
        char path[64];
        snprintf(path, sizeof path, EVENT_DEVICE_PREFIX "%d", i);
        LOGD("input evt name = %s\n", path);
        struct stat st;
        if (dev_stat(path, &st) < 0) {
            LOGE("stat '%s' error![%d][%s][%d]\n", path);
            return -1;
        }
        int fd = dev_open(path, O_RDONLY, 0);
        if (fd < 0) {
            LOGE("Failed to open %s[%d][%s][%d]\n", path);
            continue;
        }
        // One byte short of the buffer, so a name of 32 characters or more stays terminated.
        char devName[EVENT_NAME_SIZE];
        memset(devName, 0, sizeof devName);
        if (dev_ioctl(fd, EVIOCGNAME(sizeof devName - 1), devName) > 0 && strstr(devName, name)) {
            LOGD("open '%s' OK\n", devName);
            if (fcntl(fd, F_SETFL, O_NONBLOCK) < 0)
                LOGE("fcntl: set to nonblock error![%d][%s][%d]\n");
            return fd;
        }
        LOGD("input evt name = %s, dev name = %s\n", path, devName);
        dev_close(fd);
    }
    return -1;
}
