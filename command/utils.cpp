// Timed serial reads. A time-out is counted in polls of about 1 ms; the poll
// counter starts again at every read, so the busy indicator turns every 2000
// polls of one long wait (the 'P' of the loader, a FLASH erase).
#include "command/utils.h"

#include <cstdlib>
#include <cstring>

#include "platform/files.h"
#include "platform/serial_port.h"
#include "screens/displays.h"

int32_t poll_counter = 0;

int32_t ElapsedTime(SerialPort *port)
{
    ++poll_counter;
    if (poll_counter % BUSY_TICK_POLLS == 0)
        display_busy();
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

unsigned char ASCII_to_Binary(char high, char low)
{
    // '0'..'9' give 0..9 and 'A'..'F' give 10..15 once 7 is taken off; 'a'..'f'
    // give 42..47, which the 8-bit shift and the low mask bring back to 10..15.
    auto nibble = [](char c) {
        uint8_t v = static_cast<uint8_t>(c - '0');
        if (v > 9) v = static_cast<uint8_t>(v - 7);
        return v;
    };
    return static_cast<unsigned char>(static_cast<uint8_t>(nibble(high) << 4) | (nibble(low) & 0x0F));
}

long read_hex_field(const char *command, int position, int width)
{
    // Only the field's own characters: copy them (up to the terminator) so that
    // the conversion cannot run on into the next field.
    char field[HEX_FIELD_MAX_WIDTH + 1] = {};
    if (width > HEX_FIELD_MAX_WIDTH) width = HEX_FIELD_MAX_WIDTH;
    const size_t length = strnlen(command, static_cast<size_t>(position) + static_cast<size_t>(width));
    if (static_cast<size_t>(position) < length) {
        const size_t available = length - static_cast<size_t>(position);
        const size_t n = available < static_cast<size_t>(width) ? available : static_cast<size_t>(width);
        std::memcpy(field, command + position, n);
    }
    return std::strtol(field, nullptr, 16);
}
