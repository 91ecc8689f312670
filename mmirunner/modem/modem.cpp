#include "modem/modem.h"

#include "platform/devroot.h"
#include "core/factory_log.h"
#include "core/log_throttle.h"
#include "core/result_store.h"

#include <cutils/properties.h>

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <initializer_list>

#define SIM_CASE_ID 15
#define AT_SLOT_COUNT 8
// A channel that keeps talking must not hold up the next command for ever.
#define AT_STALE_READS_MAX 16

namespace {

// Line reader state of one channel, owned by the exchange running on it.
struct at_channel {
    int fd;     // -1: free
    int busy;   // an exchange holds it
    char buf[AT_LINE_BUF_SIZE];
    int len;    // bytes in buf (buf[len] is NUL)
    int cursor; // start of the unread text
    int line_timeout_ms;  // longest wait for each line of the reply; -1: none
    bool timed_out;       // the last line did not come in time
};

pthread_mutex_t g_slot_lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t g_slot_free = PTHREAD_COND_INITIALIZER;
at_channel g_slots[AT_SLOT_COUNT] = {};
bool g_slots_ready = false;

pthread_mutex_t g_modem_mutex = PTHREAD_MUTEX_INITIALIZER;

struct modem_cache {
    char text[CALI_INFO_SIZE];
    std::atomic<int> filled;
};

modem_cache g_version, g_cali0, g_cali1, g_cali3, g_imei1, g_imei2;
int g_fds[AT_CHANNEL_MAX] = {-1, -1};
std::atomic<int> g_open_channels{0};
std::atomic<int> g_ready{0};

const char* const g_lte_paths[AT_CHANNEL_MAX] = {"/dev/stty_lte1", "/dev/stty_lte4"};
const char* const g_w_paths[AT_CHANNEL_MAX] = {"/dev/stty_w1", "/dev/stty_w4"};

// Log texts of the two exchange entry points.
struct at_texts {
    const char* name;
    const char* param;
    const char* write_err;
    const char* select_err;
    const char* too_many;
};

const at_texts g_modem_texts = {
    "modem_send_at",
    "%s: error param[%d][%s][%d]\n",
    "%s: mmitest write err, ret=%d, cmd_len=%d\n[%d][%s][%d]\n",
    "%s: mmitest select err [%d][%s][%d]\n",
    "%s: mmitest  recv too many word, (%d) > (%d)\n\n",
};

const at_texts g_tel_texts = {
    "tel_send_at",
    "%s: error param\n",
    "%s: mmitest write err, ret=%d, cmd_len=%d[%d][%s][%d]\n",
    "%s: mmitest select err[%d][%s][%d]\n",
    "%s: mmitest recv too many word, (%d) > (%d)\n",
};

#define AT_LOG(prio, fmt, ...) __android_log_print(prio, FACTORY_TAG, fmt, ##__VA_ARGS__)

void slots_init_locked()
{
    if (g_slots_ready)
        return;
    for (at_channel& c : g_slots)
        c.fd = -1;
    g_slots_ready = true;
}

at_channel* slot_find_locked(int fd)
{
    for (at_channel& c : g_slots)
        if (c.fd == fd)
            return &c;
    return NULL;
}

// Waits until no exchange runs on fd and a slot is free, then holds it for fd.
at_channel* channel_acquire(int fd)
{
    pthread_mutex_lock(&g_slot_lock);
    slots_init_locked();
    at_channel* c;
    for (;;) {
        c = slot_find_locked(fd);
        if (!c)
            for (at_channel& s : g_slots)
                if (!s.busy && (!c || s.fd == -1))
                    c = &s;
        if (c && !c->busy)
            break;
        pthread_cond_wait(&g_slot_free, &g_slot_lock);
    }
    c->fd = fd;
    c->busy = 1;
    c->len = 0;
    c->cursor = 0;
    c->buf[0] = '\0';
    c->line_timeout_ms = -1;
    c->timed_out = false;
    pthread_mutex_unlock(&g_slot_lock);
    return c;
}

void channel_release(at_channel* c)
{
    pthread_mutex_lock(&g_slot_lock);
    c->busy = 0;
    pthread_cond_broadcast(&g_slot_free);
    pthread_mutex_unlock(&g_slot_lock);
}

// Drops what the modem sent since the last exchange (a reply that came after its time-out, or
// unsolicited text), so that it cannot pass for the coming command's reply.
void channel_drop_stale(at_channel* c)
{
    for (int i = 0; i < AT_STALE_READS_MAX; ++i) {
        struct pollfd p = {c->fd, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN))
            return;
        if (read(c->fd, c->buf, sizeof c->buf - 1) <= 0)
            break;
    }
    c->buf[0] = '\0';
}

bool is_eol_char(char ch)
{
    return ch == '\r' || ch == '\n';
}

void skip_line_ends(at_channel* c)
{
    while (c->cursor < c->len && is_eol_char(c->buf[c->cursor]))
        ++c->cursor;
}

long long monotonic_ms()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

// Waits until the channel is readable or the deadline (-1: none) has passed; false on time-out.
bool channel_wait(at_channel* c, long long deadline)
{
    if (deadline < 0)
        return true;
    for (;;) {
        long long left = deadline - monotonic_ms();
        if (left <= 0) {
            c->timed_out = true;
            return false;
        }
        struct pollfd p = {c->fd, POLLIN, 0};
        int r = poll(&p, 1, (int)(left < INT_MAX ? left : INT_MAX));
        if (r > 0 || (r < 0 && errno != EINTR))
            return true;  // the read tells data, end of stream or the error
    }
}

// Reads once into the free part of the buffer; a NUL from the modem would hide the text after it,
// so NULs are left out. False on a read error, end of stream or when nothing came by the deadline.
bool channel_fill(at_channel* c, long long deadline)
{
    if (!channel_wait(c, deadline))
        return false;
    if (c->len >= (int)sizeof c->buf - 1) {
        c->len = 0;  // a line longer than the buffer is dropped
        c->cursor = 0;
    }
    ssize_t n;
    do {
        n = read(c->fd, c->buf + c->len, sizeof c->buf - 1 - c->len);
    } while (n < 0 && errno == EINTR);
    if (n <= 0)
        return false;
    int end = c->len;
    for (ssize_t i = 0; i < n; ++i)
        if (c->buf[c->len + i] != '\0')
            c->buf[end++] = c->buf[c->len + i];
    c->len = end;
    c->buf[c->len] = '\0';
    return true;
}

char* channel_read_line(at_channel* c)
{
    char* eol = NULL;
    if (c->cursor < c->len) {
        skip_line_ends(c);
        eol = at_find_eol(c->buf + c->cursor);
        if (!eol) {
            c->len -= c->cursor;
            memmove(c->buf, c->buf + c->cursor, c->len + 1);
            c->cursor = 0;
        }
    } else {
        c->len = c->cursor = 0;
        c->buf[0] = '\0';
    }
    // A modem that starts a reply and never ends it must not hold the caller for ever.
    long long deadline = c->line_timeout_ms < 0 ? -1 : monotonic_ms() + c->line_timeout_ms;
    while (!eol) {
        if (!channel_fill(c, deadline))
            return NULL;
        skip_line_ends(c);
        eol = at_find_eol(c->buf + c->cursor);
    }
    char* line = c->buf + c->cursor;
    bool prompt = *eol == '\0';  // "> " has no line end of its own
    *eol = '\0';
    c->cursor = (int)(eol - c->buf) + (prompt ? 0 : 1);
    return line;
}

// Waits for the first reply; 1 when the channel is readable, 0 on time-out, -1 on error.
int wait_readable(const at_texts* t, int fd, int timeout)
{
    for (;;) {
        struct pollfd p = {fd, POLLIN, 0};
        int r = poll(&p, 1, timeout * 1000);
        if (r > 0)
            return 1;
        if (r == 0)
            return 0;
        if (errno != EINTR && errno != EAGAIN)
            return -1;
        int e = errno;
        AT_LOG(ANDROID_LOG_ERROR, t->select_err, t->name, e, strerror(e), __LINE__);
    }
}

// Reads reply lines up to "OK" or "ERROR" and collects the others into buf. A reply too long for
// buf fails, but is still read to its end, so that its rest cannot answer the next command. Each
// line must come within the command's time-out; what an unfinished reply leaves on the channel is
// dropped before the next command.
int collect_reply(const at_texts* t, at_channel* c, const char* cmd, char* buf, unsigned int len)
{
    unsigned int stored = 0;
    bool overflow = false;
    for (;;) {
        char* line = channel_read_line(c);
        if (!line && c->timed_out)
            AT_LOG(ANDROID_LOG_ERROR, "%s: mmitest %s [fd:%d] reply not ended within %d s\n", t->name, cmd, c->fd,
                   c->line_timeout_ms / 1000);
        if (!line)
            return -1;
        AT_LOG(ANDROID_LOG_DEBUG, "%s: mmitest %s [fd:%d] <<<< at_rsp: %s\n", t->name, cmd, c->fd, line);
        if (strstr(line, "OK"))
            return overflow ? -1 : (int)stored;
        if (strstr(line, "ERROR"))
            return -1;
        if (!buf || overflow)
            continue;
        size_t lineLen = strlen(line);
        if (stored + lineLen + 1 > len) {
            AT_LOG(ANDROID_LOG_ERROR, t->too_many, t->name, (int)(stored + lineLen), (int)len);
            overflow = true;
            continue;
        }
        memcpy(buf + stored, line, lineLen + 1);
        stored += (unsigned int)lineLen;
    }
}

int at_exchange(const at_texts* t, int fd, const char* cmd, char* buf, unsigned int len, int timeout)
{
    if (buf && len > 0)
        buf[0] = '\0';
    if (!cmd || fd < 0) {
        int e = errno;
        AT_LOG(ANDROID_LOG_ERROR, t->param, t->name, e, strerror(e), __LINE__);
        return -1;
    }
    if (timeout < 1)
        timeout = AT_DEFAULT_TIMEOUT;
    if (timeout > INT_MAX / 1000)
        timeout = INT_MAX / 1000;  // poll takes milliseconds
    at_channel* c = channel_acquire(fd);
    channel_drop_stale(c);
    int result = -1;
    AT_LOG(ANDROID_LOG_DEBUG, "%s: [fd:%d] >>>> at_cmd: %s\n", t->name, fd, cmd);
    int cmdLen = (int)strlen(cmd);
    int written = (int)write(fd, cmd, cmdLen);
    if (written != cmdLen || write(fd, "\r", 1) != 1) {
        int e = errno;
        AT_LOG(ANDROID_LOG_ERROR, t->write_err, t->name, written, cmdLen, e, strerror(e), __LINE__);
    } else {
        int ready = wait_readable(t, fd, timeout);
        if (ready == 0)
            AT_LOG(ANDROID_LOG_DEBUG, "%s: mmitest select time out\n", t->name);
        else if (ready > 0) {
            c->line_timeout_ms = timeout * 1000;
            result = collect_reply(t, c, cmd, buf, len);
        }
    }
    channel_release(c);
    return result;
}

const char* cache_text(const modem_cache& c)
{
    return c.filled.load(std::memory_order_acquire) ? c.text : "";
}

// One start-up exchange into a cache, keeping room for `suffix` after the reply.
bool fill_cache(modem_cache* c, size_t size, int fd, const char* cmd, const char* suffix, const char* log)
{
    size_t suffixLen = strlen(suffix);
    int n = modem_send_at(fd, cmd, c->text, (unsigned int)(size - suffixLen), 0);
    if (n < 0)
        return false;
    memcpy(c->text + n, suffix, suffixLen + 1);
    __android_log_print(ANDROID_LOG_DEBUG, FACTORY_TAG, log, "modem_init_func", n, c->text);
    c->filled.store(1, std::memory_order_release);
    return true;
}

int open_channel(const char* path)
{
    log_throttle throttle = {};
    for (;;) {
        int fd = dev_open(path, O_RDWR | O_NOCTTY, 0);
        if (fd >= 0 || log_throttle_due(&throttle))
            __android_log_print(ANDROID_LOG_DEBUG, FACTORY_TAG, "%s: open %s = %d\n", "modem_init_func", path, fd);
        if (fd >= 0)
            return fd;
        usleep(1000);
    }
}

// Steps of the start-up exchange that need the modem mutex; false at the first failure.
bool modem_init_exchange(int channels, bool lte)
{
    int fd0 = g_fds[0];
    if (modem_send_at(fd0, "AT", NULL, 0, 0) < 0)
        return false;
    if (channels == 2 && modem_send_at(fd0, "AT+SMMSWAP=0", NULL, 0, 0) < 0)
        return false;
    if (!fill_cache(&g_version, MODEM_VERSION_SIZE, fd0, "AT+CGMR", "", "%s: get modem version[%d]: %s\n"))
        return false;
    if (!fill_cache(&g_cali0, CALI_INFO_SIZE, fd0, "AT+SGMR=1,0,3,0", "BIT", "%s: get cali info[%d]: %s\n"))
        return false;
    if (!fill_cache(&g_cali1, CALI_INFO_SIZE, fd0, "AT+SGMR=1,0,3,1", "BIT", "%s: get cali info1[%d]: %s\n"))
        return false;
    if (lte && !fill_cache(&g_cali3, CALI_INFO_SIZE, fd0, "AT+SGMR=1,0,3,3", "BIT", "%s: get cali info2[%d]: %s\n"))
        return false;
    if (!fill_cache(&g_imei1, IMEI_SIZE, fd0, "AT+CGSN", "", "%s: get imei[%d]: %s\n"))
        return false;
    if (channels == 2 && !fill_cache(&g_imei2, IMEI_SIZE, g_fds[1], "AT+CGSN", "", "%s: get imei[%d]: %s\n"))
        return false;
    if (!lte)
        for (int k = 0; k < channels; ++k)
            if (modem_send_at(g_fds[k], "AT+SFUN=2", NULL, 0, 10) < 0)
                __android_log_print(ANDROID_LOG_DEBUG, FACTORY_TAG, "%s: AT+SFUN=2 open sim card %d failed\n",
                                    "modem_init_func", k);
    return true;
}

}  // namespace

int modem_send_at(int fd, const char* cmd, char* buf, unsigned int len, int timeout)
{
    if (fd < 0 && modem_channel_fd(0) >= 0)
        fd = modem_channel_fd(0);
    return at_exchange(&g_modem_texts, fd, cmd, buf, len, timeout);
}

int tel_send_at(int fd, const char* cmd, char* buf, unsigned int len, int timeout)
{
    return at_exchange(&g_tel_texts, fd, cmd, buf, len, timeout);
}

char* at_read_line(int fd)
{
    pthread_mutex_lock(&g_slot_lock);
    slots_init_locked();
    at_channel* c = slot_find_locked(fd);
    bool held = c && c->busy;
    pthread_mutex_unlock(&g_slot_lock);
    return held ? channel_read_line(c) : NULL;
}

char* at_find_eol(char* s)
{
    if (strcmp(s, "> ") == 0)
        return s + 2;
    return strpbrk(s, "\r\n");
}

int at_skip_prefix(char** cursor)
{
    char* colon = *cursor ? strchr(*cursor, ':') : NULL;
    if (!colon) {
        *cursor = NULL;
        return -1;
    }
    *cursor = colon + 1;
    return 0;
}

char* at_next_field(char** cursor)
{
    char* s = *cursor;
    if (!s)
        return NULL;
    while (*s == ' ' || *s == '\t')
        ++s;
    char* field = s;
    if (*s == '"') {
        field = ++s;
        char* quote = strchr(s, '"');
        if (!quote) {
            *cursor = NULL;
            return field;
        }
        *quote = '\0';
        char* comma = strchr(quote + 1, ',');
        *cursor = comma ? comma + 1 : NULL;
        return field;
    }
    char* comma = strchr(s, ',');
    if (comma) {
        *comma = '\0';
        *cursor = comma + 1;
    } else {
        *cursor = NULL;
    }
    return field;
}

int at_next_int(char** cursor, int* value)
{
    char* field = at_next_field(cursor);
    if (!field)
        return -1;
    char* end;
    errno = 0;
    long v = strtol(field, &end, 10);
    if (end == field || errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return -1;
    *value = (int)v;
    return 0;
}

int modem_is_lte(void)
{
    char value[PROPERTY_VALUE_MAX];
    property_get(MODEM_LTE_PROPERTY, value, "not_find");
    return strcmp(value, "1") == 0;
}

const char* modem_call_channel_path(void)
{
    return modem_is_lte() ? "/dev/stty_lte2" : "/dev/stty_w2";
}

int modem_channel_count(void)
{
    char value[PROPERTY_VALUE_MAX];
    property_get(modem_is_lte() ? MODEM_LTE_COUNT_PROPERTY : MODEM_W_COUNT_PROPERTY, value, "");
    return atoi(value);
}

void* modem_init_func(void*)
{
    bool lte = modem_is_lte();
    int channels = modem_channel_count();
    LOGD("mmitest get %s = %d\n", lte ? MODEM_LTE_COUNT_PROPERTY : MODEM_W_COUNT_PROPERTY, channels);
    if (channels != 1 && channels != 2)
        return NULL;
    const char* const* paths = lte ? g_lte_paths : g_w_paths;
    for (int k = 0; k < channels; ++k)
        g_fds[k] = open_channel(paths[k]);
    g_open_channels.store(channels);
    modem_lock();
    if (modem_init_exchange(channels, lte))
        g_ready.store(1);
    modem_unlock();
    return NULL;
}

int modem_ready(void)
{
    return g_ready.load();
}

int modem_open_channels(void)
{
    return g_open_channels.load();
}

int modem_channel_fd(int k)
{
    return k >= 0 && k < modem_open_channels() ? g_fds[k] : -1;
}

void modem_lock(void)
{
    pthread_mutex_lock(&g_modem_mutex);
}

void modem_unlock(void)
{
    pthread_mutex_unlock(&g_modem_mutex);
}

const char* get_modem_version(void)
{
    return cache_text(g_version);
}

const char* get_cali_info(void)
{
    return cache_text(g_cali0);
}

const char* get_cali_info1(void)
{
    return cache_text(g_cali1);
}

const char* get_cali_info3(void)
{
    return cache_text(g_cali3);
}

const char* get_imei1(void)
{
    return cache_text(g_imei1);
}

const char* get_imei2(void)
{
    return cache_text(g_imei2);
}

int sim_get_state(int k, char* reply, const char** line)
{
    *line = "";
    int fd = modem_channel_fd(k);
    if (fd < 0 || modem_send_at(fd, "AT+EUICC?", reply, SIM_REPLY_SIZE, 0) < 0)
        return -1;
    const char* euicc = strstr(reply, "EUICC");
    if (!euicc)
        return -1;
    *line = euicc;
    char fields[SIM_REPLY_SIZE];  // the tokenizer cuts its text; the reply stays whole for the log
    strcpy(fields, euicc);
    char* cursor = fields;
    int state;
    if (at_skip_prefix(&cursor) < 0 || at_next_int(&cursor, &state) < 0)
        return -1;
    return state;
}

// Checks each open channel in order while *running (when given) is 1, logging as `name` does.
// The verdict, or 0 when stopped before a channel.
static int sim_check(const char* name, const char* lineLog, const char* stateLog, const std::atomic<int>* running,
                     sim_channel_shown shown, void* context)
{
    int channels = modem_open_channels();
    int passed = 0;
    for (int k = 0; k < channels; ++k) {
        if (running && *running != 1)
            return 0;
        char reply[SIM_REPLY_SIZE];
        const char* line;
        int state = sim_get_state(k, reply, &line);
        __android_log_print(ANDROID_LOG_DEBUG, FACTORY_TAG, lineLog, name, line);
        __android_log_print(ANDROID_LOG_DEBUG, FACTORY_TAG, stateLog, name, k, state);
        if (state == 0)
            ++passed;
        if (shown)
            shown(k, state, context);
    }
    return sim_check_verdict(passed, channels);
}

int sim_check_channels(const std::atomic<int>* running, sim_channel_shown shown, void* context)
{
    return sim_check("sim_check_thread", "%s: sim_check_thread line =%s\n", "%s: get sim%d, state=%d\n", running,
                     shown, context);
}

int sim_check_verdict(int passed, int channels)
{
    return channels > 0 && passed == channels ? RESULT_PASS : RESULT_FAIL;
}

int test_sim_pretest(void)
{
    int verdict = sim_check("test_sim_pretest", "%s: test_sim_pretest   line =%s\n",
                            "%s: mmitest get sim%d, state=%d\n", NULL, NULL, NULL);
    save_result(SIM_CASE_ID, verdict);
    return verdict;
}

void modem_shutdown(void)
{
    modem_lock();
    for (int k = 0; k < AT_CHANNEL_MAX; ++k) {
        if (g_fds[k] >= 0)
            close(g_fds[k]);
        g_fds[k] = -1;
    }
    g_open_channels.store(0);
    g_ready.store(0);
    for (modem_cache* c : {&g_version, &g_cali0, &g_cali1, &g_cali3, &g_imei1, &g_imei2}) {
        c->filled.store(0);
        c->text[0] = '\0';
    }
    modem_unlock();
}
