/*
 * Sends audio test commands over two separate paths. SendAudioTestCmd writes text to the audio
 * service's pipe without blocking, while the loop functions format AT+SPVLOOP commands for
 * modem_send_at and ignore its result. audio_loop_on, audio_loop_off and audio_loop_reset are
 * fixed argument sets over the two at_cmd functions.
 */
#include "platform/audio.h"

#include "platform/devroot.h"
#include "core/factory_log.h"
#include "modem/modem.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

static pthread_once_t g_sigpipe_once = PTHREAD_ONCE_INIT;

// A reader that leaves the pipe must cost one failed write, not the program.
static void ignore_sigpipe(void)
{
    signal(SIGPIPE, SIG_IGN);
}

static long now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

int SendAudioTestCmd(const char* data, int data_len)
{
    if (!data || data_len < 0)
        return -1;
    // Must come before the first write; the setting then holds for the whole process.
    pthread_once(&g_sigpipe_once, ignore_sigpipe);
    // With O_NONBLOCK, a pipe that nobody reads fails to open at once instead of blocking.
    int fd = dev_open(AUDIO_PIPE, O_WRONLY | O_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    int written = 0;
    int ret = 0;
    // Set once and not moved by progress: after 1000 ms the next EAGAIN or EINTR ends the call,
    // even if some bytes went out.
    long giveUp = now_ms() + AUDIO_PIPE_FULL_WAIT_MS;
    while (written < data_len) {
        ret = (int)write(fd, data + written, (size_t)(data_len - written));
        if (ret > 0) {
            written += ret;
            continue;
        }
        if (ret < 0 && (errno == EAGAIN || errno == EINTR) && now_ms() < giveUp) {
            LOGD("pipe_write_warning ret is %d\n", ret);
            // A full pipe drains only as fast as the audio service reads it.
            if (errno == EAGAIN)
                usleep(1000);
            continue;
        }
        LOGE("pipe write error ,bytes read is %d[%d][%s][%d]\n", written);
        break;
    }
    close(fd);
    return written > 0 ? written : ret;
}

int at_cmd_audio_loop(int enable, int mode, int volume, int type, int format, int delay)
{
    if (volume > AUDIO_LOOP_MAX_VOLUME)
        volume = AUDIO_LOOP_MAX_VOLUME;
    char cmd[AUDIO_AT_SIZE];
    LOGD("mmitest en:%d,mode:%d,vol:%d,type:%d,format:%d,delay:%d\n", enable, mode, volume, type,
         format, delay);
    // The 11-character prefix, six ints of at most 11 characters and five commas make 82, which
    // fits cmd with its NUL.
    snprintf(cmd, sizeof cmd, "AT+SPVLOOP=%d,%d,%d,%d,%d,%d", enable, mode, volume, type, format,
             delay);
    modem_send_at(-1, cmd, NULL, 0, 0);
    return 0;
}

int at_cmd_change_outindevice(int outdevice, int indevice)
{
    char cmd[AUDIO_AT_SIZE];
    LOGD("mmitest:outdevice:%d,indevice:%d\n", outdevice, indevice);
    // Fields 2 to 6 stay empty, so the devices land in fields 7 and 8.
    snprintf(cmd, sizeof cmd, "AT+SPVLOOP=4,,,,,,%d,%d", outdevice, indevice);
    modem_send_at(-1, cmd, NULL, 0, 0);
    return 0;
}

void audio_loop_on(int mode, int outdevice, int indevice)
{
    // For mode 1 this sends AT+SPVLOOP=1,1,8,2,3,0.
    at_cmd_audio_loop(1, mode, AUDIO_LOOP_VOLUME, 2, 3, 0);
    at_cmd_change_outindevice(outdevice, indevice);
}

void audio_loop_off(int mode)
{
    at_cmd_audio_loop(0, mode, AUDIO_LOOP_VOLUME, 2, 3, 0);
}

void audio_loop_reset(void)
{
    at_cmd_audio_loop(0, 0, 0, 0, 0, 0);
}
