// Waiting and the time of day.
#ifndef PLATFORM_CLOCK_H
#define PLATFORM_CLOCK_H

#include <cstdint>

// Waits ms milliseconds (sleeps; a signal does not cut it short).
void delay_ms(int ms);

// Milliseconds on the monotonic clock: for measuring waits, never set back or
// forward with the time of day.
int64_t monotonic_ms();

// The PC's local date and time, to the minute.
struct LocalTime {
    int year;    // e.g. 2026
    int month;   // 1-12
    int day;     // 1-31
    int hour;    // 0-23
    int minute;  // 0-59
};
LocalTime local_time_now();

#endif
