#ifndef MMIRUNNER_DEVICE_TESTS_FM_H
#define MMIRUNNER_DEVICE_TESTS_FM_H

// The FM radio test: with a headset as antenna, the first station up from 87.5 MHz must come
// in at -105 dBm or better.

#define HEADSET_STATE "/sys/class/switch/h2w/state"

enum fm_headset_command { FM_HEADSET_CLOSE = 0, FM_HEADSET_OPEN = 1, FM_HEADSET_READ = 2 };

// Opens, reads (into *out) or closes the headset switch; 0, or -1.
int fm_check_headset(int command, int* out);
void* fm_start(void* unused);

#endif
