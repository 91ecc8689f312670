/*
 * Reads the kernel command line for the modem setting, waits for the modem to report itself alive
 * on a local socket, and keeps the readback channels drained. The wait blocks its caller: it
 * connects, reads until the alive text arrives, and starts again with a new connection when the
 * socket fails or closes first. The readback part opens one port per channel and gives each a
 * detached thread that reads for the life of the process.
 */
#include "modem/modem_control.h"

#include "platform/devroot.h"
#include "core/factory_log.h"
#include "core/log_throttle.h"
#include "modem/modem.h"

#include <cutils/sockets.h>

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#define CMDLINE_BUF_SIZE 4096
#define CONTROL_BUF_SIZE 128

static int g_control_fd = -1;
static int g_readback_fds[READBACK_CHANNEL_COUNT] = {-1, -1};

// Returns 1 only when the value after the first "modem=" is exactly "shutdown"; an unreadable
// command line or an absent key gives 0. The value ends at white space, so "modem=shutdown quiet"
// is cut after 8 characters and matches.
int factrory_parse_cmdline(void)
{
    int fd = dev_open(CMDLINE_PATH, O_RDONLY, 0);
    if (fd < 0) {
        LOGD("/proc/cmdline open error\n");
        return 0;
    }
    char text[CMDLINE_BUF_SIZE];
    ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) {
        LOGD("cmdline modem=NULL\n");
        return 0;
    }
    text[n] = '\0';
    LOGD("cmdline %s\n", text);
    char* value = strstr(text, "modem=");
    if (!value) {
        LOGD("cmdline 'modem=' is not exist\n");
        return 0;
    }
    value += strlen("modem=");
    size_t len = 0;
    while (value[len] && !isspace((unsigned char)value[len]))
        ++len;
    value[len] = '\0';
    LOGD("cmdline len = %d, str=%s\n", (int)len, value);
    return strcmp(value, "shutdown") == 0;
}

// Reads the control socket until "Modem Alive" (true) or until it fails or closes (false). The
// tail of each read is kept, so a message split across reads is still found.
static bool control_wait_alive(int fd)
{
    // One character less than the message, so the kept tail can complete a split message but never
    // holds a whole one: "Modem Al" stays and the next read's "ive" completes it.
    const size_t keep = strlen(MODEM_ALIVE_TEXT) - 1;
    char seen[CONTROL_BUF_SIZE + CONTROL_BUF_SIZE] = "";
    for (;;) {
        char buf[CONTROL_BUF_SIZE];
        memset(buf, 0, sizeof buf);
        LOGD("Monioring modem state on socket %s...\n", MODEM_CONTROL_SOCKET);
        ssize_t n = read(fd, buf, sizeof buf - 1);
        LOGD("read %d from fd %d\n", (int)n, fd);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        LOGD("read numRead=%d, buf=%s\n", (int)n, buf);
        strcat(seen, buf);
        if (strstr(seen, MODEM_ALIVE_TEXT))
            return true;
        size_t len = strlen(seen);
        if (len > keep)
            memmove(seen, seen + len - keep, keep + 1);
    }
}

static int control_connect(void)
{
    log_throttle throttle = {};
    for (;;) {
        // Sleeping before every attempt also paces reconnection when the peer accepts and closes
        // at once.
        usleep(10000);
        g_control_fd = socket_local_client(MODEM_CONTROL_SOCKET, ANDROID_SOCKET_NAMESPACE_ABSTRACT, SOCK_STREAM);
        if (g_control_fd >= 0 || log_throttle_due(&throttle))
            LOGD("connect socket %s control_fd=%d\n", MODEM_CONTROL_SOCKET, g_control_fd);
        if (g_control_fd >= 0)
            return g_control_fd;
    }
}

void detect_modem_control(void)
{
    for (;;) {
        LOGD("try to connect socket %s...\n", MODEM_CONTROL_SOCKET);
        int fd = control_connect();
        LOGD("connect socket %s success\n", MODEM_CONTROL_SOCKET);
        bool alive = control_wait_alive(fd);
        close(fd);
        g_control_fd = -1;
        if (alive)
            return;
    }
}

// Discards whatever arrives; a failed read or end of stream is logged and retried after a second,
// so the loop never ends.
void* test_channel_init(void* fd_address)
{
    int fd = *(int*)fd_address;
    char buf[READBACK_BUF_SIZE];
    for (;;) {
        memset(buf, 0, sizeof buf);
        if (read(fd, buf, sizeof buf) > 0)
            continue;
        LOGE("mmitest [fp:%d] read stty_lte0 length error[%d][%s][%d]\n", fd);
        sleep(1);
    }
    return NULL;
}

void test_tel_init(void)
{
    static const char* const lte[READBACK_CHANNEL_COUNT] = {"/dev/stty_lte0", "/dev/stty_lte3"};
    static const char* const w[READBACK_CHANNEL_COUNT] = {"/dev/stty_w0", "/dev/stty_w3"};
    const char* const* paths = modem_is_lte() ? lte : w;
    for (int n = 0; n < READBACK_CHANNEL_COUNT; ++n) {
        LOGD("n=%d tel_autofeedback_port[%d] =%s\n", READBACK_CHANNEL_COUNT, n, paths[n]);
        g_readback_fds[n] = dev_open(paths[n], O_RDWR | O_NOCTTY, 0);
        if (g_readback_fds[n] < 0)
            LOGE("open readback channel %d faild[%d][%s][%d]\n", n);
        pthread_t thread;
        // The thread fetches its descriptor through this pointer after it starts, so it must point
        // into the static array, not at a loop local.
        int rc = pthread_create(&thread, NULL, test_channel_init, &g_readback_fds[n]);
        if (rc != 0) {
            // pthread_create returns its error code and does not set errno.
            errno = rc;
            LOGE("mmitest read %s thread start failed.[%d][%s][%d]\n", paths[n]);
        } else {
            pthread_detach(thread);
        }
    }
}
