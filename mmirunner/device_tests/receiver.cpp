/*
 * Plays a sample through one audio route while the operator judges it. The playback thread sends
 * the start command and blocks on a semaphore; the menu thread posts it after a button press,
 * which releases the stop command. The join comes before sem_destroy, so the semaphore is not
 * destroyed under a waiting thread.
 */
#include "device_tests/receiver.h"

#include "platform/audio.h"
#include "core/factory_log.h"
#include "screen/graphics.h"
#include "core/result_store.h"
#include "screen/ui.h"

#include <pthread.h>
#include <semaphore.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

static sem_t g_answered;

void* receiver_thread(void* mode)
{
    char cmd[AUDIO_CMD_SIZE];
    snprintf(cmd, sizeof cmd, AUDIO_START_FORMAT, (int)(intptr_t)mode, AUDIO_SAMPLE_FILE);
    LOGD("write:%s\n", cmd);
    SendAudioTestCmd(cmd, (int)strlen(cmd));
    // Playback lasts until the operator has answered.
    sem_wait(&g_answered);
    SendAudioTestCmd(AUDIO_STOP_CMD, (int)strlen(AUDIO_STOP_CMD));
    LOGD("write:%s\n", AUDIO_STOP_CMD);
    return NULL;
}

int test_receiver_start(void)
{
    sem_init(&g_answered, 0, 0);
    ui_clear_screen();
    ui_show_title("- 听筒");
    ui_set_color(UI_COLOR_TEXT);
    ui_show_string(2, 0, "听筒中正在播放...");
    screen_flip();
    pthread_t thread;
    // Without a thread nothing plays, but the operator can still answer.
    int started =
        pthread_create(&thread, NULL, receiver_thread, (void*)(intptr_t)RECEIVER_ROUTE) == 0;
    int verdict = ui_handle_button("成功", NULL, "失败");
    sem_post(&g_answered);
    if (started)
        pthread_join(thread, NULL);
    sem_destroy(&g_answered);
    save_result(RECEIVER_CASE, verdict & 0xff);
    return verdict;
}
