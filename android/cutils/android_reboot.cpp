// android_reboot on the host: records the request for the simulator, then ends the process the
// way a reboot ends it (no exit handlers, no stdio flush).

#include <cutils/android_reboot.h>

#include "host_root.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The record file's folder, created when missing so that a fresh root records too.
void MakeRecordFolder(const char* recordPath)
{
    char folder[PATH_MAX];
    snprintf(folder, sizeof folder, "%s", recordPath);
    char* slash = strrchr(folder, '/');
    if (slash && slash != folder) {
        *slash = '\0';
        mkdir(folder, 0777);
    }
}

void Record(const char* line)
{
    char path[PATH_MAX];
    if (!host_device_path(ANDROID_HOST_REBOOT_RECORD, path, sizeof path))
        return;
    MakeRecordFolder(path);
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND, 0666);
    if (fd < 0)
        return;
    ssize_t written = write(fd, line, strlen(line));
    (void)written;  // the phone goes down whether or not the simulator hears of it
    fsync(fd);
    close(fd);
}

}  // namespace

extern "C" int android_reboot(unsigned cmd, int flags, const char* arg)
{
    char line[PATH_MAX];
    switch (cmd) {
    case ANDROID_RB_RESTART:
        snprintf(line, sizeof line, "restart\n");
        break;
    case ANDROID_RB_POWEROFF:
        snprintf(line, sizeof line, "poweroff\n");
        break;
    case ANDROID_RB_RESTART2:
        snprintf(line, sizeof line, "restart2 %.*s\n", (int)sizeof line - 16, arg ? arg : "");
        break;
    default:
        errno = EINVAL;
        return -1;
    }
    if (!(flags & ANDROID_RB_FLAG_NO_SYNC))
        sync();
    Record(line);
    _exit(0);
}
