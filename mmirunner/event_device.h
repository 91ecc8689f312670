#ifndef MMIRUNNER_EVENT_DEVICE_H
#define MMIRUNNER_EVENT_DEVICE_H

// Finds the input event device of a sensor, the touch panel or the headset button by its
// device name.

#define EVENT_DEVICE_PREFIX "/dev/input/event"
#define EVENT_DEVICE_MAX 16
#define EVENT_NAME_SIZE 32

// The first of "/dev/input/event0" to "event15" whose device name contains name, opened
// read-only and non-blocking; -1 when none does, when name is NULL or empty, or at the first
// missing path. Close it with dev_close.
int get_sensor_name(const char* name);

#endif
