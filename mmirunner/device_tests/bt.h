#ifndef MMIRUNNER_DEVICE_TESTS_BT_H
#define MMIRUNNER_DEVICE_TESTS_BT_H

// Bluetooth test (case 21): one discovery through the "bluetooth" hardware module, stopped at
// the first device found. The same scan runs in the background of an automatic run.

#include <stdint.h>

#define BT_MAX_DEVICES 10
#define BT_NAME_MAX 248

typedef struct bt_found_device {
    uint8_t address[6];           // as the stack reports it
    char address_text[18];        // "%02X:%02X:%02X:%02X:%02X:%02X"
    char name[BT_NAME_MAX + 1];
} bt_found_device;

int test_bt_start(void);
// Judges the list the background scan left: 1 with a device, else 2. Waits a bounded time for
// a scan still under way.
int test_bt_pretest(void);

// The whole scan: load, enable, discover, disable, unload. 0, or -1 when a scan already runs.
int eng_bt_scan_start(void);
// 1 while a scan runs.
int eng_bt_scanning(void);

int eng_bt_open(void);
void eng_bt_init(void);
void eng_bt_enable(void);
void eng_bt_disable(void);
void eng_bt_cleanup(void);
void eng_bt_start_discovery(void);
void eng_bt_cancel_discovery(void);
void check_return_status(int status);
// Logs the first count found devices.
void eng_bt_get_discovery_result(int count);
// Draws the list and the verdict: 0 with a device, -1 without.
int eng_bt_display(void);
// Copies at most max found devices into out; their count.
int eng_bt_found_devices(bt_found_device* out, int max);
int eng_bt_device_count(void);

#endif
