/*
 * Lets files below a root directory stand in for framebuffer and input devices. Opening a path
 * reads its description, then opens either the resolved file or a fresh FIFO and records the
 * descriptor in a fixed table. Later ioctl and forget calls find that entry by descriptor and
 * answer from the stored description. One mutex guards the table and the queue counter. Paths
 * without a usable description and descriptors not in the table get return values of their own, so
 * a caller can tell them from simulated devices.
 */
#include "devsim.h"

#include "devroot.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/fb.h>
#include <linux/input.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#define DEVSIM_OPEN_MAX 64

struct sim_open {
    int fd;  // -1 free
    char path[DEVROOT_PATH_MAX];   // device path as the program named it
    char queue[DEVROOT_PATH_MAX];  // this opener's FIFO, event devices only
    // Copied at open, so later edits of the description file do not affect a descriptor already in
    // use.
    struct devsim_desc desc;
    // First line shown, kept per opener: read from the "shown" file at open and changed by each
    // accepted pan.
    unsigned yoffset;
};

static struct sim_open g_open[DEVSIM_OPEN_MAX];
static int g_open_ready;
// Numbers the queues, so that one process can open the same device several times without a clash
// of names.
static unsigned g_queue_seq;
static pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;

// Returns buf, or NULL when no root is set or the result does not fit; a cut path is never handed
// out.
const char* devsim_path(const char* path, const char* leaf, char* buf, size_t size)
{
    const char* root = devroot_get();
    if (!root[0])
        return NULL;
    // A path without a leading slash gets one, so "dev/x" and "/dev/x" lead to the same directory.
    const char* sep = (path[0] == '/') ? "" : "/";
    int n = snprintf(buf, size, "%s%s%s%s/%s", root, DEVSIM_DIR, sep, path, leaf);
    if (n < 0 || (size_t)n >= size)
        return NULL;
    return buf;
}

static int parse_int(const char* text, int* out)
{
    char* end;
    errno = 0;
    long v = strtol(text, &end, 10);
    // Rejects text without a number and values beyond 1073741824 in either direction, so the
    // result fits an int. *out is written only on success.
    if (errno || end == text || v < -0x40000000L || v > 0x40000000L)
        return -1;
    *out = (int)v;
    return 0;
}

// Splits the line in place at its first space into key and value. An empty line is accepted, while
// a key without a value is an error.
static int parse_line(char* line, struct devsim_desc* d)
{
    char* value = strchr(line, ' ');
    if (!value)
        return line[0] ? -1 : 0;
    *value++ = '\0';
    if (!strcmp(line, "kind")) {
        d->kind = !strcmp(value, "fb") ? DEVSIM_FB : !strcmp(value, "input") ? DEVSIM_INPUT
                                                                             : DEVSIM_NONE;
        return d->kind == DEVSIM_NONE ? -1 : 0;
    }
    if (!strcmp(line, "xres"))
        return parse_int(value, &d->xres);
    if (!strcmp(line, "yres"))
        return parse_int(value, &d->yres);
    if (!strcmp(line, "bpp"))
        return parse_int(value, &d->bpp);
    if (!strcmp(line, "line_length"))
        return parse_int(value, &d->line_length);
    if (!strcmp(line, "name"))
        return snprintf(d->name, sizeof d->name, "%s", value) < (int)sizeof d->name ? 0 : -1;
    if (!strcmp(line, "role"))
        return snprintf(d->role, sizeof d->role, "%s", value) < (int)sizeof d->role ? 0 : -1;
    if (!strcmp(line, "protocol")) {
        d->protocol = value[0];
        return (value[0] == 'a' || value[0] == 'b') && !value[1] ? 0 : -1;
    }
    if (!strcmp(line, "abs")) {
        struct devsim_abs a = {0, 0, 0, 0};
        int n = sscanf(value, "%d %d %d %d", &a.code, &a.minimum, &a.maximum, &a.value);
        // The fourth number is optional: "0 0 1079" is accepted and leaves the current value at 0.
        // The count is checked before the store, so the array cannot overflow.
        if (n < 3 || a.code < 0 || a.code > ABS_MAX || d->abs_count >= DEVSIM_MAX_ABS)
            return -1;
        d->abs[d->abs_count++] = a;
        return 0;
    }
    return 0;  // keys of other tools
}

int devsim_read_desc(const char* file, struct devsim_desc* d)
{
    // Keys missing from the file therefore read as 0, which for line_length means that it is
    // computed from the width.
    memset(d, 0, sizeof *d);
    FILE* f = fopen(file, "r");
    if (!f)
        return -1;
    char line[512];
    int rc = 0;
    while (rc == 0 && fgets(line, sizeof line, f)) {
        size_t len = strlen(line);
        if (len && line[len - 1] == '\n')
            line[--len] = '\0';
        else if (!feof(f))
            rc = -1;  // a line longer than any description needs
        if (rc == 0 && line[0] != '#')
            rc = parse_line(line, d);
    }
    fclose(f);
    if (rc || d->kind == DEVSIM_NONE)
        return -1;
    // The size limits keep xres * bpp within an int, and positive sizes keep the line length above
    // 0, by which fb_ioctl divides. A given line length may add padding but not be shorter than
    // the pixels: 720 pixels at 32 bits need at least 2880 bytes.
    if (d->kind == DEVSIM_FB &&
        ((d->bpp != 16 && d->bpp != 32 && d->bpp != 8 && d->bpp != 24) || d->xres <= 0 ||
         d->yres <= 0 || d->xres > 8192 || d->yres > 8192 ||
         (d->line_length && d->line_length < d->xres * d->bpp / 8)))
        return -1;
    return 0;
}

int devsim_line_length(const struct devsim_desc* d)
{
    return d->line_length ? d->line_length : d->xres * d->bpp / 8;
}

// Needs g_lock held and a prepared table. Free entries hold -1, so find(-1) returns a free slot;
// that is why callers with a descriptor from outside check for fd >= 0 first.
static struct sim_open* find(int fd)
{
    for (int i = 0; i < DEVSIM_OPEN_MAX; ++i)
        if (g_open[i].fd == fd)
            return &g_open[i];
    return NULL;
}

// Static storage starts as zeros, and 0 is a valid descriptor, so every entry must be marked free
// before the first lookup. Called with g_lock held.
static void table_ready(void)
{
    if (g_open_ready)
        return;
    for (int i = 0; i < DEVSIM_OPEN_MAX; ++i)
        g_open[i].fd = -1;
    g_open_ready = 1;
}

// A missing or unreadable file means that nothing has been panned yet, and gives 0.
static unsigned read_shown(const char* path)
{
    char file[DEVROOT_PATH_MAX];
    unsigned y = 0;
    if (!devsim_path(path, "shown", file, sizeof file))
        return 0;
    FILE* f = fopen(file, "r");
    if (f) {
        if (fscanf(f, "%u", &y) != 1)
            y = 0;
        fclose(f);
    }
    return y;
}

// Each opener gets a FIFO of its own, because bytes in a shared one would reach only one of its
// readers.
static int open_queue(const char* path, int flags, char* queue, size_t size)
{
    char leaf[64];
    unsigned seq = g_queue_seq++;
    snprintf(leaf, sizeof leaf, DEVSIM_QUEUE_PREFIX "%d.%u", (int)getpid(), seq);
    if (!devsim_path(path, leaf, queue, size)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    unlink(queue);  // a stale queue of an earlier process with the same pid
    if (mkfifo(queue, 0600) < 0)
        return -1;
    // Read-write, so that the queue never reports end-of-file while the simulator is idle.
    int fd = open(queue, O_RDWR | O_CLOEXEC | (flags & O_NONBLOCK));
    // No table entry will refer to this FIFO, so devsim_forget could not remove it later.
    if (fd < 0)
        unlink(queue);
    return fd;
}

// Returns -2 when the path has no usable description, -1 with errno set when a simulated device
// cannot be opened, else the descriptor.
int devsim_open(const char* path, const char* resolved, int flags, int mode)
{
    char descFile[DEVROOT_PATH_MAX];
    struct devsim_desc desc;
    if (!devsim_path(path, "desc", descFile, sizeof descFile) ||
        devsim_read_desc(descFile, &desc) < 0)
        return -2;
    if (strlen(path) >= DEVROOT_PATH_MAX) {
        errno = ENAMETOOLONG;
        return -1;
    }
    pthread_mutex_lock(&g_lock);
    table_ready();
    struct sim_open* slot = find(-1);
    int fd = -1;
    char queue[DEVROOT_PATH_MAX] = "";
    if (!slot)
        errno = EMFILE;
    else if (desc.kind == DEVSIM_INPUT)
        fd = open_queue(path, flags, queue, sizeof queue);
    else
        fd = open(resolved, flags, (mode_t)mode);
    if (fd >= 0) {
        // The kernel reuses numbers, so an entry with this one belongs to a descriptor closed
        // without devsim_forget. Left in place, it could be found first and answer for the wrong
        // device.
        struct sim_open* stale = find(fd);
        if (stale)
            stale->fd = -1;
        slot->fd = fd;
        snprintf(slot->path, sizeof slot->path, "%s", path);
        // Stays empty for a framebuffer, which tells devsim_forget that there is no FIFO to
        // remove.
        snprintf(slot->queue, sizeof slot->queue, "%s", queue);
        slot->desc = desc;
        slot->yoffset = desc.kind == DEVSIM_FB ? read_shown(path) : 0;
    }
    pthread_mutex_unlock(&g_lock);
    return fd;
}

// Drops the table entry and removes its FIFO, but does not close fd. Returns 1 when fd was a
// simulated device, else 0.
int devsim_forget(int fd)
{
    pthread_mutex_lock(&g_lock);
    table_ready();
    struct sim_open* s = fd >= 0 ? find(fd) : NULL;
    if (s) {
        if (s->queue[0])
            unlink(s->queue);
        s->fd = -1;
    }
    pthread_mutex_unlock(&g_lock);
    return s != NULL;
}

// "shown" holds just the latest offset, while "pans" grows by one line for each pan. A file that
// cannot be written does not make the pan fail.
static void record_pan(struct sim_open* s)
{
    char file[DEVROOT_PATH_MAX], tmp[DEVROOT_PATH_MAX];
    if (!devsim_path(s->path, "shown", file, sizeof file) ||
        !devsim_path(s->path, "shown.tmp", tmp, sizeof tmp))
        return;
    FILE* f = fopen(tmp, "w");
    if (f) {
        fprintf(f, "%u\n", s->yoffset);
        if (fclose(f) == 0)
            rename(tmp, file);  // readers see the old or the new offset, never half of one
    }
    if (devsim_path(s->path, "pans", file, sizeof file) && (f = fopen(file, "a"))) {
        fprintf(f, "%u\n", s->yoffset);
        fclose(f);
    }
}

static int fb_ioctl(struct sim_open* s, unsigned long request, void* arg)
{
    const struct devsim_desc* d = &s->desc;
    int lineLength = devsim_line_length(d);
    struct stat st;
    if (fstat(s->fd, &st) < 0)
        return -1;
    // The file size sets the virtual height: 7372800 bytes at 2880 per line are 2560 lines, two
    // pages of a 1280-line screen.
    unsigned lines = (unsigned)(st.st_size / lineLength);
    if (request == FBIOGET_FSCREENINFO) {
        struct fb_fix_screeninfo* fix = (struct fb_fix_screeninfo*)arg;
        memset(fix, 0, sizeof *fix);
        snprintf(fix->id, sizeof fix->id, "simfb");
        fix->smem_len = (unsigned)st.st_size;
        fix->type = FB_TYPE_PACKED_PIXELS;
        fix->visual = FB_VISUAL_TRUECOLOR;
        fix->ypanstep = 1;
        fix->line_length = (unsigned)lineLength;
        return 0;
    }
    if (request == FBIOGET_VSCREENINFO) {
        struct fb_var_screeninfo* var = (struct fb_var_screeninfo*)arg;
        memset(var, 0, sizeof *var);
        var->xres = var->xres_virtual = (unsigned)d->xres;
        var->yres = (unsigned)d->yres;
        var->yres_virtual = lines;
        var->yoffset = s->yoffset;
        var->bits_per_pixel = (unsigned)d->bpp;
        // Each triple is the bit offset, the length and the bit order. At 16 bits red takes the
        // top five bits; in the other layout it takes the lowest byte.
        if (d->bpp == 16) {
            var->red = {11, 5, 0};
            var->green = {5, 6, 0};
            var->blue = {0, 5, 0};
        } else {
            var->red = {0, 8, 0};
            var->green = {8, 8, 0};
            var->blue = {16, 8, 0};
            var->transp = {24, 8, 0};
        }
        return 0;
    }
    if (request == FBIOPAN_DISPLAY) {
        const struct fb_var_screeninfo* var = (const struct fb_var_screeninfo*)arg;
        // The whole visible page must lie inside the file: with 1280 visible of 2560 lines, offset
        // 1280 is accepted and 1281 refused. Horizontal panning is refused, in line with the zero
        // xpanstep reported above.
        if (var->xoffset != 0 || var->yoffset + (unsigned)d->yres > lines) {
            errno = EINVAL;
            return -1;
        }
        s->yoffset = var->yoffset;
        record_pan(s);
        return 0;
    }
    errno = ENOTTY;
    return -1;
}

static int input_ioctl(struct sim_open* s, unsigned long request, void* arg)
{
    const struct devsim_desc* d = &s->desc;
    // The request number includes the caller's buffer size, so type, number and direction are
    // compared separately instead of the whole value.
    if (_IOC_TYPE(request) == 'E' && _IOC_NR(request) == _IOC_NR(EVIOCGNAME(0)) &&
        _IOC_DIR(request) == _IOC_READ) {
        size_t len = _IOC_SIZE(request);
        if (len == 0)
            return 0;
        // The length counts the terminator. "touchpad" needs 9 bytes; a buffer of 4 receives "tou"
        // with its terminator, and 4 is returned.
        size_t n = strlen(d->name) + 1;
        if (n > len)
            n = len;
        memcpy(arg, d->name, n);
        ((char*)arg)[n - 1] = '\0';
        return (int)n;
    }
    if (_IOC_TYPE(request) == 'E' && _IOC_NR(request) >= _IOC_NR(EVIOCGABS(0)) &&
        _IOC_NR(request) <= _IOC_NR(EVIOCGABS(ABS_MAX)) && _IOC_DIR(request) == _IOC_READ &&
        _IOC_SIZE(request) >= sizeof(struct input_absinfo)) {
        // A device with no axes at all fails the request. One that has axes answers for an axis it
        // does not describe with zeros and success.
        if (d->abs_count == 0) {
            errno = EINVAL;
            return -1;
        }
        int code = (int)(_IOC_NR(request) - _IOC_NR(EVIOCGABS(0)));
        struct input_absinfo* info = (struct input_absinfo*)arg;
        memset(info, 0, sizeof *info);
        for (int i = 0; i < d->abs_count; ++i) {
            if (d->abs[i].code == code) {
                info->value = d->abs[i].value;
                info->minimum = d->abs[i].minimum;
                info->maximum = d->abs[i].maximum;
            }
        }
        return 0;
    }
    errno = ENOTTY;
    return -1;
}

// Returns 1 when fd is simulated, with the outcome of the request in *result. On 0, *result is
// untouched and the request is not handled here.
int devsim_ioctl(int fd, unsigned long request, void* arg, int* result)
{
    pthread_mutex_lock(&g_lock);
    table_ready();
    struct sim_open* s = fd >= 0 ? find(fd) : NULL;
    if (s)
        *result = s->desc.kind == DEVSIM_FB ? fb_ioctl(s, request, arg)
                                            : input_ioctl(s, request, arg);
    pthread_mutex_unlock(&g_lock);
    return s != NULL;
}
