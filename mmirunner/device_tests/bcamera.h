#ifndef MMIRUNNER_DEVICE_TESTS_BCAMERA_H
#define MMIRUNNER_DEVICE_TESTS_BCAMERA_H

// Rear camera test (case 7), which also judges the flash (case 8) when that case is enabled.

#define BCAMERA_CASE 7
#define FLASH_CASE 8
#define FLASH_VALUE_NODE "/sys/class/flash_test/flash_test/flash_value"
#define FLASH_ON 0x11
#define FLASH_OFF 0x10

int test_bcamera_start(void);
void* ui_show_bcamera_button_thread(void* arg);
// Sets the flash; 0, or -1 when the value could not be written.
int flashlightSetValue(int value);

#endif
