// The serial port over a Linux tty: termios2 for the line settings (any speed,
// set exactly as the PC's UART divisor gives it), a 1024-byte receive ring filled
// from the descriptor whenever the port is polled, and writes that wait on poll(2)
// rather than spin.
//
// <asm/termbits.h> gives termios2 and BOTHER; it clashes with <termios.h>, which
// this file therefore never includes (the flush and the modem lines go through
// their ioctls directly).
#include "platform/serial_port.h"
#include "platform/lock_holders.h"
#include "platform/operator_stop.h"
#include "platform/receive_ring.h"
#include "platform/serial_low_latency.h"
#include "platform/serial_trace.h"

#include <asm/termbits.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <utility>

namespace {
SerialFailure serial_failure;

void note_serial_failure(const std::string &device, int error, int status, long holder_pid = 0)
{
    serial_failure = SerialFailure{};
    serial_failure.device = device;
    serial_failure.error = error;
    serial_failure.status = status;
    serial_failure.holder_pid = holder_pid;
}
}  // namespace

const SerialFailure &last_serial_failure() { return serial_failure; }
void clear_serial_failure() { serial_failure = SerialFailure{}; }


namespace {

constexpr long UART_BASE_SPEED = 115200;   // 1.8432 MHz crystal / 16: divisor 1
constexpr long SPEED_TOLERANCE_PERMILLE = 20;  // a UART receiver copes with 2 %
constexpr long DRIVER_QUEUE_BYTES = 4096;  // the kernel's transmit queue of a UART
constexpr long BITS_PER_CHARACTER = 10;    // start, 8 data, stop
constexpr long SLOWEST_SPEED = 300;

// The flags that make the line raw and free of flow control. Read back after
// every change: a driver that quietly refuses one of them would otherwise turn
// bytes of an image into line endings or pause the download on an XOFF byte.
constexpr tcflag_t RAW_IFLAG_OFF = IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                   IXON | IXOFF | IXANY | INPCK;
constexpr tcflag_t RAW_OFLAG_OFF = OPOST;
constexpr tcflag_t RAW_LFLAG_OFF = ECHO | ECHONL | ICANON | ISIG | IEXTEN;
// HUPCL stays off so that closing the port leaves DTR and RTS as the protocol
// set them, as closing the PC's port does (the bootstrap's close keeps DTR up).
constexpr tcflag_t CFLAG_CHECKED = CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | CLOCAL | CREAD | HUPCL;

template <typename Argument>
int ioctl_retry(int fd, unsigned long request, Argument argument)
{
    int r;
    do {
        r = ::ioctl(fd, request, argument);
    } while (r < 0 && errno == EINTR);
    return r;
}

constexpr int64_t NS_PER_MS = 1000000;
constexpr int64_t NS_PER_S = 1000000000;

int64_t monotonic_ns()
{
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * NS_PER_S + now.tv_nsec;
}

int64_t monotonic_ms() { return monotonic_ns() / NS_PER_MS; }

// What cflag bits a line format asks for; false for a format the UART has not.
bool format_flags(char parity, int data_bits, int stop_bits, tcflag_t &flags)
{
    flags = CLOCAL | CREAD;
    switch (parity) {
    case 'N': case 'n': break;
    case 'E': case 'e': flags |= PARENB; break;
    case 'O': case 'o': flags |= PARENB | PARODD; break;
    default: return false;
    }
    if (data_bits == 8) flags |= CS8;
    else if (data_bits == 7) flags |= CS7;
    else return false;
    if (stop_bits == 2) flags |= CSTOPB;
    else if (stop_bits != 1) return false;
    return true;
}

bool speed_matches(long got, long wanted)
{
    const long difference = got > wanted ? got - wanted : wanted - got;
    return difference * 1000 <= wanted * SPEED_TOLERANCE_PERMILLE;
}

bool settings_stuck(const struct termios2 &got, const struct termios2 &wanted)
{
    return (got.c_iflag & RAW_IFLAG_OFF) == 0 && (got.c_oflag & RAW_OFLAG_OFF) == 0 &&
           (got.c_lflag & RAW_LFLAG_OFF) == 0 &&
           (got.c_cflag & CFLAG_CHECKED) == (wanted.c_cflag & CFLAG_CHECKED) &&
           speed_matches(static_cast<long>(got.c_ospeed), static_cast<long>(wanted.c_ospeed)) &&
           speed_matches(static_cast<long>(got.c_ispeed), static_cast<long>(wanted.c_ispeed));
}

class TtySerialPort : public SerialPort {
public:
    TtySerialPort(int fd, std::string device, SerialWireObserver *observer)
        : fd_(fd), device_(std::move(device)), observer_(observer)
    {
        if (fd_ < 0) status_ = SERIAL_OPEN_FAILED;
        else have_original_ = ioctl_retry(fd_, TCGETS2, &original_) == 0;
    }
    ~TtySerialPort() override
    {
        if (fd_ < 0) return;
        // The line settings go back to what the port had before it was opened
        // (a terminal is not left raw), all but HUPCL: closing must not drop
        // DTR, which the bootstrap needs kept.
        if (have_original_) {
            struct termios2 restore = original_;
            restore.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
            ioctl_retry(fd_, TCSETS2, &restore);
        }
        // A pseudo-terminal whose other side stays open keeps its exclusive
        // mode past this close, which would refuse this program's own next
        // open of the port.
        ioctl_retry(fd_, TIOCNXCL, 0);
        ::close(fd_);
        if (observer_ != nullptr) observer_->closed(device_);
    }
    TtySerialPort(const TtySerialPort &) = delete;
    TtySerialPort &operator=(const TtySerialPort &) = delete;

    int set_line(long speed, char parity, int data_bits, int stop_bits) override;
    long line_speed() const override { return speed_; }
    int set_dtr(int on) override { return modem_line(TIOCM_DTR, on); }
    int set_rts(int on) override { return modem_line(TIOCM_RTS, on); }
    int set_rts_cts_handshake(int on) override;
    int set_dtr_dsr_handshake(int on) override;
    int write_char(int c) override;
    int write_block(const unsigned char *buffer, int n) override;
    int read_char() override;
    int read_block(unsigned char *buffer, int n) override;
    long received_count() override;
    int is_tx_empty() override;
    void clear_rx_buffer() override;
    void wait_for_data(int ms) override;
    // The operator's stop ends a wait for the radio at once.
    int idle_hook() override { return operator_stop_requested() ? OPERATOR_STOP_STATUS : 0; }
    bool line_down() const override { return down_; }

private:
    // Keeps the status and notes the failure for the technician (a port that
    // never opened keeps the open's own note).
    int fail(int status, int error)
    {
        if (fd_ >= 0) note_serial_failure(device_, error, status);
        status_ = status;
        return status;
    }
    int fail_errno(int status) { return fail(status, errno); }
    int modem_line(int bit, int on);
    int write_all(const unsigned char *buffer, int n, int &written);
    int wait_writable(int64_t deadline_ms);
    bool fill_ring();
    int apply(const struct termios2 &wanted);

    int fd_;
    std::string device_;
    SerialWireObserver *observer_;  // the wire trace, or nullptr
    long speed_ = 0;
    ReceiveRing ring_;
    bool down_ = false;  // the line hung up or failed
    struct termios2 original_ {};
    bool have_original_ = false;
};

// Sets the line and reads it back. TCSETSW2 lets what was written before go
// out at the old speed first, as it would have on the PC, where a byte was on
// the wire the moment it was written.
int TtySerialPort::apply(const struct termios2 &wanted)
{
    struct termios2 copy = wanted;
    if (ioctl_retry(fd_, TCSETSW2, &copy) < 0) return fail_errno(SERIAL_IO_ERROR);
    struct termios2 got {};
    if (ioctl_retry(fd_, TCGETS2, &got) < 0) return fail_errno(SERIAL_IO_ERROR);
    if (!settings_stuck(got, wanted)) {
        fail(SERIAL_BAD_SETTING, 0);
        // An adapter that cannot make the speed says so now, in its own words,
        // rather than as a garbled answer from the radio later.
        const long asked = static_cast<long>(wanted.c_ospeed);
        const long given = static_cast<long>(got.c_ospeed);
        if (!speed_matches(given, asked) || !speed_matches(static_cast<long>(got.c_ispeed), asked)) {
            serial_failure.speed_asked = asked;
            serial_failure.speed_given = speed_matches(given, asked) ? static_cast<long>(got.c_ispeed) : given;
        }
        return status_;
    }
    return 0;
}

int TtySerialPort::set_line(long speed, char parity, int data_bits, int stop_bits)
{
    if (fd_ < 0) return fail(SERIAL_OPEN_FAILED, 0);
    tcflag_t format = 0;
    const long effective = uart_effective_speed(speed);
    if (effective <= 0 || !format_flags(parity, data_bits, stop_bits, format)) return fail(SERIAL_BAD_SETTING, 0);

    struct termios2 t {};
    if (ioctl_retry(fd_, TCGETS2, &t) < 0) return fail_errno(SERIAL_IO_ERROR);
    t.c_iflag &= ~RAW_IFLAG_OFF;
    t.c_oflag &= ~RAW_OFLAG_OFF;
    t.c_lflag &= ~RAW_LFLAG_OFF;
    t.c_cflag &= ~(CFLAG_CHECKED | CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= format | BOTHER | (BOTHER << IBSHIFT);
    t.c_ispeed = t.c_ospeed = static_cast<speed_t>(effective);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    const int r = apply(t);
    if (r == 0) speed_ = effective;
    return r;
}

int TtySerialPort::set_rts_cts_handshake(int on)
{
    if (fd_ < 0) return fail(SERIAL_OPEN_FAILED, 0);
    struct termios2 t {};
    if (ioctl_retry(fd_, TCGETS2, &t) < 0) return fail_errno(SERIAL_IO_ERROR);
    if (on) t.c_cflag |= CRTSCTS;
    else t.c_cflag &= ~CRTSCTS;
    return apply(t);
}

// Termios has no DTR/DSR flow control: off is how the line always runs.
int TtySerialPort::set_dtr_dsr_handshake(int on)
{
    if (fd_ < 0) return fail(SERIAL_OPEN_FAILED, 0);
    return on ? fail(SERIAL_BAD_SETTING, 0) : 0;
}

int TtySerialPort::modem_line(int bit, int on)
{
    if (fd_ < 0) return fail(SERIAL_OPEN_FAILED, 0);
    int bits = bit;
    if (ioctl_retry(fd_, on ? TIOCMBIS : TIOCMBIC, &bits) == 0) return 0;
    // A pseudo-terminal has no modem lines; nothing is wrong with the port.
    if (errno == ENOTTY || errno == EINVAL) return 0;
    return fail_errno(SERIAL_IO_ERROR);
}

// Without flow control a working line always drains, so a write that cannot go
// on for the time the driver's whole queue needs at this speed (plus a second)
// means the line is gone. 0 when it can take more, else the reason as errno.
int TtySerialPort::wait_writable(int64_t deadline_ms)
{
    for (;;) {
        const int64_t left = deadline_ms - monotonic_ms();
        if (left <= 0) return ETIMEDOUT;
        struct pollfd p = {fd_, POLLOUT, 0};
        const int r = ::poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return errno;
        if (r == 0) return ETIMEDOUT;
        if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) return EIO;
        if (p.revents & POLLOUT) return 0;
    }
}

int TtySerialPort::write_all(const unsigned char *buffer, int n, int &written)
{
    written = 0;
    if (fd_ < 0) return fail(SERIAL_OPEN_FAILED, 0);
    if (n < 0) return fail(SERIAL_BAD_SETTING, 0);
    const long speed = speed_ > 0 ? speed_ : SLOWEST_SPEED;
    const int64_t stall_ms = 1000 + DRIVER_QUEUE_BYTES * BITS_PER_CHARACTER * 1000 / speed;
    int64_t deadline = monotonic_ms() + stall_ms;
    while (written < n) {
        const ssize_t r = ::write(fd_, buffer + written, static_cast<size_t>(n - written));
        if (r > 0) {
            if (observer_ != nullptr) observer_->sent(buffer + written, static_cast<int>(r), speed_);
            written += static_cast<int>(r);
            deadline = monotonic_ms() + stall_ms;
        } else if (r < 0 && errno == EINTR) {
            continue;
        } else if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (const int error = wait_writable(deadline)) return fail(SERIAL_IO_ERROR, error);
        } else {
            return fail(SERIAL_IO_ERROR, r < 0 ? errno : EIO);
        }
    }
    return 0;
}

int TtySerialPort::write_char(int c)
{
    const unsigned char byte = static_cast<unsigned char>(c);
    int written = 0;
    return write_all(&byte, 1, written);
}

int TtySerialPort::write_block(const unsigned char *buffer, int n)
{
    int written = 0;
    const int r = write_all(buffer, n, written);
    count_ = written;
    return r;
}

// Takes what the driver holds, as far as the ring has room. A full ring takes
// nothing more: the rest waits in the driver's queue (which drops characters
// only when it overflows in turn), so that a reply the peer wrote all at once
// is never cut short by the ring. Returns false when the line hung up.
bool TtySerialPort::fill_ring()
{
    if (fd_ < 0) return false;
    unsigned char chunk[SERIAL_RING_SIZE];
    while (ring_.space() > 0) {
        const int asked = ring_.space();
        const ssize_t r = ::read(fd_, chunk, static_cast<size_t>(asked));
        if (r > 0) {
            if (observer_ != nullptr) observer_->received(chunk, static_cast<int>(r), speed_);
            ring_.push(chunk, static_cast<int>(r));
            // Fewer than asked: the driver's queue is empty now, and asking again
            // would only cost a system call per echo. What comes next is taken
            // at the next poll.
            if (r < asked) return true;
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (r < 0) fail_errno(SERIAL_IO_ERROR);
        down_ = true;
        return false;  // end of file: the other side of a pseudo-terminal closed
    }
    return true;
}

int TtySerialPort::read_char()
{
    if (ring_.size() == 0) fill_ring();
    if (ring_.size() == 0) return SERIAL_NOTHING_RECEIVED;
    return ring_.pop();
}

int TtySerialPort::read_block(unsigned char *buffer, int n)
{
    count_ = 0;
    if (fd_ < 0) return fail(SERIAL_OPEN_FAILED, 0);
    int moved = 0;
    while (moved < n) {
        fill_ring();
        const int got = ring_.take(buffer + moved, n - moved);
        if (got == 0) break;
        moved += got;
    }
    count_ = moved;
    return moved;
}

long TtySerialPort::received_count()
{
    fill_ring();
    return ring_.size();
}

int TtySerialPort::is_tx_empty()
{
    if (fd_ < 0) return 1;
    int queued = 0;
    if (ioctl_retry(fd_, TIOCOUTQ, &queued) == 0 && queued > 0) return 0;
    // The driver's queue is empty; a UART also tells whether its shift register is.
    unsigned int line_status = 0;
    if (ioctl_retry(fd_, TIOCSERGETLSR, &line_status) == 0 && !(line_status & TIOCSER_TEMT)) return 0;
    return 1;
}

void TtySerialPort::clear_rx_buffer()
{
    // A trace shows the bytes thrown away too: they did come over the line, so
    // each is traced as received, then the lot as discarded.
    if (observer_ != nullptr) {
        unsigned char thrown[SERIAL_RING_SIZE];
        for (;;) {
            fill_ring();
            const int n = ring_.take(thrown, SERIAL_RING_SIZE);
            if (n == 0) break;
            observer_->discarded(thrown, n);
        }
    }
    if (fd_ >= 0) ioctl_retry(fd_, TCFLSH, TCIFLUSH);
    ring_.clear();
}

void (*wait_heartbeat)() = nullptr;
int64_t next_heartbeat_ns = 0;

// The heartbeat, when it is due; returns the time it is due next.
int64_t beat_when_due(int64_t now)
{
    if (wait_heartbeat == nullptr) return std::numeric_limits<int64_t>::max();
    if (now >= next_heartbeat_ns) {
        next_heartbeat_ns = now + static_cast<int64_t>(PORT_WAIT_HEARTBEAT_MS) * NS_PER_MS;
        wait_heartbeat();
    }
    return next_heartbeat_ns;
}

void TtySerialPort::wait_for_data(int ms)
{
    bool line_up = fill_ring();
    if (ms <= 0) return;
    // Nanoseconds, so that a wait of 1 ms is 1 ms and not cut short when the
    // millisecond clock happens to tick.
    const int64_t deadline = monotonic_ns() + static_cast<int64_t>(ms) * NS_PER_MS;
    while (ring_.size() == 0) {
        const int64_t now = monotonic_ns();
        const int64_t left = std::min(deadline, beat_when_due(now)) - now;
        if (deadline - now <= 0) return;
        struct timespec span = {static_cast<time_t>(left / NS_PER_S), static_cast<long>(left % NS_PER_S)};
        if (!line_up) {
            // A hung-up line polls readable at once: sleep instead of spinning.
            while (::nanosleep(&span, &span) != 0 && errno == EINTR) {
            }
            return;
        }
        struct pollfd p = {fd_, POLLIN, 0};
        const int r = ::ppoll(&p, 1, &span, nullptr);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            line_up = false;
            continue;
        }
        if (r == 0) {
            if (monotonic_ns() >= deadline) return;
            continue;  // the heartbeat is due
        }
        line_up = fill_ring() && !(p.revents & (POLLERR | POLLHUP | POLLNVAL));
        if (!line_up) down_ = true;
    }
}

}  // namespace

void set_port_wait_heartbeat(void (*beat)())
{
    wait_heartbeat = beat;
    next_heartbeat_ns = 0;
}

long uart_effective_speed(long requested)
{
    if (requested <= 0) return 0;
    long divisor = UART_BASE_SPEED / requested;
    if (divisor < 1) divisor = 1;  // the UART runs no faster than divisor 1
    return UART_BASE_SPEED / divisor;
}

std::string serial_device_path(int port_number)
{
    const char *variable = port_number == 0 ? "MPTUPG_COM1" : "MPTUPG_COM2";
    const char *path = std::getenv(variable);
    if (path != nullptr && *path != '\0') return path;
    return port_number == 0 ? "/dev/ttyS0" : "/dev/ttyS1";
}

namespace {

// The program that has the device, for the words of a busy port: its flock
// holder, else the one other program that has it open.
long port_holder_pid(const struct stat &st)
{
    if (const long pid = flock_holder_pid(static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)))
        return pid;
    return S_ISCHR(st.st_mode) ? sole_other_opener_pid(static_cast<uint64_t>(st.st_rdev)) : 0;
}

long port_holder_pid(const std::string &device)
{
    struct stat st {};
    return ::stat(device.c_str(), &st) == 0 ? port_holder_pid(st) : 0;
}

// The flock holder of the device, looked up before it is opened: opening a
// UART that is open already raises its DTR and RTS under the holder.
long flock_holder_before_open(const std::string &device)
{
    struct stat st {};
    if (::stat(device.c_str(), &st) != 0) return 0;
    return flock_holder_pid(static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino));
}

// Makes the port this program's: 0, or EBUSY when another program has it.
// TIOCEXCL is the second guard, against later opens by anyone but root; a
// driver without it leaves the flock alone to hold. A file system without
// flock (no such device file system is known) leaves TIOCEXCL alone.
int take_port(int fd)
{
    int r;
    do {
        r = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    if (r != 0 && errno == EWOULDBLOCK) return EBUSY;
    ioctl_retry(fd, TIOCEXCL, 0);
    return 0;
}

}  // namespace

std::unique_ptr<SerialPort> open_serial_port(const std::string &device, long speed, char parity,
                                             int data_bits, int stop_bits)
{
    clear_serial_failure();
    if (const long holder = flock_holder_before_open(device)) {
        note_serial_failure(device, EBUSY, SERIAL_OPEN_FAILED, holder);
        return std::make_unique<TtySerialPort>(-1, device, nullptr);
    }
    int fd;
    do {
        fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    int error = fd < 0 ? errno : 0;
    if (fd >= 0 && !::isatty(fd)) {
        ::close(fd);
        fd = -1;
        error = ENOTTY;
    }
    if (fd >= 0 && take_port(fd) != 0) {
        struct stat st {};
        const long holder = ::fstat(fd, &st) == 0 ? port_holder_pid(st) : 0;
        ::close(fd);
        note_serial_failure(device, EBUSY, SERIAL_OPEN_FAILED, holder);
        return std::make_unique<TtySerialPort>(-1, device, nullptr);
    }
    if (fd < 0) {
        note_serial_failure(device, error, SERIAL_OPEN_FAILED, error == EBUSY ? port_holder_pid(device) : 0);
        return std::make_unique<TtySerialPort>(fd, device, nullptr);
    }
    request_low_latency(fd);
    SerialWireObserver *trace = serial_trace_observer();
    if (trace != nullptr) trace->opened(device, uart_effective_speed(speed));
    auto port = std::make_unique<TtySerialPort>(fd, device, trace);
    if (port->set_line(speed, parity, data_bits, stop_bits) == 0) port->clear_rx_buffer();
    return port;
}
