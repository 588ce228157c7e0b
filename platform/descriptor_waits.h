// Waiting on several descriptors at once (poll(2)): the station's terminal,
// its operator-stop pipe and the report pipes of its ports, or a port's key
// pipe. The wait ends the moment one is ready: no busy-waiting.
#ifndef PLATFORM_DESCRIPTOR_WAITS_H
#define PLATFORM_DESCRIPTOR_WAITS_H

#include <cstddef>

struct WatchedDescriptor {
    int fd = -1;            // < 0: not watched, never ready
    bool readable = false;  // set by the wait: bytes wait to be read
    bool ended = false;     // set by the wait: the other end hung up, or the descriptor failed
};

// Waits up to timeout_ms (-1: for ever, 0: not at all) until one of the n is
// readable or ended: how many are, 0 when the time ran out, -1 with errno.
int wait_until_readable(WatchedDescriptor *watched, size_t n, int timeout_ms);
// true when bytes wait on fd now.
bool readable_now(int fd);
// Waits until fd takes bytes again; false with errno on an error (EINTR too).
bool wait_until_writable(int fd);

#endif
