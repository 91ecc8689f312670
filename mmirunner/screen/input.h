#ifndef MMIRUNNER_SCREEN_INPUT_H
#define MMIRUNNER_SCREEN_INPUT_H

// The input event devices, and the touch tracking that turns a finished touch on a menu row,
// a bottom button or a board virtual key into a key event.

#include <linux/input.h>

#define INPUT_DIR "/dev/input"
#define INPUT_MAX_DEVICES 16
#define TP_MAX_DEVICES 8
#define TP_MAX_KEYS 32
#define VIRTUAL_KEYS_FILE "/sys/board_properties/virtualkeys."
#define VIRTUAL_KEY_EVENT_VALUE 2

struct virtual_key {
    int code;
    int center_x, center_y;
    int width, height;
};

struct tp_device {
    int fd;  // -1: free
    int touch_screen;
    int first_slot, current_slot;
    int contacts;
    int last_tracking_id;
    int x_seen, y_seen;
    int contact_reported;
    int slot_contact;
    int start_recorded;
    int x_min, x_max, y_min, y_max;
    int x, y;
    int start_x, start_y;
    struct virtual_key keys[TP_MAX_KEYS];
    int key_count;
};

// Opens every "event*" device (at most 16); returns 0.
int input_init(void);
// Closes the devices and forgets the touch table.
void input_exit(void);
// The descriptor of the device that delivered a whole event, or -1 (only when no_wait is set).
// A device that reads end-of-file or an error is closed and dropped.
int input_get_event(struct input_event* ev, int no_wait);
// Number of open devices.
int input_device_count(void);

void tp_track_event(int fd, struct input_event* ev);
// The touch table entry of a descriptor, or NULL.
struct tp_device* tp_find(int fd);
int setup_virtual_keys(struct tp_device* tp);
void tp_match_virtual_key(struct tp_device* tp, struct input_event* ev);

// Whether the board's own virtual keys are wanted (the configuration lists a "Menu" key).
void input_set_board_keys(int wanted);
// Parses virtual-key lines ("0x01:code:x:y:w:h", groups may continue on the next line) into
// keys, appending after *count and stopping at max.
void parse_virtual_keys(const char* const* lines, int line_count, struct virtual_key* keys,
                        int* count, int max);

#endif
