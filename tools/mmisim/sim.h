#ifndef MMISIM_SIM_H
#define MMISIM_SIM_H

// The host simulator's side of the simulated devices (see android_host/devsim.h): making a device
// root, injecting input events into every opener's queue, and reading the page on display.
// Every function takes the root explicitly and returns 0 (or a count) on success, -1 on failure.

#include <linux/input.h>
#include <stddef.h>
#include <stdint.h>

#include <android_host/devsim.h>

#define SIM_FB "/dev/graphics/fb0"
#define SIM_TOUCH_NAME "sim-ts"
#define SIM_KEYS_NAME "sim-keys"

// A root with a two-page framebuffer, a touch screen "/dev/input/event0" (type-B protocol,
// axes twice the screen size) and a key device "/dev/input/event1".
int sim_new_root(const char* root, int xres, int yres, int bpp);
// A framebuffer of PAGES pages; line_length 0 means xres * bpp / 8.
int sim_add_fb(const char* root, int xres, int yres, int bpp, int pages, int line_length);
// An event device "/dev/input/NODE"; ABS_MT_POSITION_X / _Y ranges 0..x_max, 0..y_max when
// x_max > 0. ROLE is "touch" or "keys", PROTOCOL 'a' or 'b'.
int sim_add_input(const char* root, const char* node, const char* name, const char* role,
                  char protocol, int x_max, int y_max);

// The first event device of ROLE: its path ("/dev/input/...") and description.
int sim_find_device(const char* root, const char* role, char* path, size_t size,
                    struct devsim_desc* desc);
// Number of openers of a device; waits up to timeout_ms for at least MIN of them.
int sim_openers(const char* root, const char* path, int min, int timeout_ms);
// Writes the events, in one piece, to every opener of PATH; the number of openers reached.
int sim_inject(const char* root, const char* path, const struct input_event* events, int count);

// Touch gestures at screen pixels and key presses, on the devices of role "touch" and "keys".
int sim_tap(const char* root, int x, int y);
int sim_swipe(const char* root, int x1, int y1, int x2, int y2, int steps);
int sim_key(const char* root, int code);

// The y offset on display; the pan history (at most max offsets, oldest first) and its length.
int sim_shown_offset(const char* root);
int sim_pans(const char* root, unsigned* offsets, int max);
// The page at y offset yoffset (-1: the one on display) as 8-bit RGB; free() the pixels.
int sim_read_screen(const char* root, int yoffset, uint8_t** rgb, int* width, int* height);
int sim_shot(const char* root, const char* png_path);

#endif
