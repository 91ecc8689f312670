#ifndef MMIRUNNER_DEVICE_TESTS_HANDLERS_H
#define MMIRUNNER_DEVICE_TESTS_HANDLERS_H

#include <pthread.h>

// Every handler the case tables call. Each takes no arguments and returns its verdict.

// Screen, keys, touch panel and multi-touch.
int test_lcd_start(void);
int test_key_start(void);
int test_tp_start(void);
int test_multitouch_start(void);

// Device tests.
int test_vb_bl_start(void);
int test_led_start(void);
int test_fcamera_start(void);
int test_bcamera_start(void);
int test_loop_main_start(void);
int test_loop_aux_start(void);
int test_receiver_start(void);
int test_charge_start(void);
int test_sdcard_start(void);
int test_emmc_start(void);
int test_sim_start(void);
int test_rtc_start(void);
int test_headset_start(void);
int test_fm_start(void);
int test_gsensor_start(void);
int test_lsensor_start(void);
int test_bt_start(void);
int test_wifi_start(void);
int test_gps_start(void);
int test_tel_start(void);
int test_otg_start(void);

// Judges of the background work of an automatic run.
int test_sdcard_pretest(void);
int test_sim_pretest(void);
int test_wifi_pretest(void);
int test_bt_pretest(void);
int test_gps_pretest(void);

// Device information views.
int test_cali_info(void);
int test_version_show(void);
int test_phone_info_show(void);

// Background work of the automatic runs.
int eng_wifi_scan_start(void);
int eng_bt_scan_start(void);
int eng_wifi_close(void);
int gpsOpen(void);
int gpsClose(void);

// The input event device whose name contains `name`, scanned from "/dev/input/event0" up to the
// first missing node: an open, non-blocking descriptor, or -1.
int get_sensor_name(const char* name);

#endif
