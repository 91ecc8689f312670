// Internal eMMC: present or not, and its size; measured, the operator is not asked.
#include "device_tests/storage.h"

#include "platform/devroot.h"
#include "core/factory_log.h"
#include "screen/graphics.h"
#include "core/result_store.h"
#include "platform/sysfs.h"
#include "device_tests/handlers.h"
#include "screen/ui.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

int test_emmc_start(void)
{
    ui_clear_screen();
    ui_show_title("- EMMC");
    screen_flip();

    char text[128];
    // Stays a failure unless the block device exists and its size can be read, so every other path
    // saves a failure.
    int verdict = RESULT_FAIL;
    int row = 2;
    struct stat st;
    // Presence is judged by the device node alone; nothing is read from or written to the storage
    // itself.
    if (dev_stat(EMMC_BLOCK, &st) < 0) {
        ui_set_color(UI_COLOR_FAIL);
        snprintf(text, sizeof text, "%s%s", "卡状态:", "无内部存储卡");
        row = ui_show_string(row, 0, text);
        ui_show_string(row, 0, "测试失败!");
    } else {
        ui_set_color(UI_COLOR_PASS);
        snprintf(text, sizeof text, "%s%s", "卡状态:", "有内部存储卡");
        row = ui_show_string(row, 0, text);
        char value[65];
        int n = sysfs_read(EMMC_SIZE, value, sizeof value);
        // An empty node is treated like a failed read.
        if (n <= 0) {
            ui_set_color(UI_COLOR_FAIL);
            ui_show_string(row, 0, "测试失败!");
        } else {
            float sectors = strtof(value, NULL);
            LOGD("sys/block/mmcblk0/size value = %f, read_len = %d \n", sectors, n);
            // The node counts 512-byte sectors: half of that is KiB, and two divisions by 1024
            // give GiB. For example, 61071360 sectors are 30535680 KiB, 29820 MiB, shown as 29.12
            // GB.
            snprintf(text, sizeof text, "%s %4.2f GB", "内部存储容量:", sectors * 0.5f / 1024 / 1024);
            row = ui_show_string(row, 0, text);
            ui_show_string(row, 0, "测试成功!");
            verdict = RESULT_PASS;
        }
    }
    screen_flip();
    sleep(1);
    save_result(45, verdict);
    return verdict;
}
