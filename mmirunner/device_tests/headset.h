#ifndef MMIRUNNER_DEVICE_TESTS_HEADSET_H
#define MMIRUNNER_DEVICE_TESTS_HEADSET_H

// Headset test (case 13): watches the headset switch, runs the audio loop through the
// headset and passes by itself after three changes of the headset button.

#include <linux/input.h>

#define HEADSET_CASE 13
#define HEADSET_SWITCH "/sys/class/switch/h2w/state"
#define HEADSET_KEYBOARD "headset-keyboard"
#define HEADSET_BUTTON_CHANGES 3

enum headset_state { HEADSET_NONE = 0, HEADSET_WITH_MIC = 1, HEADSET_WITHOUT_MIC = 2 };

int test_headset_start(void);
void* headset_check_thread(void* arg);
// One event of the headset button device (waiting up to 500 ms): the button state it
// carries, or -1 for no event or any other event.
int headset_keypressed(int fd);

#endif
