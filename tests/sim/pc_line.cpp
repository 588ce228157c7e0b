/*
 * Opens a terminal device without blocking and moves raw bytes over it, with poll doing the
 * waiting. When the open or the first speed setting fails, fd_ ends at -1, so ok() has to be
 * checked before send or receive. set_speed can be called again later to change the speed of the
 * open line.
 */
#include "tests/sim/pc_line.h"

#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>

PcLine::PcLine(const std::string &path, long speed)
{
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd_ >= 0 && !set_speed(speed)) {
        ::close(fd_);
        fd_ = -1;
    }
}

PcLine::~PcLine()
{
    if (fd_ >= 0) ::close(fd_);
}

bool PcLine::set_speed(long speed)
{
    struct termios2 t {};
    if (ioctl(fd_, TCGETS2, &t) != 0) return false;
    t.c_iflag = 0;
    t.c_oflag = 0;
    t.c_lflag = 0;
    // BOTHER makes the kernel take the plain numbers in c_ispeed and c_ospeed, so 4114 needs no B
    // constant.
    t.c_cflag = CS8 | CREAD | CLOCAL | BOTHER;
    t.c_ispeed = t.c_ospeed = static_cast<speed_t>(speed);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    return ioctl(fd_, TCSETS2, &t) == 0;
}

void PcLine::send(const std::vector<uint8_t> &bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else {
            // A full output queue makes the write fail at once; poll then waits up to 10 ms before
            // the same remainder is tried again.
            struct pollfd p {fd_, POLLOUT, 0};
            poll(&p, 1, 10);
        }
    }
}

std::vector<uint8_t> PcLine::receive(size_t n, int timeout_ms)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    std::vector<uint8_t> out;
    while (out.size() < n) {
        // The cast drops fractions, so less than one millisecond left counts as 0 and ends the
        // wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        struct pollfd p {fd_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        uint8_t buffer[256];
        const size_t want = std::min(sizeof buffer, n - out.size());
        const ssize_t got = ::read(fd_, buffer, want);
        if (got > 0) out.insert(out.end(), buffer, buffer + got);
    }
    return out;
}

std::vector<uint8_t> PcLine::receive_until_quiet(int quiet_ms)
{
    std::vector<uint8_t> out;
    for (;;) {
        // Quiet means one whole window without a byte. With 150 ms, a last byte 10 ms into a
        // window is followed by a return at about 300 ms.
        const std::vector<uint8_t> more = receive(4096, quiet_ms);
        if (more.empty()) return out;
        out.insert(out.end(), more.begin(), more.end());
    }
}
