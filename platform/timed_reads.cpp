// Timed serial reads. A time-out is counted in polls of about 1 ms; the poll
// counter starts again at every read, so the long-wait tick (the busy
// indicator) comes every 2000 polls of one long wait (the 'P' of the loader, a
// FLASH erase).
#include "platform/timed_reads.h"

#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "platform/serial_port.h"

int32_t poll_counter = 0;

namespace {
void (*long_wait_tick)() = nullptr;
}

void set_long_wait_tick(void (*tick)())
{
    long_wait_tick = tick;
}

int32_t ElapsedTime(SerialPort *port)
{
    ++poll_counter;
    if (poll_counter % BUSY_TICK_POLLS == 0) {
        if (long_wait_tick != nullptr) long_wait_tick();
    }
    else if (port != nullptr)
        port->wait_for_data(POLL_MS);  // ends early when a character arrives
    else
        delay_ms(POLL_MS);
    return poll_counter;
}

namespace {

// The deadline is kept wider than the counter so that a time-out near the top of
// the 32-bit range cannot wrap round into the past.
int64_t deadline_after(SerialPort &port, int32_t timeout)
{
    return static_cast<int64_t>(ElapsedTime(&port)) + timeout;
}

}  // namespace

int ReadCharTimed(SerialPort &port, int32_t timeout)
{
    poll_counter = 0;
    const int64_t deadline = deadline_after(port, timeout);
    for (;;) {
        if (port.received_count() > 0) return port.read_char();
        if (port.line_down()) return TIMED_OUT;  // nothing more can come
        const int hook = port.idle_hook();
        if (hook < 0) {
            port.set_status(hook);
            return hook;
        }
        // With no time-out the poll still waits its unit: the loop never spins.
        const int32_t now = ElapsedTime(&port);
        if (timeout != NO_TIMEOUT && now >= deadline) return TIMED_OUT;
    }
}

int ReadBufferTimed(SerialPort &port, unsigned char *buffer, int n, int32_t timeout)
{
    poll_counter = 0;
    int total = 0;
    port.set_count(0);
    const int64_t deadline = deadline_after(port, timeout);  // once for the whole buffer
    for (;;) {
        while (port.received_count() <= 0) {
            if (port.line_down()) return TIMED_OUT;  // nothing more can come
            const int32_t now = ElapsedTime(&port);
            if (timeout != NO_TIMEOUT && now >= deadline) return TIMED_OUT;
            const int hook = port.idle_hook();
            if (hook < 0) return hook;
        }
        const int moved = port.read_block(buffer, n);
        const int taken = moved > 0 ? moved : 0;
        total += taken;
        n -= taken;
        buffer += taken;
        port.set_count(total);
        if (n <= 0) return 0;
        if (port.status() < 0) return port.status();
    }
}
