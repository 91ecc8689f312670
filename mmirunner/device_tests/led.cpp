// Status LED: red, green and blue in turn, each for half a second, while the operator watches.
#include "device_tests/vibrator.h"

#include "core/factory_log.h"
#include "screen/graphics.h"
#include "core/result_store.h"
#include "platform/sysfs.h"
#include "device_tests/handlers.h"
#include "screen/ui.h"
#include "device_tests/worker.h"

#include <atomic>
#include <unistd.h>

#define LED_ON 200
#define LED_ROW 6
#define LED_LABEL_CHARS 7
#define LED_SHOW_US 500000

static std::atomic<int> g_led_run(0);

// Only a failed open counts as an error. led_thread ignores the result, so a missing node is
// logged and the operator simply sees no light for that colour.
int ledSetValue_red(int value)
{
    if (sysfs_write_int(LED_RED, value) == SYSFS_OPEN_FAILED) {
        LOGE("open %s fail[%d][%s][%d]\n", LED_RED);
        return -1;
    }
    return 0;
}

int ledSetValue_green(int value)
{
    if (sysfs_write_int(LED_GREEN, value) == SYSFS_OPEN_FAILED) {
        LOGE("open %s fail[%d][%s][%d]\n", LED_GREEN);
        return -1;
    }
    return 0;
}

int ledSetValue_blue(int value)
{
    if (sysfs_write_int(LED_BLUE, value) == SYSFS_OPEN_FAILED) {
        LOGE("open %s fail[%d][%s][%d]\n", LED_BLUE);
        return -1;
    }
    return 0;
}

// The column that centres a label of seven CJK characters.
static int label_column(void)
{
    int cjkW, cjkH, asciiW, asciiH;
    font_get_metrics(&cjkW, &cjkH, &asciiW, &asciiH);
    unsigned half = (unsigned)ui_columns() / 2;
    // Half the label's width, counted in ASCII columns. With 32-pixel CJK and 16-pixel ASCII
    // characters it is 7 * 32 / 2 / 16 = 7; on a 40-column screen the label then starts at 20 - 1
    // - 7 = 12.
    unsigned label = asciiW > 0 ? (LED_LABEL_CHARS * (unsigned)cjkW / 2) / (unsigned)asciiW : 0;
    // The comparison comes first because the unsigned subtraction would wrap round for a label
    // wider than the screen; such a label starts at column 0.
    int pos = half > label ? (int)(half - 1 - label) : 0;
    LOGD_AS("led_thread", "mmitest cwidth = %d,ewidth=%d,pos= %d\n", cjkW, asciiW, pos);
    return pos;
}

void* led_thread(void*)
{
    // The order must match the red, green, blue order that the prompt asks the operator to check.
    static const struct {
        int (*set)(int);
        const char* label;
    } colors[] = {
        {ledSetValue_red, "状态指示灯红色"},
        {ledSetValue_green, "状态指示灯绿色"},
        {ledSetValue_blue, "状态指示灯蓝色"},
    };
    int pos = label_column();
    ui_set_color(UI_COLOR_PASS);
    ui_show_string(2, 0, "请观察LED指示灯是否按照红绿蓝3种颜色顺序显示?");
    screen_flip();
    // Checked only between full rounds, so the worker can run on for about 1.5 seconds after the
    // flag is cleared.
    while (g_led_run == 1) {
        for (size_t i = 0; i < sizeof colors / sizeof colors[0]; ++i) {
            colors[i].set(LED_ON);
            if (i > 0)
                ui_clear_rows(LED_ROW, 1);
            ui_set_color(UI_COLOR_FAIL);
            ui_show_string(LED_ROW, pos, colors[i].label);
            screen_flip();
            usleep(LED_SHOW_US);
            colors[i].set(0);
            ui_clear_rows(LED_ROW, 1);
            screen_flip();
        }
    }
    return NULL;
}

int test_led_start(void)
{
    ui_clear_screen();
    ui_show_title("- LED指示灯");
    LOGD("mmitest start\n");
    return worker_test_run(g_led_run, led_thread, 10000, 44, "成功", "失败");
}
