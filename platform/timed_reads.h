// Timed serial reads and their time base.
//
// A time-out is given in the protocols' polls of about 1 ms and is measured as
// milliseconds of elapsed time on the port's clock, never by counting waits: a
// poll that a character ends early costs only the time it really took, so a
// reply that trickles in byte by byte does not use its time-out up faster than
// the clock runs.
//
// To the time-out each read adds the wire time of the characters it waits for
// (10 bits each at the port's line speed): the time-out a protocol names is
// the margin beyond the time its bytes need on the line, so a 263-byte reply
// at 600 bits/s gets its 4.4 s and the half second the protocol gives.
//
// An empty poll waits on the port (SerialPort::wait_for_data) for at most
// POLL_MS and ends the moment a character arrives: a reply is taken as soon as
// it is there, and the program uses no processor time while it waits. Every
// BUSY_TICK_MS of one wait the long-wait tick is called (the protocols connect
// it to the busy indicator).
#ifndef PLATFORM_TIMED_READS_H
#define PLATFORM_TIMED_READS_H

#include <cstdint>

class SerialPort;

constexpr int32_t NO_TIMEOUT = -1;   // wait until a character comes or the idle hook fails
constexpr int TIMED_OUT = -8;
constexpr int32_t BUSY_TICK_MS = 2000;
constexpr int POLL_MS = 1;
constexpr long BITS_PER_CHARACTER = 10;  // start bit, 8 data bits, stop bit

// Called every BUSY_TICK_MS of one wait; nullptr for none.
void set_long_wait_tick(void (*tick)());

// The time characters take on a line at bits_per_second, in whole
// milliseconds rounded up; 0 when the speed is not known (0 or less).
int32_t wire_time_ms(long bits_per_second, long characters);

// A line that is down (SerialPort::line_down) ends either wait at once with
// TIMED_OUT, once what was received before is taken. A character that comes
// in the last poll before the deadline is still taken.
// The next character 0..255; TIMED_OUT when none came within timeout plus one
// character's wire time; or the idle hook's negative value (also stored in the
// port's status).
int ReadCharTimed(SerialPort &port, int32_t timeout);

// 0 when n characters arrived within timeout plus the wire time of n
// characters (one deadline for the whole buffer), TIMED_OUT, the idle hook's
// negative value or the port's negative status. The port's count() then holds
// the characters placed.
int ReadBufferTimed(SerialPort &port, unsigned char *buffer, int n, int32_t timeout);

#endif
