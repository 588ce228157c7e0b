// Timed serial reads and their time base.
//
// Time is counted in polls: one poll is about one millisecond. An empty poll
// waits on the port (SerialPort::wait_for_data) and ends early the moment a
// character arrives, so a reply is taken as soon as it is there and the program
// uses no processor time while it waits. Every 2000th poll calls the long-wait
// tick instead of waiting (the protocols connect it to the busy indicator).
#ifndef PLATFORM_TIMED_READS_H
#define PLATFORM_TIMED_READS_H

#include <cstdint>

class SerialPort;

constexpr int32_t NO_TIMEOUT = -1;   // wait until a character comes or the idle hook fails
constexpr int TIMED_OUT = -8;
constexpr int32_t BUSY_TICK_POLLS = 2000;
constexpr int POLL_MS = 1;

extern int32_t poll_counter;

// Called every BUSY_TICK_POLLS polls; nullptr for none.
void set_long_wait_tick(void (*tick)());

// Adds one poll and returns the new count. Waits one poll unit, on port when one
// is given (so that the wait ends when a character arrives), else on the clock.
int32_t ElapsedTime(SerialPort *port = nullptr);

// A line that is down (SerialPort::line_down) ends either wait at once with
// TIMED_OUT, once what was received before is taken.
// The next character 0..255, TIMED_OUT after timeout polls, or the idle hook's
// negative value (also stored in the port's status).
int ReadCharTimed(SerialPort &port, int32_t timeout);

// 0 when n characters arrived, TIMED_OUT, the idle hook's negative value or the
// port's negative status. The port's count() then holds the characters placed.
int ReadBufferTimed(SerialPort &port, unsigned char *buffer, int n, int32_t timeout);

#endif
