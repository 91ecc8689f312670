/*
 * Plays a phone's screen and input devices with ordinary files and pipes under a root directory.
 * Setup calls write a text description per device, and the later calls read it back to learn
 * sizes, roles and axis ranges. Taps, swipes and keys are turned into Linux input events, one
 * frame at a time, and each frame is written to the queue of every process that has the device
 * open. Screen calls read the framebuffer file at the offset recorded as shown and convert it to
 * RGB. Nothing is kept in memory between calls, so separate processes can work on the same root.
 */
#include "sim.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

// sim_path takes no size, so every buffer handed to it has to be this long.
#define SIM_PATH_MAX 1024
// With events of 24 bytes, as on 64-bit Linux, 64 of them are 1536 bytes, which stays below the
// 4096 of PIPE_BUF that sim_inject depends on.
#define SIM_MAX_FRAME 64

// ROOT/.sim/PATH/LEAF, or ROOT/PATH when leaf is NULL.
static int sim_path(char* buf, const char* root, const char* path, const char* leaf)
{
    // An empty leaf gives the device's folder with a trailing slash, which each_queue relies on
    // when it appends file names. A path that does not fit is an error rather than a shortened
    // name.
    int n = leaf ? snprintf(buf, SIM_PATH_MAX, "%s" DEVSIM_DIR "%s/%s", root, path, leaf)
                 : snprintf(buf, SIM_PATH_MAX, "%s%s", root, path);
    return (n < 0 || n >= SIM_PATH_MAX) ? -1 : 0;
}

// mkdir -p of the directory part of FILE.
static int make_parents(const char* file)
{
    char buf[SIM_PATH_MAX];
    snprintf(buf, sizeof buf, "%s", file);
    // Starts after the first character so that the leading slash is not cut to an empty name. The
    // last component has no slash behind it and is not created: "/a/b/c" makes /a and /a/b.
    for (char* p = buf + 1; *p; ++p) {
        if (*p != '/')
            continue;
        *p = '\0';
        if (mkdir(buf, 0755) < 0 && errno != EEXIST)
            return -1;
        *p = '/';
    }
    return 0;
}

// Creates the folders on the way and replaces any earlier content.
static int write_text(const char* file, const char* text)
{
    if (make_parents(file) < 0)
        return -1;
    FILE* f = fopen(file, "w");
    if (!f)
        return -1;
    fputs(text, f);
    return fclose(f) == 0 ? 0 : -1;
}

static int read_desc(const char* root, const char* path, struct devsim_desc* desc)
{
    char file[SIM_PATH_MAX];
    if (sim_path(file, root, path, "desc") < 0)
        return -1;
    return devsim_read_desc(file, desc);
}

int sim_add_fb(const char* root, int xres, int yres, int bpp, int pages, int line_length)
{
    char file[SIM_PATH_MAX], text[256];
    snprintf(text, sizeof text, "kind fb\nxres %d\nyres %d\nbpp %d\nline_length %d\n", xres, yres,
             bpp, line_length);
    if (sim_path(file, root, SIM_FB, "desc") < 0 || write_text(file, text) < 0)
        return -1;
    struct devsim_desc desc;
    // Reads its own description back, so the file is sized with the same line length that
    // sim_read_screen will use.
    if (devsim_read_desc(file, &desc) < 0)
        return -1;
    // A new framebuffer starts without history: with these files gone, sim_shown_offset gives 0
    // and sim_pans counts none.
    if (sim_path(file, root, SIM_FB, "shown") == 0)
        unlink(file);
    if (sim_path(file, root, SIM_FB, "pans") == 0)
        unlink(file);
    if (sim_path(file, root, SIM_FB, NULL) < 0 || make_parents(file) < 0)
        return -1;
    int fd = open(file, O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return -1;
    // Extending the emptied file fills it with zero bytes. 800 lines of 960 bytes on 2 pages make
    // 1536000; the cast widens the product before it is multiplied out.
    int rc = ftruncate(fd, (off_t)devsim_line_length(&desc) * yres * pages);
    close(fd);
    return rc;
}

int sim_add_input(const char* root, const char* node, const char* name, const char* role,
                  char protocol, int x_max, int y_max)
{
    char path[SIM_PATH_MAX], file[SIM_PATH_MAX], text[512];
    snprintf(path, sizeof path, "/dev/input/%s", node);
    int n = snprintf(text, sizeof text, "kind input\nname %s\nrole %s\nprotocol %c\n", name, role,
                     protocol);
    // Only a device with a positive x_max gets axes. One without them can still send keys, but
    // touch_open refuses it.
    if (x_max > 0)
        snprintf(text + n, sizeof text - n, "abs %d 0 %d\nabs %d 0 %d\n", ABS_MT_POSITION_X, x_max,
                 ABS_MT_POSITION_Y, y_max);
    if (sim_path(file, root, path, "desc") < 0 || write_text(file, text) < 0)
        return -1;
    // The device node itself only has to be listed; openers are given their own queue.
    if (sim_path(file, root, path, NULL) < 0)
        return -1;
    return write_text(file, "");
}

// The touch ranges are twice the screen size, so device and pixel coordinates differ: pixel 100 on
// a width of 480 is sent as 200. The framebuffer gets two pages.
int sim_new_root(const char* root, int xres, int yres, int bpp)
{
    if (sim_add_fb(root, xres, yres, bpp, 2, 0) < 0 ||
        sim_add_input(root, "event0", SIM_TOUCH_NAME, "touch", 'b', 2 * xres, 2 * yres) < 0 ||
        sim_add_input(root, "event1", SIM_KEYS_NAME, "keys", 'b', 0, 0) < 0)
        return -1;
    return 0;
}

// Directory order is arbitrary, so among several devices of a role the smallest path wins, which
// makes the choice repeatable. The comparison is by characters: event10 comes before event2.
int sim_find_device(const char* root, const char* role, char* path, size_t size,
                    struct devsim_desc* desc)
{
    char dir[SIM_PATH_MAX];
    if (sim_path(dir, root, "/dev/input", "") < 0)
        return -1;
    DIR* d = opendir(dir);
    if (!d)
        return -1;
    char best[256] = "";
    struct dirent* e;
    while ((e = readdir(d))) {
        char candidate[300];
        struct devsim_desc found;
        snprintf(candidate, sizeof candidate, "/dev/input/%s", e->d_name);
        if (e->d_name[0] != '.' && read_desc(root, candidate, &found) == 0 &&
            found.kind == DEVSIM_INPUT && !strcmp(found.role, role) &&
            (!best[0] || strcmp(candidate, best) < 0) && strlen(candidate) < sizeof best) {
            snprintf(best, sizeof best, "%s", candidate);
            *desc = found;
        }
    }
    closedir(d);
    // Fails both when no device has the role and when the caller's buffer cannot hold the path
    // with its terminator.
    if (!best[0] || strlen(best) >= size)
        return -1;
    snprintf(path, size, "%s", best);
    return 0;
}

static void sleep_ms(int ms)
{
    struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&t, NULL);
}

// Calls fn(queue file, arg) for each opener's queue of PATH; the number of queues.
static int each_queue(const char* root, const char* path, int (*fn)(const char*, void*), void* arg)
{
    char dir[SIM_PATH_MAX];
    if (sim_path(dir, root, path, "") < 0)
        return -1;
    DIR* d = opendir(dir);
    if (!d)
        return -1;
    // Adds up what fn returns, so a callback gives 1 for a queue it reached and 0 otherwise. The
    // result is 0 when nobody has the device open and -1 when its folder cannot be read.
    int n = 0;
    struct dirent* e;
    while ((e = readdir(d))) {
        char queue[SIM_PATH_MAX];
        // The folder also holds the description, so only names with the queue prefix count.
        if (strncmp(e->d_name, DEVSIM_QUEUE_PREFIX, strlen(DEVSIM_QUEUE_PREFIX)) ||
            snprintf(queue, sizeof queue, "%s%s", dir, e->d_name) >= (int)sizeof queue)
            continue;
        n += fn(queue, arg);
    }
    closedir(d);
    return n;
}

// Carries sim_inject's arguments through each_queue's void pointer; the events stay the caller's.
struct frame {
    const struct input_event* events;
    int count;
};

// Opens a queue for writing without blocking: a queue whose opener is gone has no reader
// (ENXIO) and is removed.
static int open_queue(const char* queue)
{
    int fd = open(queue, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ENXIO)
        unlink(queue);
    return fd;
}

// Opening succeeds only while the queue has a reader, so this counts live openers and clears away
// the queues of ended ones.
static int count_queue(const char* queue, void*)
{
    int fd = open_queue(queue);
    if (fd < 0)
        return 0;
    close(fd);
    return 1;
}

static int write_queue(const char* queue, void* arg)
{
    const struct frame* f = (const struct frame*)arg;
    int fd = open_queue(queue);
    if (fd < 0)
        return 0;
    size_t size = sizeof(struct input_event) * (size_t)f->count;
    ssize_t n = -1;
    // A full queue means a slow reader: give it a second, then leave it out.
    for (int tries = 0; tries < 100; ++tries) {
        // The queue was opened with O_NONBLOCK, so a full one gives EAGAIN instead of blocking. A
        // frame within PIPE_BUF goes in whole or not at all, so a retry cannot repeat part of it.
        // 100 tries of 10 ms make the second.
        n = write(fd, f->events, size);
        if (n >= 0 || errno != EAGAIN)
            break;
        sleep_ms(10);
    }
    close(fd);
    return n == (ssize_t)size ? 1 : 0;
}

// Looks at least once, even with a timeout of 0. When time runs out it returns the last count,
// which may be below min or -1, so the caller has to compare.
int sim_openers(const char* root, const char* path, int min, int timeout_ms)
{
    for (int waited = 0;; waited += 10) {
        int n = each_queue(root, path, count_queue, NULL);
        if (n >= min || waited >= timeout_ms)
            return n;
        sleep_ms(10);
    }
}

int sim_inject(const char* root, const char* path, const struct input_event* events, int count)
{
    // One write per frame keeps a frame whole in every queue (pipe writes up to PIPE_BUF are
    // atomic).
    if (count <= 0 || count > SIM_MAX_FRAME)
        return -1;
    // The result is the number of queues that took the whole frame; 0 means that nobody received
    // it.
    struct frame f = {events, count};
    return each_queue(root, path, write_queue, &f);
}

static struct input_event ev(int type, int code, int value)
{
    struct input_event e;
    // Clears the whole struct, padding included, since its raw bytes are written to the queue.
    memset(&e, 0, sizeof e);
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    e.input_event_sec = now.tv_sec;
    e.input_event_usec = now.tv_nsec / 1000;
    e.type = (unsigned short)type;
    e.code = (unsigned short)code;
    e.value = value;
    return e;
}

// What one gesture needs: the device's path and description, the screen size in pixels and the
// length of each axis.
struct touch {
    char path[256];
    struct devsim_desc desc;
    int width, height, xRange, yRange;
    int injected;  // openers reached by the last frame
};

static int touch_open(const char* root, struct touch* t)
{
    struct devsim_desc fb;
    if (sim_find_device(root, "touch", t->path, sizeof t->path, &t->desc) < 0 ||
        read_desc(root, SIM_FB, &fb) < 0 || fb.kind != DEVSIM_FB)
        return -1;
    t->width = fb.xres;
    t->height = fb.yres;
    // Zero marks an axis as not found, so a device lacking either one is refused at the end.
    t->xRange = t->yRange = 0;
    for (int i = 0; i < t->desc.abs_count; ++i) {
        const struct devsim_abs* a = &t->desc.abs[i];
        if (a->code == ABS_MT_POSITION_X)
            t->xRange = a->maximum - a->minimum;
        if (a->code == ABS_MT_POSITION_Y)
            t->yRange = a->maximum - a->minimum;
    }
    return t->xRange > 0 && t->yRange > 0 ? 0 : -1;
}

// The smallest device value that the program scales (value * size / range) back to pixel.
static int device_value(int pixel, int size, int range)
{
    // Rounds up because the program rounds down. On a width of 480 with a range of 1000, pixel 101
    // becomes 211, and 211 * 480 / 1000 is 101 again; rounding down would send 210 and land on
    // pixel 100. The long long keeps the product from overflowing.
    return (int)(((long long)pixel * range + size - 1) / size);
}

static int send(const char* root, struct touch* t, const struct input_event* e, int n)
{
    t->injected = sim_inject(root, t->path, e, n);
    // A frame that no opener received counts as a failure, so a tap on a device nobody reads is
    // reported.
    return t->injected > 0 ? 0 : -1;
}

static int touch_frame(const char* root, struct touch* t, int x, int y, int down, int first)
{
    // The longest frame has 5 events: slot, tracking id, x, y and the closing report.
    struct input_event e[8];
    int n = 0;
    int vx = device_value(x, t->width, t->xRange), vy = device_value(y, t->height, t->yRange);
    // Protocol a has no contact ids, so each frame states the contact anew. Protocol b keeps
    // state: an id opens the contact in slot 0, later frames only move it, and the id -1 lifts it.
    if (t->desc.protocol == 'a') {
        if (down) {
            e[n++] = ev(EV_ABS, ABS_MT_POSITION_X, vx);
            e[n++] = ev(EV_ABS, ABS_MT_POSITION_Y, vy);
        }
        e[n++] = ev(EV_SYN, SYN_MT_REPORT, 0);  // an empty contact report is the lift
        e[n++] = ev(EV_SYN, SYN_REPORT, 0);
    } else if (!down) {
        e[n++] = ev(EV_ABS, ABS_MT_SLOT, 0);
        e[n++] = ev(EV_ABS, ABS_MT_TRACKING_ID, -1);
        e[n++] = ev(EV_SYN, SYN_REPORT, 0);
    } else {
        e[n++] = ev(EV_ABS, ABS_MT_SLOT, 0);
        // Sent only when the contact begins; the moves that follow belong to it through the slot.
        if (first)
            e[n++] = ev(EV_ABS, ABS_MT_TRACKING_ID, 1);
        e[n++] = ev(EV_ABS, ABS_MT_POSITION_X, vx);
        e[n++] = ev(EV_ABS, ABS_MT_POSITION_Y, vy);
        e[n++] = ev(EV_SYN, SYN_REPORT, 0);
    }
    return send(root, t, e, n);
}

int sim_swipe(const char* root, int x1, int y1, int x2, int y2, int steps)
{
    struct touch t;
    // The cap on steps also keeps (x2 - x1) * i within an int for distances up to about 200000
    // pixels.
    if (steps < 1 || steps > 10000 || touch_open(root, &t) < 0)
        return -1;
    if (touch_frame(root, &t, x1, y1, 1, 1) < 0)
        return -1;
    // From 100 to 200 in 4 steps the points are 125, 150, 175 and 200. Multiplying before dividing
    // makes the last step land exactly on the end point.
    for (int i = 1; i <= steps; ++i) {
        int x = x1 + (x2 - x1) * i / steps, y = y1 + (y2 - y1) * i / steps;
        if (touch_frame(root, &t, x, y, 1, 0) < 0)
            return -1;
    }
    // The lift carries no position; the coordinates are passed but not sent.
    return touch_frame(root, &t, x2, y2, 0, 0);
}

int sim_tap(const char* root, int x, int y)
{
    struct touch t;
    if (touch_open(root, &t) < 0 || touch_frame(root, &t, x, y, 1, 1) < 0)
        return -1;
    return touch_frame(root, &t, x, y, 0, 0);
}

int sim_key(const char* root, int code)
{
    char path[256];
    struct devsim_desc desc;
    if (code < 0 || code >= KEY_CNT)
        return -1;
    // The media key is the headset's own button, where the phone has a headset keyboard.
    if ((code != KEY_MEDIA || sim_find_device(root, "headset", path, sizeof path, &desc) < 0) &&
        sim_find_device(root, "keys", path, sizeof path, &desc) < 0)
        return -1;
    // Press and release are separate frames, each closed by its own SYN_REPORT, so a reader sees
    // two distinct changes.
    struct input_event press[2] = {ev(EV_KEY, code, 1), ev(EV_SYN, SYN_REPORT, 0)};
    struct input_event release[2] = {ev(EV_KEY, code, 0), ev(EV_SYN, SYN_REPORT, 0)};
    if (sim_inject(root, path, press, 2) <= 0 || sim_inject(root, path, release, 2) <= 0)
        return -1;
    return 0;
}

// Returns how many offsets were recorded, even if that is more than max; only the first max are
// stored. A missing file means that no pan has happened yet and gives 0.
int sim_pans(const char* root, unsigned* offsets, int max)
{
    char file[SIM_PATH_MAX];
    if (sim_path(file, root, SIM_FB, "pans") < 0)
        return -1;
    FILE* f = fopen(file, "r");
    if (!f)
        return 0;
    int n = 0;
    unsigned y;
    while (fscanf(f, "%u", &y) == 1) {
        if (n < max)
            offsets[n] = y;
        ++n;
    }
    fclose(f);
    return n;
}

// Without a record of the shown line the answer is 0, the top of the first page.
int sim_shown_offset(const char* root)
{
    char file[SIM_PATH_MAX];
    if (sim_path(file, root, SIM_FB, "shown") < 0)
        return -1;
    FILE* f = fopen(file, "r");
    unsigned y = 0;
    if (f) {
        if (fscanf(f, "%u", &y) != 1)
            y = 0;
        fclose(f);
    }
    return (int)y;
}

int sim_read_screen(const char* root, int yoffset, uint8_t** rgb, int* width, int* height)
{
    struct devsim_desc d;
    char file[SIM_PATH_MAX];
    if (read_desc(root, SIM_FB, &d) < 0 || d.kind != DEVSIM_FB || (d.bpp != 16 && d.bpp != 32) ||
        sim_path(file, root, SIM_FB, NULL) < 0)
        return -1;
    // A negative yoffset asks for the page now on screen.
    if (yoffset < 0)
        yoffset = sim_shown_offset(root);
    size_t line = (size_t)devsim_line_length(&d);
    FILE* f = fopen(file, "rb");
    if (!f)
        return -1;
    uint8_t* raw = (uint8_t*)malloc(line * d.yres);
    uint8_t* out = (uint8_t*)malloc((size_t)d.xres * d.yres * 3);
    // An offset too close to the end of the file gives fewer than yres lines and fails. The
    // outputs are set only on success, and the caller then has to free *rgb.
    int ok = raw && out && fseek(f, (long)(line * yoffset), SEEK_SET) == 0 &&
             fread(raw, line, d.yres, f) == (size_t)d.yres;
    fclose(f);
    if (!ok) {
        free(raw);
        free(out);
        return -1;
    }
    for (int y = 0; y < d.yres; ++y) {
        for (int x = 0; x < d.xres; ++x) {
            uint8_t* o = out + ((size_t)y * d.xres + x) * 3;
            const uint8_t* p = raw + y * line + (size_t)x * (d.bpp / 8);
            if (d.bpp == 16) {
                // 16-bit pixels are stored low byte first, with red in the top 5 bits, green in
                // the middle 6 and blue in the low 5.
                unsigned v = p[0] | (p[1] << 8);
                unsigned r = v >> 11, g = (v >> 5) & 0x3F, b = v & 0x1F;
                // Repeating the top bits in the low ones spreads the values over the full range:
                // 31 becomes 248 | 7 = 255, and 0 stays 0.
                o[0] = (uint8_t)((r << 3) | (r >> 2));
                o[1] = (uint8_t)((g << 2) | (g >> 4));
                o[2] = (uint8_t)((b << 3) | (b >> 2));
            } else {
                // A 32-bit pixel already has its bytes in red, green, blue order; the fourth is
                // dropped.
                memcpy(o, p, 3);
            }
        }
    }
    free(raw);
    *rgb = out;
    *width = d.xres;
    *height = d.yres;
    return 0;
}

int sim_shot(const char* root, const char* png_path)
{
    uint8_t* rgb;
    int w, h;
    if (sim_read_screen(root, -1, &rgb, &w, &h) < 0)
        return -1;
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = (png_uint_32)w;
    image.height = (png_uint_32)h;
    image.format = PNG_FORMAT_RGB;
    // The row stride of 0 tells libpng that the rows are packed without gaps, as sim_read_screen
    // leaves them.
    int ok = png_image_write_to_file(&image, png_path, 0, rgb, 0, NULL);
    free(rgb);
    return ok ? 0 : -1;
}
