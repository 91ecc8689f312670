// The input-device finder every sensor test uses, and the screen colour and key tests.
#include "device_tests/handlers.h"

#include "core/config.h"
#include "platform/devroot.h"
#include "core/factory_log.h"
#include "screen/graphics.h"
#include "core/result_store.h"
#include "screen/ui.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <linux/input.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#define INPUT_EVENT_NODES 16
#define CASE_LCD 0
#define CASE_KEY 3
#define KEY_TEST_SECONDS 20
#define KEY_LIST_FIRST_ROW 4

// Returns an open descriptor, set to non-blocking, that the caller must close, or -1. The first
// node whose device name contains the text wins, so "key" would accept "gpio-keys".
int get_sensor_name(const char* name)
{
    // Every device name contains the empty text: an unconfigured name must match nothing.
    if (!name || !name[0])
        return -1;
    for (int i = 0; i < INPUT_EVENT_NODES; ++i) {
        char path[64];
        snprintf(path, sizeof path, "/dev/input/event%d", i);
        LOGD("input evt name = %s\n", path);
        struct stat st;
        // A missing node ends the whole search, since event numbers are taken to have no gaps; a
        // node that exists but will not open is merely skipped.
        if (dev_stat(path, &st) < 0) {
            LOGE("stat '%s' error![%d][%s][%d]\n", path);
            return -1;
        }
        int fd = dev_open(path, O_RDONLY, 0);
        if (fd < 0) {
            LOGE("Failed to open %s[%d][%s][%d]\n", path);
            continue;
        }
        // The ioctl may fill at most 31 bytes, so the zeroed last byte keeps the name terminated
        // for strstr. Text beyond the 31st byte cannot match.
        char devName[32];
        memset(devName, 0, sizeof devName);
        int len = dev_ioctl(fd, EVIOCGNAME(sizeof devName - 1), devName);
        if (len > 0 && strstr(devName, name)) {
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

static void sleep_ms(int ms)
{
    usleep((useconds_t)ms * 1000);
}

// Shows each colour for half a second, about 2.5 seconds in all, before the buttons appear. The
// program measures nothing: the verdict is the operator's.
int test_lcd_start(void)
{
    static const int colors[][3] = {
        {255, 255, 255}, {0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255},
    };
    ui_clear_screen();
    for (const auto& c : colors) {
        ui_fill_screen(c[0], c[1], c[2]);
        screen_flip();
        sleep_ms(500);
    }
    ui_clear_screen();
    ui_show_title("- 屏幕");
    screen_color(255, 255, 255, 255);
    int row = ui_show_string(2, 0, "测试结束!!!");
    ui_set_color(UI_COLOR_PASS);
    ui_show_string(row, 0, "是否看到了白黑红绿蓝5种颜色？");
    screen_flip();
    int verdict = ui_handle_button("成功", NULL, "失败");
    save_result(CASE_LCD, verdict & 0xff);
    return verdict;
}

// Redraws the whole list after each key, taking the next row from ui_show_string rather than
// assuming one row per text.
static void draw_key_list(void)
{
    int row = KEY_LIST_FIRST_ROW;
    for (int i = 0; i < key_count; ++i) {
        ui_set_color(key_info[i].tested ? UI_COLOR_PASS : UI_COLOR_FAIL);
        row = ui_show_string(row, 0, key_info[i].text);
    }
    screen_flip();
}

// Marks every untested record of the key; how many it marked.
static int mark_key(int key)
{
    int marked = 0;
    for (int i = 0; i < key_count; ++i) {
        // A repeated press marks nothing, so the caller's count cannot pass key_count. A key
        // listed in two records marks both and adds 2 at once.
        if (key_info[i].key == key && !key_info[i].tested) {
            key_info[i].tested = 1;
            ++marked;
        }
    }
    return marked;
}

int test_key_start(void)
{
    struct timespec deadline;
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += KEY_TEST_SECONDS;  // for the whole test, not per key
    LOGD("mmitest start\n");
    ui_clear_screen();
    ui_show_title("- 按键");
    ui_set_color(UI_COLOR_PASS);
    ui_show_string(2, 0, "请分别点击如下按键：");
    for (int i = 0; i < key_count; ++i)
        key_info[i].tested = 0;
    // Keys left from the previous screen must not count as pressed here.
    ui_flush_keys();
    int count = 0, key = 0;
    for (;;) {
        // Drawing comes before the exit test, so the last key pressed turns to the pass colour
        // before the result appears. An empty list leaves here without waiting.
        draw_key_list();
        if (count >= key_count || key == UI_KEY_TIMEOUT)
            break;
        key = ui_wait_key(&deadline);
        LOGD("mmitest key = %d\n", key);
        if (key != UI_KEY_TIMEOUT)
            count += mark_key(key);
        LOGD("mmitest count=%d\n", count);
    }
    LOGD("mmitest key over\n");
    // Only a timeout fails: the loop's other way out is a full count.
    int verdict = key == UI_KEY_TIMEOUT ? RESULT_FAIL : RESULT_PASS;
    ui_set_color(verdict == RESULT_PASS ? UI_COLOR_PASS : UI_COLOR_FAIL);
    ui_show_string(KEY_LIST_FIRST_ROW + key_count + 2, 0,
                   verdict == RESULT_PASS ? "测试成功!" : "测试失败!");
    screen_flip();
    sleep(1);
    save_result(CASE_KEY, verdict);
    return verdict;
}
