#ifndef MMIRUNNER_DEVICE_TESTS_RECEIVER_H
#define MMIRUNNER_DEVICE_TESTS_RECEIVER_H

// Earpiece test (case 12): the audio service plays a sample through the earpiece until the
// operator has judged it.

#define RECEIVER_CASE 12
#define RECEIVER_ROUTE 1

int test_receiver_start(void);
void* receiver_thread(void* mode);

#endif
