#ifndef MMIRUNNER_DEVSIM_H
#define MMIRUNNER_DEVSIM_H

// Simulated devices under a device root. A device path P is simulated when the root holds a
// description "ROOT/.sim/P/desc": text lines "key value", for example
//
//   kind fb            kind input
//   xres 720           name sprd-ts
//   yres 1280          role touch      (what the simulator front uses it for: touch or keys)
//   bpp 32             protocol b      (multi-touch protocol the front speaks: a or b)
//   line_length 2880   abs 53 0 719    (axis code, minimum, maximum[, value])
//
// A framebuffer is the regular file ROOT/P, mapped for real; its pans are kept in
// ROOT/.sim/P/shown (the y offset on display) and appended to ROOT/.sim/P/pans. Every opener of
// an event device gets a queue of its own, a FIFO ROOT/.sim/P/q.<pid>.<n>, and the simulator
// writes each event into every queue, so every opener receives every event.

#include <stddef.h>

#define DEVSIM_DIR "/.sim"
#define DEVSIM_QUEUE_PREFIX "q."
#define DEVSIM_MAX_ABS 16

enum devsim_kind { DEVSIM_NONE = 0, DEVSIM_FB, DEVSIM_INPUT };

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
};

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

#endif
