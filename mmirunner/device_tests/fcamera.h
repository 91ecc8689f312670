#ifndef MMIRUNNER_DEVICE_TESTS_FCAMERA_H
#define MMIRUNNER_DEVICE_TESTS_FCAMERA_H

// Front camera test (case 6).

#define FCAMERA_CASE 6

int test_fcamera_start(void);
void* ui_show_fcamera_button_thread(void* arg);

#endif
