#ifndef MMIRUNNER_DEVICE_TESTS_GPS_H
#define MMIRUNNER_DEVICE_TESTS_GPS_H

// GPS test (case 23): starts the engine of the "gps" hardware module and watches the satellites
// it reports. The board's automatic run opens GPS early and closes it at its end.

#include <hardware/gps.h>

#define GPS_TEST_SECONDS 30
#define GPS_PASS_SATELLITES 3  // more than this many in view
#define GPS_PASS_SNR 34        // and one of them above this

int test_gps_start(void);
// 1 when the engine has reported satellites since GPS was opened, else 2.
int test_gps_pretest(void);

// 0, or -1 when the engine cannot be had. An enabled GPS is left as it is.
int gpsOpen(void);
// Stops the engine. Returns 0.
int gpsClose(void);
void gps_show_result(int mode);
void* processThread_show(void* unused);

// The engine's callbacks.
void gps_sv_status_cb(GpsSvStatus* status);
pthread_t gps_create_thread_cb(const char* name, void (*start)(void*), void* arg);

// Cleans the engine up and forgets its interface, so that the next gpsOpen loads the module
// again. The program keeps one engine for its whole run; tests change phones between cases.
void gps_release(void);

#endif
