// Kept apart from everything that includes <termios.h>: the kernel's termios2
// (needed for exact speeds such as 4114 bits/s) clashes with the C library's.
#include "sim/sim_line.h"

#include <asm/termbits.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

constexpr int CHARACTER_BITS = 10;
// Kept as a divisor so that the comparison stays in whole numbers.
constexpr long SPEED_TOLERANCE_PARTS = 50;  // 1/50 = 2 %

int ioctl_retry(int fd, unsigned long request, void *arg)
{
    int r;
    do {
        r = ioctl(fd, request, arg);
    } while (r < 0 && errno == EINTR);
    return r;
}

// Raw mode as cfmakeraw gives it, on the kernel's structure; the speed is kept.
int make_raw(int fd)
{
    struct termios2 t {};
    if (ioctl_retry(fd, TCGETS2, &t) < 0) return -1;
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    // CLOCAL ignores the modem control lines, which a pseudo-terminal does not have; CREAD turns
    // the receiver on.
    t.c_cflag |= CS8 | CREAD | CLOCAL;
    return ioctl_retry(fd, TCSETS2, &t);
}

}  // namespace

int SimPty::open()
{
    // Drops a pair from an earlier call first, so opening again leaks no descriptor.
    close();
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master_ < 0) return -1;
    char name[128];
    if (grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname_r(master_, name, sizeof name) != 0) {
        // The cleanup may change errno, so the reason for the failure is kept across it.
        const int saved = errno;
        close();
        errno = saved;
        return -1;
    }
    // Keeps the master out of programs started by exec, which would otherwise hold the pair open.
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    slave_path_ = name;
    slave_hold_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_hold_ < 0 || make_raw(slave_hold_) != 0) {
        const int saved = errno;
        close();
        errno = saved;
        return -1;
    }
    return 0;
}

void SimPty::close()
{
    if (slave_hold_ >= 0) ::close(slave_hold_);
    if (master_ >= 0) ::close(master_);
    // With both at -1 a second close does nothing, so the destructor can follow an explicit close.
    slave_hold_ = master_ = -1;
    slave_path_.clear();
}

long sim_pc_line_speed(int master)
{
    struct termios2 t {};
    // The 0 returned on failure matches no speed in sim_speeds_match.
    if (ioctl_retry(master, TCGETS2, &t) < 0) return 0;
    return static_cast<long>(t.c_ospeed);
}

bool sim_speeds_match(long a, long b)
{
    if (a <= 0 || b <= 0) return false;
    const long difference = a > b ? a - b : b - a;
    // The tolerance is taken of b. For b = 3600, a = 3672 still matches (72 * 50 = 3600), but 3673
    // does not (3650).
    return difference * SPEED_TOLERANCE_PARTS <= b;
}

int64_t sim_character_time_ns(long speed)
{
    if (speed <= 0) return 0;
    // Multiplied before dividing to keep the precision: 9600 bits/s gives 1041666 ns, the fraction
    // cut off.
    return static_cast<int64_t>(CHARACTER_BITS) * 1000000000LL / speed;
}

int64_t sim_now_ns()
{
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}
