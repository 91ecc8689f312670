// SD card: detected, its size, then a write and read-back under the mounted card.
#include "device_tests/storage.h"

#include "platform/devroot.h"
#include "core/factory_log.h"
#include "screen/graphics.h"
#include "core/result_store.h"
#include "platform/sysfs.h"
#include "device_tests/handlers.h"
#include "screen/ui.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define SD_OPEN_TRIES 6
#define SD_CHECK_BYTES 512
#define SD_PATH_MAX 4096

// Works in whatever directory the environment names, the secondary storage first, and does not
// check that a card is mounted there. Returns 0 only when all 512 bytes come back equal. The file
// test.txt is left in place and later runs overwrite its start.
int sdcard_rw(void)
{
    const char* dir = getenv("SECONDARY_STORAGE");
    if (!dir)
        dir = getenv("EXTERNAL_STORAGE");
    if (!dir) {
        LOGE("mmitest Can't find the external storage environment[%d][%s][%d]\n");
        return -1;
    }
    char path[SD_PATH_MAX];
    // snprintf returns the length it needed, so 4096 or more means the path was cut. errno is set
    // by hand because truncation does not set it.
    if (snprintf(path, sizeof path, "%s/test.txt", dir) >= (int)sizeof path) {
        errno = ENAMETOOLONG;
        LOGE("create %s failed[%d][%s][%d]\n", dir);
        return -1;
    }
    LOGD("mmitest the sdcard_testfile : %s\n", path);
    int fd = dev_open(path, O_RDWR | O_CREAT, 0666);
    if (fd < 0) {
        LOGE("create %s failed[%d][%s][%d]\n", path);
        return -1;
    }
    unsigned char data[SD_CHECK_BYTES], back[SD_CHECK_BYTES];
    // The pattern runs 0 to 255 twice: byte 256 holds 0 again and byte 511 holds 255.
    for (int i = 0; i < SD_CHECK_BYTES; ++i)
        data[i] = (unsigned char)(i % 256);
    memset(back, 0, sizeof back);
    int rc = -1;
    // A short write counts as a failure. After a full one the offset stands at 512, so the read
    // needs the seek back to 0 or it would start behind the data just written.
    if (dev_write(fd, data, sizeof data) != (ssize_t)sizeof data)
        LOGE("write data failed[%d][%s][%d]\n");
    else if (lseek(fd, 0, SEEK_SET) != 0 || dev_read(fd, back, sizeof back) != (ssize_t)sizeof back ||
             memcmp(data, back, sizeof data) != 0)
        LOGE("read data failed[%d][%s][%d]\n");
    else
        rc = 0;
    dev_close(fd);
    return rc;
}

// The card under its platform path, which can take a few seconds to appear.
static int open_platform_partition(void)
{
    // Six tries with a second after each failure, so a missing node costs about six seconds before
    // -1.
    for (int attempt = 0; attempt < SD_OPEN_TRIES; ++attempt) {
        int fd = dev_open(SD_PLATFORM_PARTITION, O_RDONLY, 0);
        if (fd >= 0)
            return fd;
        LOGD("open %s failed, times:%d\n", SD_PLATFORM_PARTITION, attempt);
        sleep(1);
    }
    LOGD("open %s failed, try times exceed the max open times\n", SD_PLATFORM_PARTITION);
    return -1;
}

// Size and read-write check of a detected card; the failure text to show (NULL: only the
// verdict line), or "" when the card passed.
static const char* check_card(int* row, int* platformFd)
{
    // Advances *row past the lines it draws and may leave an open descriptor in *platformFd, which
    // the caller closes whatever the result.
    char value[65];
    int n = sysfs_read(SD_SIZE, value, sizeof value);
    if (n == SYSFS_OPEN_FAILED) {
        LOGE("open %s failed[%d][%s][%d]\n", SD_SIZE);
        return "存储卡容量检测失败!";
    }
    if (n <= 0) {
        LOGE("read %s failed,read_len=%d[%d][%s][%d]\n", SD_SIZE, n);
        return "存储卡容量检测失败!";
    }
    unsigned long sectors = strtoul(value, NULL, 10);
    LOGD("%s value = %lu, read_len = %d\n", SD_SIZE, sectors, n);
    char text[64];
    ui_set_color(UI_COLOR_PASS);
    *row = ui_show_string(*row, 0, "存储卡容量:");
    // Sectors are 512 bytes, 2048 to a MB: 15523840 >> 11 gives 7580.
    snprintf(text, sizeof text, "%ld MB", (long)(sectors >> 11));
    *row = ui_show_string(*row, 0, text);

    *platformFd = open_platform_partition();
    if (*platformFd < 0)
        return NULL;
    // A failed mount is only logged, because the card may be mounted already; the write and
    // read-back decides.
    if (dev_mount(SD_PLATFORM_PARTITION, SD_MOUNT_POINT, "vfat", 0, NULL) < 0)
        LOGE("%s mount failed[%d][%s][%d]\n", SD_PLATFORM_PARTITION);
    if (sdcard_rw() < 0)
        return "读写测试失败!";
    return "";
}

int test_sdcard_start(void)
{
    ui_clear_screen();
    ui_show_title("- 存储卡");
    ui_set_color(UI_COLOR_TEXT);
    int row = ui_show_string(2, 0, "存储卡测试开始：");
    screen_flip();

    int platformFd = -1;
    const char* failure;
    // Opening the partition is the detection itself. The descriptor stays open until the result
    // has been shown.
    int fd = dev_open(SD_PARTITION, O_RDWR, 0);
    if (fd < 0) {
        LOGE("open %s failed[%d][%s][%d]\n", SD_PARTITION);
        failure = "未检测到存储卡";
    } else {
        ui_set_color(UI_COLOR_PASS);
        row = ui_show_string(row, 0, "检测到存储卡");
        failure = check_card(&row, &platformFd);
    }
    // NULL is a failure too, one without its own text. It is tested first so that failure[0] is
    // not read through a null pointer.
    int verdict = failure && !failure[0] ? RESULT_PASS : RESULT_FAIL;
    if (verdict == RESULT_PASS) {
        ui_set_color(UI_COLOR_PASS);
        row = ui_show_string(row, 0, "读写测试成功!");
        ui_show_string(row, 0, "测试成功!");
    } else {
        ui_set_color(UI_COLOR_FAIL);
        if (failure)
            row = ui_show_string(row, 0, failure);
        ui_show_string(row, 0, "测试失败!");
    }
    screen_flip();
    sleep(1);
    // Both descriptors start out or stay at -1 when their open failed or was not reached, so one
    // exit serves all outcomes.
    if (fd >= 0)
        dev_close(fd);
    if (platformFd >= 0)
        dev_close(platformFd);
    save_result(14, verdict);
    return verdict;
}

int test_sdcard_pretest(void)
{
    // The mount the shell command "mount -t vfat ..." would do, made directly; as there, its
    // result does not count.
    dev_mount(SD_PARTITION, SD_PRETEST_MOUNT_POINT, "vfat", 0, NULL);
    // Being able to open the partition is enough here; size and read-write are left to the full
    // test, which saves under the same case number 14.
    int fd = dev_open(SD_PARTITION, O_RDWR, 0);
    int verdict = fd >= 0 ? RESULT_PASS : RESULT_FAIL;
    if (fd >= 0)
        dev_close(fd);
    save_result(14, verdict);
    return verdict;
}
