/*
 * Simulates device nodes with plain files: a desc file per device path, below the root given to
 * devsim_set_root, tells the kind of node and which requests fail. devsim_open reads it, opens a
 * backing file or a FIFO and enters the descriptor in g_open; the ioctl, read, write and forget
 * calls look it up there and tell by their return value whether they handled it. What the program
 * does goes back to the simulator as small files next to desc and as journals under the root.
 * g_lock guards the table and stays held during the work on an entry. The root comes first:
 * without one, devsim_open answers -2 for every path.
 */
#include <android_host/devsim.h>

#include "platform/fm_ioctl.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/fb.h>
#include <linux/input.h>
#include <pthread.h>
#include <stdarg.h>
#include <string>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#define DEVSIM_OPEN_MAX 64

// One simulated descriptor. The description is copied in at open, so a later change to the desc
// file does not reach nodes that are already open.
struct sim_open {
    int fd;  // -1 free
    char path[DEVSIM_PATH_MAX];   // device path as the program named it
    char queue[DEVSIM_PATH_MAX];  // this opener's FIFO, event devices only
    // Host file behind the node, kept because a scripted sysfs value is written back to it by
    // name.
    char resolved[DEVSIM_PATH_MAX];
    struct devsim_desc desc;
    // Framebuffers: first visible line, taken from the shown file at open and moved by
    // FBIOPAN_DISPLAY.
    unsigned yoffset;
    int accmode;  // O_RDONLY, O_WRONLY or O_RDWR as opened
    long offset;  // sysfs: read position in the value taken at offset 0
    // Valid bytes in value. They are counted because the value may hold NULs and pread adds no
    // terminator.
    size_t value_len;
    char value[DEVSIM_SYSFS_MAX];
};

static struct sim_open g_open[DEVSIM_OPEN_MAX];
static int g_open_ready;
// Tells apart the FIFOs that one process opens; advanced under g_lock.
static unsigned g_queue_seq;
static pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;

static char g_root[DEVSIM_PATH_MAX];

// NULL or an empty string clears the root, after which devsim_path finds nothing.
void devsim_set_root(const char* root)
{
    snprintf(g_root, sizeof g_root, "%s", root ? root : "");
}

// PATH under the root into buf; NULL when it does not fit.
static const char* root_path(const char* path, char* buf, size_t size)
{
    const char* sep = (path[0] == '/') ? "" : "/";
    int n = snprintf(buf, size, "%s%s%s", g_root, sep, path);
    return n < 0 || (size_t)n >= size ? NULL : buf;
}

// Builds root + DEVSIM_DIR + path + "/" + leaf, the place of one simulator file of a device. A
// missing leading slash is added, so "sys/a" and "/sys/a" share a folder. NULL when no root is set
// or the result does not fit.
const char* devsim_path(const char* path, const char* leaf, char* buf, size_t size)
{
    const char* root = g_root;
    if (!root[0])
        return NULL;
    const char* sep = (path[0] == '/') ? "" : "/";
    int n = snprintf(buf, size, "%s%s%s%s/%s", root, DEVSIM_DIR, sep, path, leaf);
    if (n < 0 || (size_t)n >= size)
        return NULL;
    return buf;
}

// Reads the decimal number at the start of text. Text without digits and magnitudes above
// 0x40000000 are refused, and then out keeps its old value.
static int parse_int(const char* text, int* out)
{
    char* end;
    // strtol reports overflow through errno and does not clear it on success.
    errno = 0;
    long v = strtol(text, &end, 10);
    if (errno || end == text || v < -0x40000000L || v > 0x40000000L)
        return -1;
    *out = (int)v;
    return 0;
}

struct name_value {
    const char* name;
    int value;
};

// The value of name in a table; 0 when it is not there.
template <size_t N>
static int lookup(const name_value (&table)[N], const char* name)
{
    for (const auto& entry : table)
        if (!strcmp(name, entry.name))
            return entry.value;
    return 0;
}

// Takes a listed name or a number from 1 to 4095, so "EIO" and "5" mean the same on Linux. 0 says
// that the text is neither.
int devsim_errno(const char* name)
{
    static const name_value names[] = {
        {"EIO", EIO},       {"EINVAL", EINVAL}, {"ENODEV", ENODEV}, {"EAGAIN", EAGAIN},
        {"EBUSY", EBUSY},   {"ENXIO", ENXIO},   {"EPERM", EPERM},   {"EACCES", EACCES},
        {"ENOENT", ENOENT}, {"ETIMEDOUT", ETIMEDOUT},
    };
    int v = lookup(names, name);
    if (v)
        return v;
    return parse_int(name, &v) == 0 && v > 0 && v < 4096 ? v : 0;
}

// lookup gives 0 for an unknown name, so this relies on DEVSIM_NONE being the enumerator with
// value 0.
static enum devsim_kind kind_of(const char* name)
{
    static const name_value kinds[] = {
        {"fb", DEVSIM_FB}, {"input", DEVSIM_INPUT}, {"sysfs", DEVSIM_SYSFS},
        {"fm", DEVSIM_FM}, {"block", DEVSIM_BLOCK},
    };
    return (enum devsim_kind)lookup(kinds, name);
}

static int parse_errno(const char* value, int* out)
{
    *out = devsim_errno(value);
    return *out ? 0 : -1;
}

// Each line names one request and adds its bit, so several fail lines in one description combine.
static int parse_fm_fail(const char* value, int* bits)
{
    static const name_value requests[] = {
        {"powerup", DEVSIM_FM_POWERUP}, {"powerdown", DEVSIM_FM_POWERDOWN},
        {"tune", DEVSIM_FM_TUNE},       {"seek", DEVSIM_FM_SEEK},
        {"rssi", DEVSIM_FM_RSSI},
    };
    int bit = lookup(requests, value);
    *bits |= bit;
    return bit ? 0 : -1;
}

// Keys of the sysfs, FM and block kinds; 1 when the key is none of theirs.
static int parse_node_line(const char* key, const char* value, struct devsim_desc* d)
{
    if (!strcmp(key, "mode")) {
        if (strcmp(value, "ro") && strcmp(value, "wo") && strcmp(value, "rw"))
            return -1;
        snprintf(d->mode, sizeof d->mode, "%s", value);
        return 0;
    }
    if (!strcmp(key, "fail_read"))
        return parse_errno(value, &d->fail_read);
    if (!strcmp(key, "fail_write"))
        return parse_errno(value, &d->fail_write);
    if (!strcmp(key, "seek"))
        return parse_int(value, &d->fm_seek);
    if (!strcmp(key, "rssi"))
        return parse_int(value, &d->fm_rssi);
    if (!strcmp(key, "fail"))
        return parse_fm_fail(value, &d->fm_fail);
    if (!strcmp(key, "fail_opens"))
        return parse_int(value, &d->fail_opens);
    if (!strcmp(key, "mount_errno"))
        return parse_errno(value, &d->mount_errno);
    return 1;
}

// Cuts the line in two at its first space, in place, so a value may itself contain spaces. 0
// accepts the line, and an empty one too; -1, as for a key without a value, spoils the whole
// description.
static int parse_line(char* line, struct devsim_desc* d)
{
    char* value = strchr(line, ' ');
    if (!value)
        return line[0] ? -1 : 0;
    *value++ = '\0';
    if (!strcmp(line, "kind")) {
        d->kind = kind_of(value);
        return d->kind == DEVSIM_NONE ? -1 : 0;
    }
    // Only 1 lets the line go on to the framebuffer and input keys; 0 and -1 are final.
    int node = parse_node_line(line, value, d);
    if (node <= 0)
        return node;
    if (!strcmp(line, "xres"))
        return parse_int(value, &d->xres);
    if (!strcmp(line, "yres"))
        return parse_int(value, &d->yres);
    if (!strcmp(line, "bpp"))
        return parse_int(value, &d->bpp);
    if (!strcmp(line, "line_length"))
        return parse_int(value, &d->line_length);
    // A name or role that would be cut short is an error rather than a silently different string.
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
        // The fourth number may be left out and then stays 0: "53 0 479" describes code 53 with
        // range 0 to 479 and value 0.
        int n = sscanf(value, "%d %d %d %d", &a.code, &a.minimum, &a.maximum, &a.value);
        if (n < 3 || a.code < 0 || a.code > ABS_MAX || d->abs_count >= DEVSIM_MAX_ABS)
            return -1;
        d->abs[d->abs_count++] = a;
        return 0;
    }
    return 0;  // keys of other tools
}

// Starts from zeros, so an absent key reads as 0 or as an empty string. Returns -1 for a missing
// file, for one bad line and for a description without a kind; d may then be partly filled.
int devsim_read_desc(const char* file, struct devsim_desc* d)
{
    memset(d, 0, sizeof *d);
    FILE* f = fopen(file, "r");
    if (!f)
        return -1;
    char line[512];
    int rc = 0;
    while (rc == 0 && fgets(line, sizeof line, f)) {
        size_t len = strlen(line);
        // The last line may lack its newline. Anywhere else a missing one means that fgets stopped
        // at 511 characters.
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
    // These limits keep the size arithmetic within int and the line length above 0, which fb_ioctl
    // needs because it divides by it. A given line_length may add padding but not cut pixels: 800
    // pixels at 32 bpp need at least 3200 bytes.
    if (d->kind == DEVSIM_FB &&
        ((d->bpp != 16 && d->bpp != 32 && d->bpp != 8 && d->bpp != 24) || d->xres <= 0 ||
         d->yres <= 0 || d->xres > 8192 || d->yres > 8192 ||
         (d->line_length && d->line_length < d->xres * d->bpp / 8)))
        return -1;
    return 0;
}

// A line_length of 0 stands for packed lines, for example 480 * 16 / 8 = 960 bytes.
int devsim_line_length(const struct devsim_desc* d)
{
    return d->line_length ? d->line_length : d->xres * d->bpp / 8;
}

// Needs g_lock held and table_ready done. Free slots hold -1, so find(-1) yields a free one; for
// the same reason the public calls screen out negative descriptors before they search.
static struct sim_open* find(int fd)
{
    for (int i = 0; i < DEVSIM_OPEN_MAX; ++i)
        if (g_open[i].fd == fd)
            return &g_open[i];
    return NULL;
}

// Static storage starts with fd 0 in each slot, which would pass for an open descriptor 0, so the
// slots are marked free once, before the first search.
static void table_ready(void)
{
    if (g_open_ready)
        return;
    for (int i = 0; i < DEVSIM_OPEN_MAX; ++i)
        g_open[i].fd = -1;
    g_open_ready = 1;
}

static unsigned read_shown(const char* path)
{
    char file[DEVSIM_PATH_MAX];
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

// Gives each opener of an event device a FIFO of its own, named after the process and a counter.
// The listed name is left in queue for devsim_forget to unlink.
static int open_queue(const char* path, int flags, char* queue, size_t size)
{
    char leaf[64], pending[DEVSIM_PATH_MAX];
    unsigned seq = g_queue_seq++;
    snprintf(leaf, sizeof leaf, DEVSIM_QUEUE_PREFIX "%d.%u", (int)getpid(), seq);
    // Skipping the prefix gives the pending name: for process 812 and counter 3 it is just
    // "812.3", which does not yet look like a queue.
    if (!devsim_path(path, leaf, queue, size) || !devsim_path(path, leaf + strlen(DEVSIM_QUEUE_PREFIX), pending,
                                                               sizeof pending)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    unlink(pending);  // a stale queue of an earlier process with the same pid
    if (mkfifo(pending, 0600) < 0)
        return -1;
    // Read-write, so that the queue never reports end-of-file while the simulator is idle. It
    // gets its listed name only once open: the simulator removes listed queues without a reader.
    int fd = open(pending, O_RDWR | O_CLOEXEC | (flags & O_NONBLOCK));
    // The rename changes only the name; fd stays on the same FIFO.
    if (fd >= 0 && rename(pending, queue) < 0) {
        close(fd);
        fd = -1;
    }
    // Reached after a failed open or a failed rename, and in both cases the FIFO still has its
    // pending name.
    if (fd < 0)
        unlink(pending);
    return fd;
}

// Device paths of sysfs, relative ones resolving from "/" as everywhere.
static int is_sysfs(const char* path)
{
    if (path[0] == '/')
        ++path;
    // The slash belongs to the match, so "/sys/class/x" counts and "/system/x" does not.
    return !strncmp(path, "sys/", 4);
}

// Plays the part of the node's permission bits. "rw" and a description without a mode line admit
// each access mode.
static int sysfs_mode_allows(const struct devsim_desc* d, int accmode)
{
    if (!strcmp(d->mode, "ro"))
        return accmode == O_RDONLY;
    if (!strcmp(d->mode, "wo"))
        return accmode == O_WRONLY;
    return 1;
}

// A block device whose first opens fail, as a card that takes a while to appear.
static int block_not_yet(const char* path, const struct devsim_desc* d)
{
    // The count is kept in a file, so it carries on across processes. With fail_opens 2, the first
    // two opens find 0 and 1, store 1 and 2 and fail; the third finds 2 and goes through.
    char file[DEVSIM_PATH_MAX];
    int opens = 0;
    if (d->fail_opens <= 0 || !devsim_path(path, "opens", file, sizeof file))
        return 0;
    FILE* f = fopen(file, "r");
    if (f) {
        if (fscanf(f, "%d", &opens) != 1)
            opens = 0;
        fclose(f);
    }
    if (opens >= d->fail_opens)
        return 0;
    if ((f = fopen(file, "w"))) {
        fprintf(f, "%d\n", opens + 1);
        fclose(f);
    }
    return 1;
}

// Opens what stands behind the node and returns a real descriptor, or -1 with errno set. Only an
// input device fills queue and ignores resolved; for the other kinds queue keeps the caller's
// empty string.
static int open_node(const char* path, const char* resolved, int flags, int mode,
                     const struct devsim_desc* desc, char* queue, size_t queue_size)
{
    int accmode = flags & O_ACCMODE;
    switch (desc->kind) {
    case DEVSIM_INPUT:
        return open_queue(path, flags, queue, queue_size);
    case DEVSIM_SYSFS:
        if (!sysfs_mode_allows(desc, accmode)) {
            errno = EACCES;
            return -1;
        }
        // Passing on just the access mode also drops O_TRUNC, so opening a node for writing does
        // not empty its value.
        return open(resolved, accmode | O_CLOEXEC);  // nodes are never created by opening
    case DEVSIM_BLOCK:
        if (block_not_yet(path, desc)) {
            errno = ENOENT;
            return -1;
        }
        return open(resolved, flags, (mode_t)mode);
    default:
        return open(resolved, flags, (mode_t)mode);
    }
}

// Returns a descriptor, -1 with errno set when the simulated open fails, or -2 when the path is
// not simulated and nothing was opened.
int devsim_open(const char* path, const char* resolved, int flags, int mode)
{
    char descFile[DEVSIM_PATH_MAX];
    struct devsim_desc desc;
    if (!devsim_path(path, "desc", descFile, sizeof descFile))
        return -2;
    if (devsim_read_desc(descFile, &desc) < 0) {
        // Sysfs paths are simulated even without a usable description; the zeroed one sets no
        // failures and no access limits.
        if (!is_sysfs(path))
            return -2;
        memset(&desc, 0, sizeof desc);
        desc.kind = DEVSIM_SYSFS;
    }
    if (strlen(path) >= DEVSIM_PATH_MAX) {
        errno = ENAMETOOLONG;
        return -1;
    }
    pthread_mutex_lock(&g_lock);
    table_ready();
    // The slot is chosen before anything is opened, so a full table ends in EMFILE with no
    // descriptor or FIFO to undo.
    struct sim_open* slot = find(-1);
    int fd = -1;
    char queue[DEVSIM_PATH_MAX] = "";
    if (!slot)
        errno = EMFILE;
    else
        fd = open_node(path, resolved, flags, mode, &desc, queue, sizeof queue);
    if (fd >= 0) {
        // The kernel hands out closed numbers again. An entry that already has this fd belongs to
        // a descriptor closed without devsim_forget, and find could return it instead of the new
        // one.
        struct sim_open* stale = find(fd);
        if (stale)
            stale->fd = -1;
        slot->fd = fd;
        snprintf(slot->path, sizeof slot->path, "%s%s", path[0] == '/' ? "" : "/", path);
        snprintf(slot->resolved, sizeof slot->resolved, "%s", resolved);
        snprintf(slot->queue, sizeof slot->queue, "%s", queue);
        slot->desc = desc;
        slot->yoffset = desc.kind == DEVSIM_FB ? read_shown(path) : 0;
        slot->accmode = flags & O_ACCMODE;
        slot->offset = 0;
        slot->value_len = 0;
    }
    pthread_mutex_unlock(&g_lock);
    return fd;
}

// Drops the entry and the FIFO's name but does not close fd. Call it while fd is still open: once
// closed, the number may already belong to another open, whose entry would be lost instead.
// Returns 1 when fd was simulated.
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

// Reports a pan in two ways: shown holds just the current offset, while pans gathers the offsets
// in order, one a line. A failure to write either does not undo the pan.
static void record_pan(struct sim_open* s)
{
    char file[DEVSIM_PATH_MAX], tmp[DEVSIM_PATH_MAX];
    if (!devsim_path(s->path, "shown", file, sizeof file) ||
        !devsim_path(s->path, "shown.tmp", tmp, sizeof tmp))
        return;
    FILE* f = fopen(tmp, "w");
    if (f) {
        fprintf(f, "%u\n", s->yoffset);
        // Buffered output may fail as late as fclose, so the old file is replaced only after a
        // clean close.
        if (fclose(f) == 0)
            rename(tmp, file);  // readers see the old or the new offset, never half of one
    }
    if (devsim_path(s->path, "pans", file, sizeof file) && (f = fopen(file, "a"))) {
        fprintf(f, "%u\n", s->yoffset);
        fclose(f);
    }
}

// Answers from the description and the present size of the backing file, which sets the virtual
// height: 1536000 bytes at 960 a line are 1600 lines, two full screens when yres is 800.
static int fb_ioctl(struct sim_open* s, unsigned long request, void* arg)
{
    const struct devsim_desc* d = &s->desc;
    int lineLength = devsim_line_length(d);
    struct stat st;
    if (fstat(s->fd, &st) < 0)
        return -1;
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
        // Each triple starts with the offset from the lowest bit and the width. 16 bpp is RGB565;
        // the other branch has red in the lowest byte, so a 32 bpp pixel lies in memory as R, G,
        // B, A on a little-endian host.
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
        // The visible window must stay inside the file: with 1600 lines and a yres of 800, offset
        // 800 passes and 801 gives EINVAL. Sideways panning is refused.
        if (var->xoffset != 0 || var->yoffset + (unsigned)d->yres > lines) {
            errno = EINVAL;
            return -1;
        }
        // Set before record_pan, which writes out the entry's offset.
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
    // EVIOCGNAME carries the caller's buffer size inside the request number, so type, number and
    // direction are compared one by one and the size is read from the request.
    if (_IOC_TYPE(request) == 'E' && _IOC_NR(request) == _IOC_NR(EVIOCGNAME(0)) &&
        _IOC_DIR(request) == _IOC_READ) {
        size_t len = _IOC_SIZE(request);
        if (len == 0)
            return 0;
        // Counts the NUL, and so does the return value. A name too long is cut and still
        // terminated: "touch" into 4 bytes gives "tou" and returns 4.
        size_t n = strlen(d->name) + 1;
        if (n > len)
            n = len;
        memcpy(arg, d->name, n);
        ((char*)arg)[n - 1] = '\0';
        return (int)n;
    }
    // EVIOCGABS adds the axis code to the request number, so one range test covers all axes and
    // the subtraction below gets the code back.
    if (_IOC_TYPE(request) == 'E' && _IOC_NR(request) >= _IOC_NR(EVIOCGABS(0)) &&
        _IOC_NR(request) <= _IOC_NR(EVIOCGABS(ABS_MAX)) && _IOC_DIR(request) == _IOC_READ &&
        _IOC_SIZE(request) >= sizeof(struct input_absinfo)) {
        // A device without axes refuses the request. One that has some answers zeros for a code it
        // does not describe.
        if (d->abs_count == 0) {
            errno = EINVAL;
            return -1;
        }
        int code = (int)(_IOC_NR(request) - _IOC_NR(EVIOCGABS(0)));
        struct input_absinfo* info = (struct input_absinfo*)arg;
        memset(info, 0, sizeof *info);
        // The loop runs to the end, so when a code is described twice the later entry wins.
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

// Appends one line to a simulator file under the root (ROOT/REL), creating its folder.
static void append_line(const char* file, const char* line)
{
    // O_APPEND places each write at the end of the file as it then stands, even when several
    // processes share the journal.
    int fd = open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    // Only the innermost folder is created. If its parent is missing too, the second open fails
    // and the line is dropped.
    if (fd < 0 && errno == ENOENT) {
        std::string dir(file);
        dir.erase(dir.rfind('/'));
        mkdir(dir.c_str(), 0755);
        fd = open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    }
    if (fd < 0)
        return;
    size_t len = strlen(line);
    if (write(fd, line, len) != (ssize_t)len) {
        // a journal that cannot be written leaves the device working
    }
    close(fd);
}

static void root_file(const char* rel, char* buf, size_t size)
{
    if (!root_path(rel, buf, size))
        buf[0] = '\0';  // too long a root: the file is not written
}

// The attribute has the compiler check the arguments against fmt. It sits on a separate
// declaration because GCC does not accept it in this place on a definition.
static void fm_log(struct sim_open* s, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
static void fm_log(struct sim_open* s, const char* fmt, ...)
{
    char file[DEVSIM_PATH_MAX], line[128];
    if (!devsim_path(s->path, "log", file, sizeof file))
        return;
    va_list args;
    va_start(args, fmt);
    vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    append_line(file, line);
}

// Fails with EIO when the description has a fail line for the request that bit stands for.
static int fm_answer(struct sim_open* s, int bit)
{
    if (s->desc.fm_fail & bit) {
        errno = EIO;
        return -1;
    }
    return 0;
}

// Logs each request it knows before deciding the outcome, so the log also shows requests that were
// made to fail.
static int fm_ioctl(struct sim_open* s, unsigned long request, void* arg)
{
    if (!arg) {
        errno = EFAULT;
        return -1;
    }
    if (request == FM_IOCTL_POWERUP || request == FM_IOCTL_TUNE) {
        const struct fm_tune_parm* p = (const struct fm_tune_parm*)arg;
        int up = request == FM_IOCTL_POWERUP;
        fm_log(s, "%s band=%u space=%u hilo=%u freq=%u\n", up ? "powerup" : "tune", p->band,
               p->space, p->hilo, p->freq);
        return fm_answer(s, up ? DEVSIM_FM_POWERUP : DEVSIM_FM_TUNE);
    }
    if (request == FM_IOCTL_SEEK) {
        struct fm_seek_parm* p = (struct fm_seek_parm*)arg;
        fm_log(s, "seek band=%u space=%u hilo=%u dir=%u th=%u freq=%u\n", p->band, p->space,
               p->hilo, p->seekdir, p->seekth, p->freq);
        // A seek set to fail and a description without a station look alike to the program: EAGAIN
        // replaces the EIO that fm_answer has set.
        if (fm_answer(s, DEVSIM_FM_SEEK) < 0 || s->desc.fm_seek <= 0) {
            errno = EAGAIN;  // no station before the driver gave up
            return -1;
        }
        // The parameter block works both ways: the station found goes back in the field that held
        // the starting frequency.
        p->freq = (uint16_t)s->desc.fm_seek;
        return 0;
    }
    if (request == FM_IOCTL_POWERDOWN) {
        fm_log(s, "powerdown %d\n", *(const int*)arg);
        return fm_answer(s, DEVSIM_FM_POWERDOWN);
    }
    if (request == FM_IOCTL_GETRSSI) {
        fm_log(s, "rssi\n");
        if (fm_answer(s, DEVSIM_FM_RSSI) < 0)
            return -1;
        *(int*)arg = s->desc.fm_rssi;
        return 0;
    }
    errno = ENOTTY;
    return -1;
}

// Returns 1 when fd is simulated, with the outcome in *result and errno; 0 leaves *result
// untouched. Holding the lock throughout keeps devsim_forget from freeing the entry in
// mid-request.
int devsim_ioctl(int fd, unsigned long request, void* arg, int* result)
{
    pthread_mutex_lock(&g_lock);
    table_ready();
    struct sim_open* s = fd >= 0 ? find(fd) : NULL;
    if (s) {
        switch (s->desc.kind) {
        case DEVSIM_FB: *result = fb_ioctl(s, request, arg); break;
        case DEVSIM_INPUT: *result = input_ioctl(s, request, arg); break;
        case DEVSIM_FM: *result = fm_ioctl(s, request, arg); break;
        default: errno = ENOTTY; *result = -1; break;
        }
    }
    pthread_mutex_unlock(&g_lock);
    return s != NULL;
}

// Turns arbitrary bytes into printable ASCII on a single line: the bytes 'a', 0x0a, 0x01 become
// a\n\x01, 7 characters. Returns that length without the NUL, or -1 when out is too small.
int devsim_escape(const void* value, size_t size, char* out, size_t out_size)
{
    const unsigned char* v = (const unsigned char*)value;
    size_t used = 0;
    for (size_t i = 0; i < size; ++i) {
        // Holds the longest form, a backslash, an x and two digits, plus the NUL.
        char piece[5];
        unsigned char c = v[i];
        if (c == '\\')
            snprintf(piece, sizeof piece, "\\\\");
        else if (c == '\n')
            snprintf(piece, sizeof piece, "\\n");
        else if (c == 0)
            snprintf(piece, sizeof piece, "\\0");
        else if (c < 0x20 || c > 0x7e)
            snprintf(piece, sizeof piece, "\\x%02x", c);
        else
            snprintf(piece, sizeof piece, "%c", c);
        size_t len = strlen(piece);
        // Equality fails too, because one byte must remain for the closing NUL.
        if (used + len >= out_size)
            return -1;
        memcpy(out + used, piece, len);
        used += len;
    }
    // Only an empty value gets here with no room at all; with any byte to write, the test in the
    // loop has already failed.
    if (out_size == 0)
        return -1;
    out[used] = '\0';
    return (int)used;
}

// The end of a string also gives -1, so devsim_unescape can test two characters ahead in order
// without running past the NUL.
static int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reverses devsim_escape. The result may contain NULs, so callers must go by the returned length.
// An unknown escape, an incomplete \x or a lone backslash at the end gives -1.
int devsim_unescape(const char* text, char* out, size_t out_size)
{
    size_t used = 0;
    for (const char* p = text; *p; ++p) {
        char c = *p;
        if (c == '\\') {
            char e = *++p;
            if (e == '\\')
                c = '\\';
            else if (e == 'n')
                c = '\n';
            else if (e == '0')
                c = '\0';
            else if (e == 'x' && hex_digit(p[1]) >= 0 && hex_digit(p[2]) >= 0) {
                c = (char)(hex_digit(p[1]) * 16 + hex_digit(p[2]));
                p += 2;
            } else
                return -1;
        }
        if (used + 1 >= out_size)
            return -1;
        out[used++] = c;
    }
    if (out_size == 0)
        return -1;
    out[used] = '\0';
    return (int)used;
}

// The first line of a node's script, removed from it; 0, or -1 when there is none.
static int pop_script_line(const char* path, std::string* line)
{
    // The script works as a queue, one line for each fresh read. Once the last line is taken the
    // file is empty, which counts as no script, and the node falls back to its stored value.
    char file[DEVSIM_PATH_MAX], tmp[DEVSIM_PATH_MAX];
    if (!devsim_path(path, "script", file, sizeof file) ||
        !devsim_path(path, "script.tmp", tmp, sizeof tmp))
        return -1;
    FILE* f = fopen(file, "r");
    if (!f)
        return -1;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0 && text.size() < (1u << 20))
        text.append(buf, n);
    fclose(f);
    if (text.empty())
        return -1;
    size_t end = text.find('\n');
    *line = text.substr(0, end);
    std::string rest = end == std::string::npos ? "" : text.substr(end + 1);
    // The shortened script takes the old one's place only when fully written. If that fails, the
    // old script stays and the same line is served again.
    if ((f = fopen(tmp, "w"))) {
        size_t written = fwrite(rest.data(), 1, rest.size(), f);
        if (fclose(f) == 0 && written == rest.size())
            rename(tmp, file);
    }
    return 0;
}

// Opens the file anew because the reader's own descriptor may be read-only. A short write counts
// as failure.
static int replace_value(const char* resolved, const void* value, size_t size)
{
    int fd = open(resolved, O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        return -1;
    ssize_t n = write(fd, value, size);
    close(fd);
    return n == (ssize_t)size ? 0 : -1;
}

// What a read at offset 0 makes the kernel do: ask the driver for the value afresh.
static int sysfs_take_value(struct sim_open* s)
{
    // Cleared first, so that a failed fetch leaves no bytes of the previous value to be read.
    s->value_len = 0;
    // Takes precedence over the script and uses up none of its lines.
    if (s->desc.fail_read) {
        errno = s->desc.fail_read;
        return -1;
    }
    std::string line;
    if (pop_script_line(s->path, &line) == 0) {
        // A line such as "!ENODEV" makes this one read fail with that errno, and an unknown name
        // gives EIO. The line is used up either way.
        if (line[0] == '!') {
            int e = devsim_errno(line.c_str() + 1);
            errno = e ? e : EIO;
            return -1;
        }
        int len = devsim_unescape(line.c_str(), s->value, sizeof s->value);
        // The scripted value is stored in the file too, so it remains the node's value when the
        // script runs out.
        if (len < 0 || replace_value(s->resolved, s->value, (size_t)len) < 0) {
            errno = EIO;
            return -1;
        }
        s->value_len = (size_t)len;
        return 0;
    }
    ssize_t n = pread(s->fd, s->value, sizeof s->value, 0);
    if (n < 0)
        return -1;
    s->value_len = (size_t)n;
    return 0;
}

// An offset of 0 or more moves the position, a negative one carries on from it. Only a read at
// position 0 fetches, so a value read in pieces stays consistent: "42\n" read 2 bytes at a time
// returns 2, then 1, then 0.
static long sysfs_read(struct sim_open* s, void* buf, size_t size, long offset)
{
    if (s->accmode == O_WRONLY) {
        errno = EBADF;
        return -1;
    }
    if (offset >= 0)
        s->offset = offset;
    if (s->offset == 0 && sysfs_take_value(s) < 0)
        return -1;
    size_t at = (size_t)s->offset;
    size_t n = at < s->value_len ? s->value_len - at : 0;
    if (n > size)
        n = size;
    memcpy(buf, s->value + at, n);
    s->offset += (long)n;
    return (long)n;
}

// Replaces the whole value on each call, wherever the read position stands, and leaves that
// position alone. A write refused by mode, by fail_write or for its size is not journalled.
static long sysfs_write(struct sim_open* s, const void* buf, size_t size)
{
    if (s->accmode == O_RDONLY) {
        errno = EBADF;
        return -1;
    }
    if (s->desc.fail_write) {
        errno = s->desc.fail_write;
        return -1;
    }
    // An escaped byte takes at most 4 characters, hence the factor.
    char line[DEVSIM_PATH_MAX + 4 * DEVSIM_SYSFS_MAX + 4], journal[DEVSIM_PATH_MAX];
    size_t head = (size_t)snprintf(line, sizeof line, "%s ", s->path);
    // The extra byte held back is for the newline that strcat adds.
    if (size >= DEVSIM_SYSFS_MAX || devsim_escape(buf, size, line + head, sizeof line - head - 1) < 0) {
        errno = EINVAL;
        return -1;
    }
    strcat(line, "\n");
    root_file(DEVSIM_SYSFS_JOURNAL, journal, sizeof journal);
    append_line(journal, line);
    // Emptied first so that a shorter value leaves no tail: "5" written over "100" would otherwise
    // read as "500".
    if (ftruncate(s->fd, 0) < 0 || pwrite(s->fd, buf, size, 0) != (ssize_t)size)
        return -1;
    return (long)size;
}

// Returns 1, with the outcome in *result, for sysfs nodes only. For other descriptors, simulated
// framebuffers and FIFOs included, it returns 0 and reads nothing.
int devsim_read(int fd, void* buf, size_t size, long offset, long* result)
{
    pthread_mutex_lock(&g_lock);
    table_ready();
    struct sim_open* s = fd >= 0 ? find(fd) : NULL;
    int sysfs = s && s->desc.kind == DEVSIM_SYSFS;
    if (sysfs)
        *result = sysfs_read(s, buf, size, offset);
    pthread_mutex_unlock(&g_lock);
    return sysfs;
}

// Follows the convention of devsim_read: 0 means that nothing was written and *result is unset.
int devsim_write(int fd, const void* buf, size_t size, long* result)
{
    pthread_mutex_lock(&g_lock);
    table_ready();
    struct sim_open* s = fd >= 0 ? find(fd) : NULL;
    int sysfs = s && s->desc.kind == DEVSIM_SYSFS;
    if (sysfs)
        *result = sysfs_write(s, buf, size);
    pthread_mutex_unlock(&g_lock);
    return sysfs;
}

// Works out what a mount would answer, 0 for success. A mount_errno in the source's description
// comes before the path checks.
static int mount_errno(const char* source, const char* target)
{
    char src[DEVSIM_PATH_MAX], dst[DEVSIM_PATH_MAX], descFile[DEVSIM_PATH_MAX];
    struct devsim_desc desc;
    struct stat st;
    if (devsim_path(source, "desc", descFile, sizeof descFile) &&
        devsim_read_desc(descFile, &desc) == 0 && desc.mount_errno)
        return desc.mount_errno;
    if (!root_path(source, src, sizeof src) || !root_path(target, dst, sizeof dst))
        return ENAMETOOLONG;
    // The second stat overwrites st, so the directory test applies to the target.
    if (stat(src, &st) < 0 || stat(dst, &st) < 0 || !S_ISDIR(st.st_mode))
        return ENOENT;
    return 0;
}

// Mounts nothing: it judges the attempt, logs it with its errno, and returns that result, so
// failed attempts are logged too.
int devsim_mount(const char* source, const char* target, const char* type, unsigned long flags)
{
    int e = mount_errno(source, target);
    char line[3 * DEVSIM_PATH_MAX], log[DEVSIM_PATH_MAX];
    snprintf(line, sizeof line, "%s %s %s %lu %d\n", source, target, type ? type : "-", flags, e);
    root_file(DEVSIM_MOUNT_LOG, log, sizeof log);
    // Keeps this process's threads from appending to the log at the same time; the table is not
    // touched.
    pthread_mutex_lock(&g_lock);
    append_line(log, line);
    pthread_mutex_unlock(&g_lock);
    if (e) {
        // Set last, because the file calls behind append_line may change errno.
        errno = e;
        return -1;
    }
    return 0;
}
