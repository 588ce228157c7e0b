#include "platform/descriptor_waits.h"

#include <poll.h>

#include <vector>

int wait_until_readable(WatchedDescriptor *watched, size_t n, int timeout_ms)
{
    std::vector<struct pollfd> fds(n);
    for (size_t i = 0; i < n; ++i) fds[i] = {watched[i].fd, POLLIN, 0};
    const int ready = ::poll(fds.data(), fds.size(), timeout_ms);
    for (size_t i = 0; i < n; ++i) {
        const short events = ready > 0 ? fds[i].revents : 0;
        watched[i].readable = (events & POLLIN) != 0;
        watched[i].ended = (events & (POLLHUP | POLLERR)) != 0;
    }
    return ready;
}

bool readable_now(int fd)
{
    struct pollfd one {fd, POLLIN, 0};
    return ::poll(&one, 1, 0) > 0 && (one.revents & POLLIN);
}

bool wait_until_writable(int fd)
{
    struct pollfd one {fd, POLLOUT, 0};
    return ::poll(&one, 1, -1) >= 0;
}
