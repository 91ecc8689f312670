#ifndef MMIRUNNER_DEVICE_TESTS_CALL_CLOCK_TESTS_H
#define MMIRUNNER_DEVICE_TESTS_CALL_CLOCK_TESTS_H

// The emergency-call test (case 26) and the real-time-clock test (case 24).

#include <sys/time.h>
#include <time.h>

// The clock test polls the seconds about every millisecond; a clock whose seconds do not change
// within this many seconds of polls fails.
#define RTC_TEST_SECONDS 5

// What the real-time-clock test reads and how it pauses between readings: time(2),
// gettimeofday(2) and usleep(3) unless replaced, so that tests can run it on a simulated clock.
typedef struct rtc_clock {
    time_t (*seconds)(time_t* out);
    int (*micros)(struct timeval* out);
    void (*pause_us)(unsigned int us);
} rtc_clock;
// NULL restores the system's clock.
void rtc_set_clock(const rtc_clock* clock);

#endif
