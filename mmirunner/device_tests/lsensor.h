#ifndef MMIRUNNER_DEVICE_TESTS_LSENSOR_H
#define MMIRUNNER_DEVICE_TESTS_LSENSOR_H

// Light and proximity test (case 35): passes by itself once the proximity sensor has reported
// twice and the light value has changed twice.

#define LSENSOR_CASE 35

int test_lsensor_start(void);
void* lsensor_thread(void* arg);
void lsensor_show(void);

#endif
