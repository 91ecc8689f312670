// The emergency-call test: switches the modem's protocol stack on and dials 112 so that the
// operator can judge the call audio. The real-time-clock test: three ticks of the clock's
// seconds must take between two and three seconds.
#include "device_tests/call_clock_tests.h"
#include "device_tests/handlers.h"

#include "platform/devroot.h"
#include "core/factory_log.h"
#include "screen/graphics.h"
#include "modem/modem.h"
#include "core/result_store.h"
#include "screen/ui.h"

#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#define CASE_RTC 24
#define CASE_TEL 26
#define SFUN_ON_TIMEOUT 100
#define RTC_TICKS 3
#define RTC_TEXT_SIZE 64
#define RTC_MIN_US 2000001L
#define RTC_MAX_US 2999998L

int test_tel_start(void)
{
    ui_clear_screen();
    ui_show_title("- 电话测试");
    ui_set_color(UI_COLOR_PASS);
    int row = ui_show_string(2, 0, "112拨打中.....");
    row = ui_show_string(row, 0, "请注意通话语音");
    screen_flip();
    const char* path = modem_call_channel_path();
    LOGD("mmitest tel test %s\n", path);
    int verdict = RESULT_FAIL;
    int fd = dev_open(path, O_RDWR | O_NOCTTY, 0);
    if (fd < 0) {
        LOGE("mmitest tel test failed[%d][%s][%d]\n");
    } else {
        // The radio switch-on must not interleave with the start-up exchange.
        modem_lock();
        tel_send_at(fd, "AT+SFUN=2", NULL, 0, 0);
        int on = tel_send_at(fd, "AT+SFUN=4", NULL, 0, SFUN_ON_TIMEOUT);
        modem_unlock();
        if (on < 0) {
            ui_set_color(UI_COLOR_FAIL);
            ui_show_string(row, 0, "打开协议栈失败,请稍后测试");
            screen_flip();
            sleep(1);
            close(fd);
            return on;
        }
        tel_send_at(fd, "ATD112@1,#;", NULL, 0, 0);
        ui_show_string(row, 0, "已经拨出....");
        usleep(200 * 1000);
        tel_send_at(fd, "AT+SSAM=1", NULL, 0, 0);
        screen_flip();
        verdict = ui_handle_button("成功", NULL, "失败");
        tel_send_at(fd, "ATH", NULL, 0, 0);
        tel_send_at(fd, "AT", NULL, 0, 0);
        close(fd);
    }
    save_result(CASE_TEL, verdict);
    return verdict;
}

#define RTC_POLL_US 1000
#define RTC_POLL_LIMIT (RTC_TEST_SECONDS * 1000000L / RTC_POLL_US)

static int system_micros(struct timeval* tv)
{
    return gettimeofday(tv, NULL);
}

static void system_pause_us(unsigned int us)
{
    usleep(us);
}

static const rtc_clock g_system_clock = {time, system_micros, system_pause_us};
static rtc_clock g_clock = g_system_clock;

void rtc_set_clock(const rtc_clock* clock)
{
    g_clock = clock ? *clock : g_system_clock;
}

// Date and time of now on rows 2 and 3; the row after the time.
static int show_clock(time_t now)
{
    struct tm local;
    localtime_r(&now, &local);
    char date[RTC_TEXT_SIZE], clock[RTC_TEXT_SIZE];
    strftime(date, sizeof date, "Data:%Y/%m/%d", &local);
    strftime(clock, sizeof clock, "Time:%I:%M:%S", &local);
    ui_clear_rows(2, 3);
    ui_set_color(UI_COLOR_PASS);
    int row = ui_show_string(2, 0, date);
    row = ui_show_string(row, 0, clock);
    screen_flip();
    return row;
}

int test_rtc_start(void)
{
    ui_clear_screen();
    ui_show_title("- 实时时钟");
    screen_flip();
    struct timeval start, end;
    g_clock.micros(&start);
    time_t last = g_clock.seconds(NULL);
    LOGD("start gettimeofday time last is %ld\n", (long)start.tv_sec);
    int row = show_clock(last);
    // The end time is taken as soon as the third change is seen: a redraw in between would count
    // as clock time. A clock whose seconds stand still fails after the poll limit.
    int changes = 0;
    for (long polls = 0; changes < RTC_TICKS && polls < RTC_POLL_LIMIT; ++polls) {
        g_clock.pause_us(RTC_POLL_US);
        time_t now = g_clock.seconds(NULL);
        if (now == last)
            continue;
        last = now;
        if (++changes == RTC_TICKS)
            break;
        row = show_clock(now);
    }
    g_clock.micros(&end);
    row = show_clock(last);
    long elapsed = (long)(end.tv_sec - start.tv_sec) * 1000000L + (long)(end.tv_usec - start.tv_usec);
    LOGD("time_use time is %d\n", (int)elapsed);
    int verdict = changes == RTC_TICKS && elapsed >= RTC_MIN_US && elapsed <= RTC_MAX_US ? RESULT_PASS : RESULT_FAIL;
    ui_set_color(verdict == RESULT_PASS ? UI_COLOR_PASS : UI_COLOR_FAIL);
    ui_show_string(row, 0, verdict == RESULT_PASS ? "测试成功!" : "测试失败!");
    screen_flip();
    g_clock.pause_us(1000000);
    save_result(CASE_RTC, verdict);
    return verdict;
}
