/*
 * Reads the modem's state from the kernel command line and sets up the two readback channels. The
 * two jobs are independent: factrory_parse_cmdline keeps no state, while test_tel_init fills
 * g_readback_fds and hands each thread the address of its own slot there.
 */
#include "modem_startup.h"

#include "devroot.h"
#include "factory_log.h"

#include <cutils/properties.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <string.h>
#include <unistd.h>

// The threads are given pointers into this array, so it must outlive test_tel_init.
static int g_readback_fds[READBACK_CHANNEL_COUNT] = {-1, -1};

static int is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

int factrory_parse_cmdline(void)
{
    int fd = dev_open(CMDLINE_PATH, O_RDONLY, 0);
    if (fd < 0) {
        LOGD("/proc/cmdline open error\n");
        return 0;
    }
    char buf[CMDLINE_BUF_SIZE];
    ssize_t n;
    do {
        n = read(fd, buf, sizeof buf - 1);
    } while (n < 0 && errno == EINTR);
    close(fd);
    if (n <= 0) {
        LOGD("cmdline modem=NULL\n");
        return 0;
    }
    buf[n] = '\0';
    LOGD("cmdline %s\n", buf);
    const char* value = strstr(buf, "modem=");
    if (!value) {
        LOGD("cmdline 'modem=' is not exist\n");
        return 0;
    }
    value += strlen("modem=");
    // The value ends at any white space: the file itself ends with a newline.
    size_t len = 0;
    while (value[len] && !is_blank(value[len]))
        ++len;
    LOGD("cmdline len = %d, str=%.*s\n", (int)len, (int)len, value);
    // Length and text must both match: "shut" alone would pass strncmp with length 4, and
    // "shutdown2" has length 9.
    return len == strlen("shutdown") && strncmp(value, "shutdown", len) == 0;
}

void test_tel_init(void)
{
    static const char* const lte[READBACK_CHANNEL_COUNT] = {"/dev/stty_lte0", "/dev/stty_lte3"};
    static const char* const w[READBACK_CHANNEL_COUNT] = {"/dev/stty_w0", "/dev/stty_w3"};
    char enable[PROPERTY_VALUE_MAX];
    property_get("persist.modem.l.enable", enable, "not_find");
    // Only the exact value "1" selects the lte nodes; an unset property reads as "not_find" and so
    // takes the w nodes.
    const char* const* paths = strcmp(enable, "1") == 0 ? lte : w;
    for (int n = 0; n < READBACK_CHANNEL_COUNT; ++n) {
        LOGD("n=%d tel_autofeedback_port[%d] =%s\n", READBACK_CHANNEL_COUNT, n, paths[n]);
        g_readback_fds[n] = dev_open(paths[n], O_RDWR, 0);
        if (g_readback_fds[n] < 0)
            LOGE("open readback channel %d faild[%d][%s][%d]\n", n);
        pthread_t thread;
        int rc = pthread_create(&thread, NULL, test_channel_init, &g_readback_fds[n]);
        if (rc != 0) {
            // pthread_create returns its error rather than setting errno, so the code is copied
            // there before logging.
            errno = rc;
            LOGE("mmitest read %s thread start failed.[%d][%s][%d]\n", paths[n]);
        } else {
            pthread_detach(thread);
        }
    }
}
