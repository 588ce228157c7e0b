// Timed serial reads. Each read measures its own wait on the port's clock from
// the moment it begins; the long-wait tick (the busy indicator) comes every
// 2 s of one long wait (the 'P' of the loader, a FLASH erase).
#include "platform/timed_reads.h"

#include <limits>

#include "platform/serial_port.h"
#include "platform/serial_trace.h"

namespace {

void (*long_wait_tick)() = nullptr;

// One wait of a timed read, in milliseconds on the port's clock.
struct WaitTimes {
    int64_t start;
    int64_t deadline;   // no time-out: never
    int64_t next_tick;  // the long-wait tick is due
};

WaitTimes begin_wait(SerialPort &port, int32_t timeout, long characters)
{
    const int64_t start = port.clock_ms();
    const int64_t deadline = timeout == NO_TIMEOUT
                                 ? std::numeric_limits<int64_t>::max()
                                 : start + timeout + wire_time_ms(port.line_speed(), characters);
    return {start, deadline, start + BUSY_TICK_MS};
}

// The time base of the reads: waits one poll on the port (a character
// arriving ends it at once), gives the long-wait tick when another
// BUSY_TICK_MS of the wait has passed, and returns the port's clock.
int64_t ElapsedTime(SerialPort &port, WaitTimes &wait)
{
    port.wait_for_data(POLL_MS);
    const int64_t now = port.clock_ms();
    if (now >= wait.next_tick) {
        if (long_wait_tick != nullptr) long_wait_tick();
        while (wait.next_tick <= now) wait.next_tick += BUSY_TICK_MS;
    }
    return now;
}

bool expired(SerialPort &port, const WaitTimes &wait, int64_t now)
{
    return now >= wait.deadline && port.received_count() <= 0;
}

// A read that gives up, told to the wire trace with the time it waited.
int timed_out(SerialPort &port, const WaitTimes &wait, long awaited, long came)
{
    if (port.line_down()) trace_serial_note("the line is down: nothing more can come");
    else trace_serial_timeout(port.clock_ms() - wait.start, awaited, came);
    return TIMED_OUT;
}

}  // namespace

void set_long_wait_tick(void (*tick)())
{
    long_wait_tick = tick;
}

int32_t wire_time_ms(long bits_per_second, long characters)
{
    if (bits_per_second <= 0 || characters <= 0) return 0;
    const int64_t bits = static_cast<int64_t>(characters) * BITS_PER_CHARACTER;
    return static_cast<int32_t>((bits * 1000 + bits_per_second - 1) / bits_per_second);
}

int ReadCharTimed(SerialPort &port, int32_t timeout)
{
    WaitTimes wait = begin_wait(port, timeout, 1);
    for (;;) {
        if (port.received_count() > 0) return port.read_char();
        if (port.line_down()) return timed_out(port, wait, 1, 0);  // nothing more can come
        const int hook = port.idle_hook();
        if (hook < 0) {
            port.set_status(hook);
            return hook;
        }
        // With no time-out the poll still waits its unit: the loop never spins.
        if (expired(port, wait, ElapsedTime(port, wait))) return timed_out(port, wait, 1, 0);
    }
}

int ReadBufferTimed(SerialPort &port, unsigned char *buffer, int n, int32_t timeout)
{
    int total = 0;
    port.set_count(0);
    if (n <= 0) return 0;
    WaitTimes wait = begin_wait(port, timeout, n);  // once for the whole buffer
    for (;;) {
        while (port.received_count() <= 0) {
            if (port.line_down()) return timed_out(port, wait, total + n, total);  // nothing more can come
            if (expired(port, wait, ElapsedTime(port, wait))) return timed_out(port, wait, total + n, total);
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
