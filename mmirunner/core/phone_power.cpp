// The two root entries that end the program: a plain reboot, and the factory reset through the
// recovery system.
#include "core/test_menu.h"

#include "platform/devroot.h"
#include "core/factory_log.h"

#include <cutils/android_reboot.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static const char k_recovery_args[] =
    "--wipe_data\n"
    "--locale=zh_CN\n"
    "--reason=wipe_data_via_recovery\n";

int phone_reboot(void)
{
    LOGD("==== phone_reboot enter ====\n\n");
    sync();
    android_reboot(ANDROID_RB_RESTART2, 0, "normal");
    return 0;
}

// Writes the recovery arguments as the whole command file. 0, or -1 with errno set. Recovery
// must never see a partial or stale command, so the file is truncated and every step checked.
static int write_recovery_command(void)
{
    int fd = dev_open(FACTORY_RESET_COMMAND, O_WRONLY | O_CREAT | O_TRUNC, 0777);
    if (fd < 0) {
        LOGE("open /cache/recovery/command failed[%d][%s][%d]\n");
        return -1;
    }
    size_t len = strlen(k_recovery_args), done = 0;
    while (done < len) {
        ssize_t n = write(fd, k_recovery_args + done, len - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            LOGE("write /cache/recovery/command failed[%d][%s][%d]\n");
            close(fd);
            return -1;
        }
        done += (size_t)n;
    }
    if (fsync(fd) < 0) {
        LOGE("sync /cache/recovery/command failed[%d][%s][%d]\n");
        close(fd);
        return -1;
    }
    if (close(fd) < 0) {
        LOGE("close /cache/recovery/command failed[%d][%s][%d]\n");
        return -1;
    }
    return 0;
}

int phone_shutdown(void)
{
    time_t start = time(NULL);
    if (dev_mkdir(FACTORY_RESET_DIR, 0777) < 0 && errno != EEXIST)
        LOGE("mkdir /cache/recovery/ failed.[%d][%s][%d]\n");
    if (write_recovery_command() < 0)
        return -1;
    sync();
    LOGD("mmitest select menu = <%s> consume time = %d\n", "< 恢复出厂设置",
         (int)(time(NULL) - start));
    usleep(200 * 1000);
    android_reboot(ANDROID_RB_RESTART2, 0, "recovery");
    return 0;
}
