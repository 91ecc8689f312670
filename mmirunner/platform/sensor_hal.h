#ifndef MMIRUNNER_PLATFORM_SENSOR_HAL_H
#define MMIRUNNER_PLATFORM_SENSOR_HAL_H

// The sensors hardware module, used only to switch the sensors on so that their drivers
// report; the tests read the drivers' own input devices.

// Loads the module, opens its poll device and takes its sensor list. Returns 0; a failure
// is logged and leaves no sensor and no device.
int sensor_start(void);
// Deactivates the sensor at index; when enable is set, activates it again with that period.
int activate_sensors(int index, int delay_ms, int enable);
// Every listed sensor on, with a 1 ms period.
void sensor_enable(void);
// Every listed sensor off, then the device closed. 0, or the close's result.
int sensor_stop(void);
// Number of sensors in the list (0 while none is open).
int sensor_count(void);

// The sensor tests' first screen: title, device information and what is being tested. The
// row after that text.
int sensor_show_info(const char* title, const char* testing);

#endif
