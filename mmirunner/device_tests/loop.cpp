/*
 * Runs a microphone loop through the modem while the operator listens and decides. Both tests
 * share run_loop and differ only in case number, texts, mode and input device.
 */
#include "device_tests/loop.h"

#include "platform/audio.h"
#include "screen/graphics.h"
#include "core/result_store.h"
#include "screen/ui.h"

#include <unistd.h>

static int run_loop(int caseId, const char* title, const char* text, int mode, int outdevice,
                    int indevice)
{
    ui_clear_screen();
    ui_show_title(title);
    ui_clear_rows(2, 2);
    ui_set_color(UI_COLOR_TEXT);
    ui_show_string(2, 0, text);
    screen_flip();
    // Resets the loop before the new mode is switched on.
    audio_loop_reset();
    usleep(5 * 1000);
    audio_loop_on(mode, outdevice, indevice);
    int verdict = ui_handle_button("成功", NULL, "失败");
    // Must name the mode that was switched on above.
    audio_loop_off(mode);
    save_result(caseId, verdict & 0xff);
    return verdict;
}

int test_loop_main_start(void)
{
    return run_loop(LOOP_MAIN_CASE, "- 回环主路测试", "麦克风与扬声器回路测试中...",
                    AUDIO_MODE_MAIN_MIC, 2, 1);
}

int test_loop_aux_start(void)
{
    return run_loop(LOOP_AUX_CASE, "- 回环辅路测试", "麦克风与SPK回路测试中...",
                    AUDIO_MODE_AUX_MIC, 2, 2);
}
