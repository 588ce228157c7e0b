/*
 * Reads the driver's serial settings, adds the low-latency flag and writes them back, reporting
 * where that ended.
 */
#include "platform/serial_low_latency.h"

#include <linux/serial.h>
#include <sys/ioctl.h>

#include <cerrno>

namespace {

// Only a call interrupted by a signal is repeated; any other error returns at once.
int ioctl_retry(int fd, unsigned long request, struct serial_struct *settings)
{
    int r;
    do {
        r = ::ioctl(fd, request, settings);
    } while (r < 0 && errno == EINTR);
    return r;
}

}  // namespace

LowLatency request_low_latency(int fd)
{
    struct serial_struct settings {};
    if (ioctl_retry(fd, TIOCGSERIAL, &settings) != 0) return LowLatency::Unsupported;
    // Returns before the write, which the driver might refuse although the flag is already on.
    if (settings.flags & ASYNC_LOW_LATENCY) return LowLatency::AlreadyOn;
    settings.flags |= ASYNC_LOW_LATENCY;
    if (ioctl_retry(fd, TIOCSSERIAL, &settings) != 0) return LowLatency::Refused;
    return LowLatency::TurnedOn;
}
