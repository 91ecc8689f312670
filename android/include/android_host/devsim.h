#ifndef ANDROID_HOST_DEVSIM_H
#define ANDROID_HOST_DEVSIM_H

// Simulated devices under a device root. A device path P is simulated when the root holds a
// description "ROOT/.sim/P/desc": text lines "key value", for example
//
//   kind fb            kind input
//   xres 720           name sim-ts
//   yres 1280          role touch      (what the simulator front uses it for: touch or keys)
//   bpp 32             protocol b      (multi-touch protocol the front speaks: a or b)
//   line_length 2880   abs 53 0 719    (axis code, minimum, maximum[, value])
//
// A framebuffer is the regular file ROOT/P, mapped for real; its pans are kept in
// ROOT/.sim/P/shown (the y offset on display) and appended to ROOT/.sim/P/pans. Every opener of
// an event device gets a queue of its own, a FIFO ROOT/.sim/P/q.<pid>.<n>, and the simulator
// writes each event into every queue, so every opener receives every event.
//
// Nodes under "/sys" behave as sysfs attributes, with or without a description ("kind sysfs"):
// the value is the regular file ROOT/P. Every read at offset 0 takes a fresh value: the first
// line of ROOT/.sim/P/script when there is one (removed from it, and the node's value from then
// on; "!EIO" and the like make that read fail instead), else the file's bytes. Every write
// replaces the whole value and is appended to ROOT/.sim/sysfs.journal as "P VALUE". Values in
// scripts and the journal are escaped: \\ \n \0 \xHH. Description keys: "mode ro|wo|rw"
// (opens the mode does not allow fail with EACCES), "fail_read ERR", "fail_write ERR".
//
// "kind fm" answers the FM driver's requests (fm_ioctl.h) on the file ROOT/P: "seek FREQ",
// "rssi RAW" and "fail powerup|powerdown|tune|seek|rssi" (one line each); every request is
// appended to ROOT/.sim/P/log.
//
// "kind block" is a block device, the file ROOT/P: "fail_opens N" makes its first N opens fail
// (ENOENT; the count is kept in ROOT/.sim/P/opens) and "mount_errno ERR" its mounts.
// Mounts under a root (dev_mount) are appended to ROOT/.sim/mount.log as
// "SOURCE TARGET TYPE FLAGS RESULT" and never reach the system: one succeeds when SOURCE exists
// and TARGET is a folder under the root.

#include <stddef.h>

#define DEVSIM_PATH_MAX 512
#define DEVSIM_DIR "/.sim"
#define DEVSIM_QUEUE_PREFIX "q."
#define DEVSIM_MAX_ABS 16
#define DEVSIM_SYSFS_JOURNAL DEVSIM_DIR "/sysfs.journal"
#define DEVSIM_MOUNT_LOG DEVSIM_DIR "/mount.log"
#define DEVSIM_SYSFS_MAX 4096  // one page, as the kernel hands out

enum devsim_kind { DEVSIM_NONE = 0, DEVSIM_FB, DEVSIM_INPUT, DEVSIM_SYSFS, DEVSIM_FM, DEVSIM_BLOCK };

// Scripted FM failures, by request.
enum devsim_fm_fail {
    DEVSIM_FM_POWERUP = 1,
    DEVSIM_FM_POWERDOWN = 2,
    DEVSIM_FM_TUNE = 4,
    DEVSIM_FM_SEEK = 8,
    DEVSIM_FM_RSSI = 16,
};

struct devsim_abs {
    int code, minimum, maximum, value;
};

struct devsim_desc {
    enum devsim_kind kind;
    int xres, yres, bpp, line_length;  // framebuffer; line_length 0: xres * bpp / 8
    char name[256];
    char role[16];
    char protocol;  // 'a' or 'b'
    struct devsim_abs abs[DEVSIM_MAX_ABS];
    int abs_count;
    char mode[4];              // sysfs: "ro", "wo" or "rw" ("" = rw)
    int fail_read, fail_write;  // sysfs: errno of every read or write, 0 none
    int fm_seek, fm_rssi, fm_fail;  // fm: found frequency, raw signal, devsim_fm_fail bits
    int fail_opens, mount_errno;    // block
};

// The device root the program's paths resolve under ("" or NULL: none), set by the program's
// device seam.
void devsim_set_root(const char* root);
// ROOT/.sim/PATH/LEAF into buf; NULL when it does not fit or no root is set.
const char* devsim_path(const char* path, const char* leaf, char* buf, size_t size);
// Reads a description file; 0, or -1 when missing or malformed.
int devsim_read_desc(const char* file, struct devsim_desc* desc);
// Bytes per framebuffer line of a description.
int devsim_line_length(const struct devsim_desc* desc);

// Used by the seam: opens PATH (resolved to RESOLVED) as its description says, or -2 when PATH
// is not simulated.
int devsim_open(const char* path, const char* resolved, int flags, int mode);
// Forgets a descriptor (removing its queue); 1 when it was a simulated device.
int devsim_forget(int fd);
// Answers an ioctl of a simulated device into *result; 0 when FD is not one.
int devsim_ioctl(int fd, unsigned long request, void* arg, int* result);
// Reads or writes a simulated sysfs node (offset -1: the descriptor's own) into *result; 0 when
// FD is not one.
int devsim_read(int fd, void* buf, size_t size, long offset, long* result);
int devsim_write(int fd, const void* buf, size_t size, long* result);
// A mount under a root, recorded and answered; the result as mount(2) gives it.
int devsim_mount(const char* source, const char* target, const char* type, unsigned long flags);

// Value escapes of scripts and the journal. Both return the length written (out is always
// terminated), or -1 when out is too small or the text is malformed.
int devsim_escape(const void* value, size_t size, char* out, size_t out_size);
int devsim_unescape(const char* text, char* out, size_t out_size);
// Errno of a name ("EIO") or a decimal number; 0 when it is neither.
int devsim_errno(const char* name);

#endif
