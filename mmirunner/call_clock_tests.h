#ifndef MMIRUNNER_CALL_CLOCK_TESTS_H
#define MMIRUNNER_CALL_CLOCK_TESTS_H

// The emergency-call test (case 26) and the real-time-clock test (case 24).

#include <time.h>

// Longest the clock test waits for three second changes before it fails the clock.
#define RTC_TEST_SECONDS 5

// The clock the real-time-clock test reads (time(2) unless replaced; NULL restores it), so that
// a stopped clock can be shown to fail within RTC_TEST_SECONDS.
void rtc_set_clock(time_t (*now)(time_t*));

#endif
