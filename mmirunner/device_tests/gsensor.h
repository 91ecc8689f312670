#ifndef MMIRUNNER_DEVICE_TESTS_GSENSOR_H
#define MMIRUNNER_DEVICE_TESTS_GSENSOR_H

// Accelerometer test (case 38): each axis must once read about one g, either sign, within
// 20 seconds. Measured only; the operator is not asked.

#define GSENSOR_CASE 38
#define GSENSOR_TIME_LIMIT 19  // seconds past the first loop

int test_gsensor_start(void);
void* gsensor_thread(void* arg);
// 0 when the value lies in the one-g window, else -1.
int gsensor_axis_check(int value);

#endif
