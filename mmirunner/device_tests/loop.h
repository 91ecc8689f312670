#ifndef MMIRUNNER_DEVICE_TESTS_LOOP_H
#define MMIRUNNER_DEVICE_TESTS_LOOP_H

// Microphone loop tests: the modem sends the main (case 9) or auxiliary (case 10) microphone
// straight to the loudspeaker, and the operator judges what is heard.

#define LOOP_MAIN_CASE 9
#define LOOP_AUX_CASE 10

int test_loop_main_start(void);
int test_loop_aux_start(void);

#endif
