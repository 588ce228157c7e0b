// The millisecond wait and the local time of day.
#include "platform/clock.h"

#include <cerrno>
#include <ctime>

void delay_ms(int ms)
{
    if (ms <= 0) return;
    struct timespec left {ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    // A signal ends the sleep early and leaves the unslept time in left, so the retry waits only
    // for the rest.
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

// The clock's starting point is unspecified, so only differences between two results mean
// anything.
int64_t monotonic_ms()
{
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

LocalTime local_time_now()
{
    const std::time_t now = std::time(nullptr);
    struct tm parts {};
    localtime_r(&now, &parts);
    return LocalTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min};
}
