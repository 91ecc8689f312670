// Vibration and backlight: the phone vibrates while both backlights dim in halves.
#include "device_tests/vibrator.h"

#include "core/factory_log.h"
#include "screen/graphics.h"
#include "core/result_store.h"
#include "platform/sysfs.h"
#include "device_tests/handlers.h"
#include "screen/ui.h"

#include <stdlib.h>
#include <unistd.h>

#define VIBRATION_MS 2500
#define DIM_STEPS 5
#define DIM_STEP_US 500000

// Only the open-failed code of sysfs_write_int becomes -1; every other return gives 0. The two
// backlight setters below follow the same rule.
int enable_vibrator(int ms)
{
    if (sysfs_write_int(VIBRATOR_ENABLE, ms) == SYSFS_OPEN_FAILED) {
        LOGE("open %s failed[%d][%s][%d]\n", VIBRATOR_ENABLE);
        return -1;
    }
    return 0;
}

int en_lcd_backlight(int level)
{
    if (sysfs_write_int(LCD_BACKLIGHT, level) == SYSFS_OPEN_FAILED) {
        LOGE("open %s failed[%d][%s][%d]\n", LCD_BACKLIGHT);
        return -1;
    }
    return 0;
}

int en_key_backlight(int level)
{
    if (sysfs_write_int(KEY_BACKLIGHT, level) == SYSFS_OPEN_FAILED) {
        LOGE("open %s failed[%d][%s][%d]\n", KEY_BACKLIGHT);
        return -1;
    }
    return 0;
}

int max_lcd_backlight(void)
{
    char text[9];  // 8 bytes of digits at most
    int n = sysfs_read(LCD_BACKLIGHT_MAX, text, sizeof text);
    if (n == SYSFS_OPEN_FAILED) {
        LOGE("open %s fail[%d][%s][%d]\n", LCD_BACKLIGHT_MAX);
        return -1;
    }
    if (n <= 0) {
        LOGE(" read failed, ret=%d[%d][%s][%d]\n", n);
        return 0;
    }
    // atoi stops at the first character that is not a digit, and text without digits gives 0,
    // which the test treats as an unknown maximum.
    return atoi(text);
}

int max_key_backlight(void)
{
    char text[9];
    int n = sysfs_read(KEY_BACKLIGHT_MAX, text, sizeof text);
    if (n == SYSFS_OPEN_FAILED) {
        LOGE("open %s failed[%d][%s][%d]\n", KEY_BACKLIGHT_MAX);
        return -1;
    }
    if (n <= 0) {
        LOGE("read failed, ret=%d[%d][%s][%d]\n", n);
        return 0;
    }
    return atoi(text);
}

int test_vb_bl_start(void)
{
    int keyMax = max_key_backlight();
    int lcdMax = max_lcd_backlight();
    LOGD("mmitest key_max=%d, lcd_max=%d\n", keyMax, lcdMax);
    // Without a known maximum the LCD keeps its level: writing the shifted 0 or -1 would
    // leave the operator in front of a dark screen.
    int lcdKnown = lcdMax > 0;

    ui_clear_screen();
    ui_show_title("- 震动和背光");
    int row = ui_show_string(2, 0, "请观察背光亮度是否变化！");
    int endRow = ui_show_string(row, 0, "震动开始");
    screen_flip();
    // Started once, after the instructions are on the screen. The 2500 ms match the loop's five
    // steps of 500 ms, so the vibration ends at about the time its end is announced.
    enable_vibrator(VIBRATION_MS);
    for (int i = 0; i < DIM_STEPS; ++i) {
        if (lcdKnown)
            en_lcd_backlight(lcdMax >> i);
        // The shift by 0 makes the first step full brightness: a maximum of 255 gives 255, 127,
        // 63, 31 and 15.
        en_key_backlight(keyMax >> i);
        usleep(DIM_STEP_US);
    }
    ui_set_color(UI_COLOR_PASS);
    ui_show_string(endRow, 0, "震动结束");
    screen_flip();
    // Full brightness comes back before the wait for the buttons, so the operator can read them.
    if (lcdKnown)
        en_lcd_backlight(lcdMax);
    en_key_backlight(0);

    int verdict = ui_handle_button("成功", NULL, "失败");
    // The operator gives one answer for vibration and backlight together, so the same verdict is
    // stored under both case numbers.
    save_result(5, verdict & 0xff);
    save_result(4, verdict & 0xff);
    return verdict;
}
