/*
 * Reads the input devices and turns a finished touch into a key event. input_get_event hands out
 * one event with its descriptor; tp_track_event takes that pair, follows the touch in the device's
 * g_tp entry and, on a lift over a key area, rewrites the event in place. A device is registered
 * on its first tracked event, when its axis ranges and key areas are fixed using the screen size,
 * so the screen must be set up and input_set_board_keys called before then. The device and touch
 * tables have no lock, so one thread has to own them.
 */
#include "screen/input.h"

#include "platform/devroot.h"
#include "core/factory_log.h"
#include "screen/graphics.h"
#include "screen/ui.h"

#include <atomic>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define VKEY_LINE_MAX 1280
#define VKEY_GENERATED_MAX 1024
#define VKEY_FIELDS 6

static struct pollfd g_fds[INPUT_MAX_DEVICES];
static int g_fd_count;
static struct tp_device g_tp[TP_MAX_DEVICES];
static int g_tp_ready;
// Atomic, so it can be set from another thread than the one tracking input.
static std::atomic<int> g_board_keys(0);

void input_set_board_keys(int wanted)
{
    g_board_keys = wanted;
}

// A missing directory counts as no devices. Entries are appended, so input_exit has to run before
// a second call, or the devices would be opened twice.
int input_init(void)
{
    DIR* dir = dev_opendir(INPUT_DIR);
    if (!dir)
        return 0;
    struct dirent* e;
    while (g_fd_count < INPUT_MAX_DEVICES && (e = readdir(dir))) {
        if (strncmp(e->d_name, "event", 5))
            continue;
        char path[DEVROOT_PATH_MAX];
        if (snprintf(path, sizeof path, INPUT_DIR "/%s", e->d_name) >= (int)sizeof path)
            continue;
        int fd = dev_open(path, O_RDONLY, 0);
        if (fd < 0)
            continue;
        g_fds[g_fd_count].fd = fd;
        g_fds[g_fd_count].events = POLLIN;
        g_fds[g_fd_count].revents = 0;
        ++g_fd_count;
    }
    closedir(dir);
    return 0;
}

// Frees the touch entry, since a descriptor number can be reused after close and a new device
// would inherit the old ranges and keys.
static void forget_touch(int fd)
{
    for (int i = 0; i < TP_MAX_DEVICES; ++i)
        if (g_tp_ready && g_tp[i].fd == fd)
            g_tp[i].fd = -1;
}

// Closes the gap by moving later entries down, so index then names the next device: with 4
// devices, dropping index 1 moves 2 entries.
static void drop_device(int index)
{
    LOGD("input device %d gone\n", g_fds[index].fd);
    forget_touch(g_fds[index].fd);
    dev_close(g_fds[index].fd);
    memmove(&g_fds[index], &g_fds[index + 1], sizeof g_fds[0] * (g_fd_count - index - 1));
    --g_fd_count;
}

void input_exit(void)
{
    while (g_fd_count > 0)
        drop_device(g_fd_count - 1);
    g_tp_ready = 0;
}

int input_device_count(void)
{
    return g_fd_count;
}

int input_get_event(struct input_event* ev, int no_wait)
{
    for (;;) {
        int n = poll(g_fds, (nfds_t)g_fd_count, no_wait ? 0 : -1);
        if (n < 0 && errno != EINTR)
            return -1;
        // After an interrupted poll n is -1 and revents is stale, so the scan is skipped.
        for (int i = 0; n > 0 && i < g_fd_count; ++i) {
            short revents = g_fds[i].revents;
            if (!revents)
                continue;
            ssize_t got = -1;
            if (revents & POLLIN)
                got = read(g_fds[i].fd, ev, sizeof *ev);
            if (got == (ssize_t)sizeof *ev)
                return g_fds[i].fd;
            // Readable but nothing to read: a device that went away, which would otherwise
            // keep the poll spinning.
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR) ||
                (revents & (POLLERR | POLLHUP | POLLNVAL))) {
                drop_device(i);
                --i;
            }
        }
        if (no_wait)
            return -1;
    }
}

// A zeroed entry would look like descriptor 0, so free entries are marked -1 before the first
// lookup.
static void tp_table_ready(void)
{
    if (g_tp_ready)
        return;
    for (int i = 0; i < TP_MAX_DEVICES; ++i)
        g_tp[i].fd = -1;
    g_tp_ready = 1;
}

struct tp_device* tp_find(int fd)
{
    tp_table_ready();
    for (int i = 0; i < TP_MAX_DEVICES; ++i)
        if (g_tp[i].fd == fd)
            return &g_tp[i];
    return NULL;
}

// Maps a panel reading to screen pixels: 2048 on a 0 to 4095 axis and 1080 pixels gives 540. The
// wide product avoids overflow, and an empty range gives 0 instead of a division by zero.
static int scale(int value, int size, int min, int max)
{
    if (max == min)
        return 0;
    return (int)((long long)value * size / (max - min));
}

static void tp_register(struct tp_device* tp, int fd)
{
    memset(tp, 0, sizeof *tp);
    // Claimed before the axis queries, so a device without touch axes keeps its entry with
    // touch_screen 0 and is not queried again on each event.
    tp->fd = fd;
    tp->last_tracking_id = -1;
    struct input_absinfo x, y;
    memset(&x, 0, sizeof x);
    memset(&y, 0, sizeof y);
    if (dev_ioctl(fd, EVIOCGABS(ABS_MT_POSITION_X), &x) < 0 ||
        dev_ioctl(fd, EVIOCGABS(ABS_MT_POSITION_Y), &y) < 0)
        return;
    tp->x_min = x.minimum;
    tp->x_max = x.maximum;
    tp->y_min = y.minimum;
    tp->y_max = y.maximum;
    tp->x = scale(x.value, screen_width(), tp->x_min, tp->x_max);
    tp->y = scale(y.value, screen_height(), tp->y_min, tp->y_max);
    tp->touch_screen = tp->x_min != tp->x_max && tp->y_min != tp->y_max;
    if (tp->touch_screen)
        setup_virtual_keys(tp);
}

static void tp_abs(struct tp_device* tp, const struct input_event* ev)
{
    switch (ev->code) {
    case ABS_MT_SLOT:
        tp->current_slot = ev->value;
        break;
    case ABS_MT_TRACKING_ID:
        tp->first_slot = tp->current_slot = 0;
        tp->slot_contact = 1;
        // A new id adds a contact and -1 removes it: 7 then -1 takes contacts from 0 to 1 and
        // back. A repeated id changes nothing.
        if (ev->value != tp->last_tracking_id) {
            tp->last_tracking_id = ev->value;
            tp->contacts += ev->value >= 0 ? 1 : -1;
        }
        break;
    case ABS_MT_POSITION_X:
    case ABS_MT_POSITION_Y: {
        // Panels without tracking ids leave contacts at 0; for them the first x and y of a report
        // count and later fingers are ignored. With ids, positions from the first slot count.
        int counted = tp->contacts > 0;
        if ((!counted && !(tp->x_seen && tp->y_seen)) ||
            (counted && tp->current_slot == tp->first_slot)) {
            if (ev->code == ABS_MT_POSITION_X) {
                tp->x = scale(ev->value, screen_width(), tp->x_min, tp->x_max);
                tp->x_seen = 1;
            } else {
                tp->y = scale(ev->value, screen_height(), tp->y_min, tp->y_max);
                tp->y_seen = 1;
            }
        }
        break;
    }
    default:
        break;
    }
}

static void tp_record_start(struct tp_device* tp)
{
    tp->start_x = tp->x;
    tp->start_y = tp->y;
    tp->start_recorded = 1;
}

static void tp_report(struct tp_device* tp, struct input_event* ev)
{
    if (!tp->start_recorded && tp->slot_contact)
        tp_record_start(tp);
    // A lift shows in two ways: a SYN_MT_REPORT with no position in the report, or, on panels with
    // tracking ids, an id of -1 before SYN_REPORT without any SYN_MT_REPORT.
    int liftA = tp->contact_reported && !tp->x_seen && !tp->y_seen;
    int liftB = !tp->contact_reported && tp->slot_contact && tp->current_slot == tp->first_slot &&
                tp->last_tracking_id == -1;
    if (liftA || liftB) {
        tp_match_virtual_key(tp, ev);
        tp->first_slot = 0;
    }
    tp->x_seen = tp->y_seen = tp->contact_reported = tp->slot_contact = 0;
}

void tp_track_event(int fd, struct input_event* ev)
{
    struct tp_device* tp = tp_find(fd);
    if (!tp) {
        tp = tp_find(-1);
        if (!tp)
            return;  // a ninth device
        tp_register(tp, fd);
    }
    if (!tp->touch_screen)
        return;
    if (ev->type == EV_ABS) {
        tp_abs(tp, ev);
    } else if (ev->type == EV_SYN && ev->code == SYN_MT_REPORT) {
        if (!tp->start_recorded && tp->x_seen && tp->y_seen)
            tp_record_start(tp);
        tp->contact_reported = 1;
    } else if (ev->type == EV_SYN && ev->code == SYN_REPORT) {
        tp_report(tp, ev);
    }
}

// Tests the last position against each key. The scan goes on after a hit, so the last match wins
// and generated keys beat board keys. The bounds are strict: centre 120 with height 80 takes y 81
// to 159. Without a match the event stays a SYN_REPORT.
void tp_match_virtual_key(struct tp_device* tp, struct input_event* ev)
{
    for (int i = 0; i < tp->key_count; ++i) {
        const struct virtual_key* k = &tp->keys[i];
        if (abs(k->center_x - tp->x) < k->width / 2 && abs(k->center_y - tp->y) < k->height / 2) {
            ev->type = EV_KEY;
            ev->code = (unsigned short)k->code;
            ev->value = VIRTUAL_KEY_EVENT_VALUE;
        }
    }
    tp->start_recorded = 0;
    // A lift drops keys still waiting, but not while a touch test owns the panel: then the queue
    // holds the test's own verdict, pushed by its thread on the last move before this lift.
    if (!ui_virtual_keys_off)
        ui_flush_keys();
}

// The field counter is not reset per line, which is what lets a group continue.
// 0x01:158:55:835:90:50 gives code 158, centre (55, 835) and size 90 x 50; a group with another
// first field is consumed but not stored.
void parse_virtual_keys(const char* const* lines, int line_count, struct virtual_key* keys,
                        int* count, int max)
{
    char group[VKEY_FIELDS][16];
    int fields = 0;
    for (int l = 0; l < line_count && *count < max; ++l) {
        const char* p = lines[l];
        while (*p) {  // a blank line holds no fields
            const char* end = strchr(p, ':');
            size_t len = end ? (size_t)(end - p) : strlen(p);
            snprintf(group[fields], sizeof group[0], "%.*s", (int)len, p);
            if (++fields == VKEY_FIELDS) {
                fields = 0;
                if (!strcmp(group[0], "0x01") && *count < max) {
                    struct virtual_key* k = &keys[(*count)++];
                    k->code = atoi(group[1]);
                    k->center_x = atoi(group[2]);
                    k->center_y = atoi(group[3]);
                    k->width = atoi(group[4]);
                    k->height = atoi(group[5]);
                }
            }
            if (!end)
                break;
            p = end + 1;
            if (!*p)
                break;  // nothing after the last colon
        }
    }
}

// The three buttons and one key per touchable menu row, in the virtual-key format.
static void generated_keys(char* line, size_t size)
{
    int w = screen_width(), h = screen_height(), rows = ui_text_tp_rows();
    char rowKeys[VKEY_GENERATED_MAX] = "";
    size_t used = 0;
    for (int r = 1; r <= rows; ++r) {
        // The key code is the row number, which device_handle_key returns as the chosen row: row 2
        // at width 720 is 0x01:2:360:200:720:80.
        char group[64];
        int n = snprintf(group, sizeof group, "%s0x01:%d:%d:%d:%d:%d", r == 1 ? "" : ":", r,
                         w / 2, 120 + 80 * (r - 1), w, 80);
        if (used + (size_t)n >= sizeof rowKeys)
            break;  // whole groups only
        memcpy(rowKeys + used, group, (size_t)n + 1);
        used += (size_t)n;
    }
    int n = snprintf(line, size, "0x01:%d:%d:%d:%d:%d:0x01:%d:%d:%d:%d:%d:0x01:%d:%d:%d:%d:%d:%s",
                     105, h / 16, h - h / 16, h / 8, h / 8, 106, w - h / 16, h - h / 16, h / 8,
                     h / 8, 107, w / 2, h - h / 16, h / 8, h / 8, rowKeys);
    if (n >= (int)size) {  // cut back to the last whole group
        char* cut = line;
        for (int colons = 0, i = 0; line[i]; ++i)
            if (line[i] == ':' && ++colons % VKEY_FIELDS == 0)
                cut = line + i;
        *cut = '\0';
    }
}

// Reads the board's key lines into lines (each VKEY_LINE_MAX bytes); their number, or -1.
static int read_board_keys(int fd, char (*lines)[VKEY_LINE_MAX], int max)
{
    char name[256];
    memset(name, 0, sizeof name);
    if (dev_ioctl(fd, EVIOCGNAME(sizeof name - 1), name) < 0) {
        LOGE("[Touch] Could not find virtual keys device name[%d][%s][%d]\n");
        return -1;
    }
    char path[DEVROOT_PATH_MAX];
    FILE* f = NULL;
    // A slash in the device name would lead to a different directory; such a name counts as having
    // no file.
    if (snprintf(path, sizeof path, VIRTUAL_KEYS_FILE "%s", name) < (int)sizeof path &&
        !strchr(name, '/'))
        f = dev_fopen(path, "r");
    if (!f) {
        LOGE("[Touch] Could not open virtual keys file[%d][%s][%d]\n");
        return -1;
    }
    int n = 0;
    while (n < max && fgets(lines[n], VKEY_LINE_MAX, f)) {
        if (lines[n][0] == '#')
            continue;
        lines[n][strcspn(lines[n], "\r\n")] = '\0';
        ++n;
    }
    fclose(f);
    return n;
}

int setup_virtual_keys(struct tp_device* tp)
{
    static char board[TP_MAX_KEYS][VKEY_LINE_MAX];  // input thread only
    char generated[VKEY_GENERATED_MAX];
    const char* lines[TP_MAX_KEYS + 1];
    int n = 0;
    generated_keys(generated, sizeof generated);
    if (g_board_keys) {
        // A failure returns before parsing, so a newly registered device is left with no keys.
        n = read_board_keys(tp->fd, board, TP_MAX_KEYS);
        if (n < 0)
            return -1;
        for (int i = 0; i < n; ++i)
            lines[i] = board[i];
    }
    // Comes last, hence the spare place in lines; board keys are taken first if the total reaches
    // TP_MAX_KEYS.
    lines[n++] = generated;
    tp->key_count = 0;
    parse_virtual_keys(lines, n, tp->keys, &tp->key_count, TP_MAX_KEYS);
    return 0;
}
