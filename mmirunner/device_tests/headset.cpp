/*
 * Follows the headset switch and button from one worker thread and counts button changes until the
 * test passes. test_headset_start resets the statics and hands headset_check_thread to
 * worker_test_run. Each round reads the switch; a new state redraws the screen and sets up the
 * audio loop to match, and button events are read only while a headset is plugged in. After the
 * reset, the state and button statics are used by the worker alone, so they have no lock.
 */
#include "device_tests/headset.h"

#include "platform/audio.h"
#include "platform/devroot.h"
#include "core/factory_log.h"
#include "screen/graphics.h"
#include "core/result_store.h"
#include "device_tests/handlers.h"
#include "device_tests/worker.h"
#include "screen/ui.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#define SWITCH_READ_MAX 8

static std::atomic<int> g_run;
static int g_state;         // switch state, -1 before the first read
static int g_button;        // button state, -1 unknown
static int g_changes;       // button changes counted
static int g_button_row;    // row of the button state
static int g_rows_end;      // the row after the last one drawn
static int g_loop_mode;     // loop mode of the last headset plugged

int headset_keypressed(int fd)
{
    struct pollfd p = {fd, POLLIN, 0};
    // The timeout also limits how long the worker goes without rereading the switch when no button
    // is pressed.
    if (poll(&p, 1, 500) <= 0 || !(p.revents & POLLIN))
        return -1;
    struct input_event ev;
    int ret = (int)read(fd, &ev, sizeof ev);
    if (ret < (int)sizeof ev) {
        LOGD("read event too small %d\n", ret);
        return -1;
    }
    LOGD("type=%d; value=%d; code=%d\n\n", ev.type, ev.value, ev.code);
    LOGD("ret=%d\n", ret);
    if (ev.type == EV_KEY && (ev.code == KEY_MEDIA || ev.code == KEY_END))
        return ev.value;
    return -1;
}

// The switch state, or previous when it cannot be read.
static int read_switch(int fd, int previous)
{
    // One byte more than is read, which leaves room for the terminator.
    char buf[SWITCH_READ_MAX + 1];
    // Reads from offset 0 each time, so one open descriptor gives the current state in every
    // round.
    ssize_t n = dev_pread(fd, buf, SWITCH_READ_MAX, 0);
    if (n < 0) {
        LOGE("read fd fail error[%d][%s][%d]\n");
        return previous;
    }
    buf[n] = '\0';  // the node's text ends where the read did
    return atoi(buf);
}

static void show_button(const char* state)
{
    char text[64];
    snprintf(text, sizeof text, "%s%s", "耳机按键状态:", state);
    ui_clear_rows(g_button_row, 1);
    ui_set_color(UI_COLOR_TEXT);
    ui_show_string(g_button_row, 0, text);
}

static void show_state(int state)
{
    // Clears what the last state drew, from row 2 on: with g_rows_end at 6, that is 4 rows.
    if (g_rows_end > 2)
        ui_clear_rows(2, g_rows_end - 2);
    ui_set_color(UI_COLOR_TEXT);
    g_rows_end = 2;
    if (state == HEADSET_WITH_MIC || state == HEADSET_WITHOUT_MIC) {
        ui_pass_blocked = 0;
        int row = ui_show_string(2, 0, "耳机已插入!");
        row = ui_show_string(row, 0, state == HEADSET_WITH_MIC ? "耳机带有麦克风" : "耳机不带麦克风");
        g_button_row = ui_show_string(row, 0, "麦克风与耳机回路测试中....");
        g_rows_end = g_button_row + 1;
        show_button("释放");
        screen_flip();
        if (state == HEADSET_WITH_MIC) {
            // Remembered so that the worker can switch off the mode started last, even after the
            // headset has been pulled out.
            g_loop_mode = AUDIO_MODE_HEADSET_MIC;
            audio_loop_on(AUDIO_MODE_HEADSET_MIC, 4, 4);
        } else {
            g_loop_mode = AUDIO_MODE_HEADSET_NO_MIC;
            audio_loop_on(AUDIO_MODE_HEADSET_NO_MIC, 4, 1);
        }
    } else if (state == HEADSET_NONE) {
        // The test cannot pass without a headset; the operator can still fail it.
        ui_pass_blocked = 1;
        ui_set_color(UI_COLOR_FAIL);
        g_rows_end = ui_show_string(2, 0, "请插入耳机!");
        screen_flip();
        audio_loop_reset();
    } else {
        screen_flip();
    }
}

static void take_button(int value)
{
    // Drops the -1 of headset_keypressed and repeats of the known state, so only real changes get
    // further.
    if (value < 0 || value == g_button)
        return;
    g_button = value;
    // The input layer reports a held key as 2. That is stored but neither drawn nor counted, so
    // the events 1, 2, 2, 0 make two changes.
    if (value == 1 || value == 0) {
        show_button(value == 1 ? "按下" : "释放");
        ++g_changes;
    }
    screen_flip();
}

void* headset_check_thread(void*)
{
    int verdict = RESULT_PASS;
    int sw = dev_open(HEADSET_SWITCH, O_RDONLY, 0);
    if (sw < 0)
        LOGE("open %s fail[%d][%s][%d]\n", HEADSET_SWITCH);
    int key = get_sensor_name(HEADSET_KEYBOARD);
    if (key < 0)
        LOGD("open %s fail\n", HEADSET_KEYBOARD);
    if (sw < 0 || key < 0)
        verdict = RESULT_FAIL;
    while (verdict == RESULT_PASS && g_changes < HEADSET_BUTTON_CHANGES && g_run == 1) {
        // A failed read returns the old state and so does not look like the headset being plugged
        // or pulled.
        int state = read_switch(sw, g_state);
        LOGD("%d-%d\n", state, g_state);
        if (state != g_state) {
            g_state = state;
            show_state(state);
        }
        if (g_state < 1) {
            // While no headset is in, a remembered release is forgotten, so a release after the
            // next plug-in counts as a change again. A remembered press is kept.
            if (g_button == 0)
                g_button = -1;
            usleep(200 * 1000);
            continue;
        }
        take_button(headset_keypressed(key));
    }
    audio_loop_off(g_loop_mode);
    if (sw >= 0)
        dev_close(sw);
    if (key >= 0)
        dev_close(key);
    ui_push_result(verdict);
    return NULL;
}

int test_headset_start(void)
{
    // No switch reading yet: a first reading of 0 differs from -1, so the request to plug in a
    // headset is drawn.
    g_state = -1;
    g_button = -1;
    g_changes = 0;
    g_rows_end = 2;
    // Gives the worker's audio_loop_off a defined mode even if no headset is ever plugged in.
    g_loop_mode = AUDIO_MODE_HEADSET_MIC;
    ui_clear_screen();
    ui_show_title("- 耳机");
    screen_flip();
    return worker_test_run(g_run, headset_check_thread, 10 * 1000, HEADSET_CASE, "成功", "失败");
}
