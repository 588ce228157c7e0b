// A USB serial adapter as its driver shows itself through ioctl(2): serial
// settings with the low-latency flag, and speeds it makes only roughly. A
// pseudo-terminal stands for the adapter and carries the bytes; this program
// is linked with ioctl wrapped (-Wl,--wrap=ioctl), so that the port layer's
// own calls on that one device meet the adapter's driver below, and every
// other call the kernel.
#include <asm/termbits.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <string>
#include <vector>

#include "command/radio_link.h"
#include "command/link_settings.h"
#include "command/proc_com.h"
#include "command/protocol.h"
#include "core/result_codes.h"
#include "failure/failure_facts.h"
#include "driver/options.h"
#include "platform/serial_low_latency.h"
#include "platform/serial_port.h"
#include "screens/displays.h"
#include "tests/platform/pty_pair.h"

namespace {

struct AdapterDriver {
    dev_t device = 0;                     // the terminal that stands for the adapter; 0: none
    bool has_serial_settings = true;      // answers TIOCGSERIAL and TIOCSSERIAL
    bool refuses_changes = false;         // TIOCSSERIAL fails as without the right to change them
    int flags = ASYNC_SKIP_TEST;          // the serial settings' flags as the driver keeps them
    std::vector<int> flags_set;           // the flags of every TIOCSSERIAL it took
    long (*makes)(long asked) = nullptr;  // the speed it runs at for a speed asked; nullptr: any exactly
};
AdapterDriver adapter;

bool is_adapter(int fd)
{
    struct stat info {};
    return adapter.device != 0 && ::fstat(fd, &info) == 0 && S_ISCHR(info.st_mode) && info.st_rdev == adapter.device;
}

int driver_error(int error)
{
    errno = error;
    return -1;
}

// The speeds of a cheap adapter's table: the standard ones, the nearest taken.
long standard_speeds_only(long asked)
{
    long best = 300;
    for (long speed : {300L, 600L, 1200L, 2400L, 4800L, 9600L, 19200L, 38400L, 57600L, 115200L})
        if (std::labs(speed - asked) < std::labs(best - asked)) best = speed;
    return best;
}

long one_percent_fast(long asked) { return asked + asked / 100; }
long three_percent_slow(long asked) { return asked - asked * 3 / 100; }

}  // namespace

extern "C" int __real_ioctl(int fd, unsigned long request, ...);

extern "C" int __wrap_ioctl(int fd, unsigned long request, ...)
{
    va_list arguments;
    va_start(arguments, request);
    void *argument = va_arg(arguments, void *);
    va_end(arguments);
    if (!is_adapter(fd)) return __real_ioctl(fd, request, argument);

    switch (request) {
    case TIOCGSERIAL: {
        if (!adapter.has_serial_settings) return driver_error(ENOTTY);
        auto *settings = static_cast<struct serial_struct *>(argument);
        *settings = serial_struct{};
        settings->type = PORT_16550A;
        settings->flags = adapter.flags;
        return 0;
    }
    case TIOCSSERIAL: {
        if (!adapter.has_serial_settings) return driver_error(ENOTTY);
        if (adapter.refuses_changes) return driver_error(EPERM);
        adapter.flags = static_cast<struct serial_struct *>(argument)->flags;
        adapter.flags_set.push_back(adapter.flags);
        return 0;
    }
    case TCSETS2:
    case TCSETSW2:
    case TCSETSF2:
        // The driver keeps the speed it can make, as the kernel's drivers
        // report it back.
        if (adapter.makes != nullptr) {
            struct termios2 made = *static_cast<const struct termios2 *>(argument);
            made.c_ospeed = static_cast<speed_t>(adapter.makes(static_cast<long>(made.c_ospeed)));
            made.c_ispeed = static_cast<speed_t>(adapter.makes(static_cast<long>(made.c_ispeed)));
            return __real_ioctl(fd, request, &made);
        }
        break;
    default:
        break;
    }
    return __real_ioctl(fd, request, argument);
}

namespace {

class UsbAdapter : public ::testing::Test {
protected:
    RadioLink link;  // the radio's port and protocol, its settings as the options leave them

    void SetUp() override
    {
        ASSERT_TRUE(pty.ok());
        struct stat info {};
        ASSERT_EQ(0, ::stat(pty.slave_path().c_str(), &info));
        adapter = AdapterDriver{};
        adapter.device = info.st_rdev;
    }
    void TearDown() override
    {
        link.close_protocol();
        adapter = AdapterDriver{};
    }
    std::unique_ptr<SerialPort> open_at(long speed) { return open_serial_port(pty.slave_path(), speed, 'N', 8, 1); }

    PtyPair pty;
};

TEST_F(UsbAdapter, TheDriverIsAskedForLowLatencyAndItsOtherSettingsKept)
{
    auto port = open_at(4114);
    EXPECT_EQ(0, port->status());
    ASSERT_EQ(1u, adapter.flags_set.size());
    EXPECT_EQ(ASYNC_SKIP_TEST | ASYNC_LOW_LATENCY, adapter.flags_set[0]);
}

TEST_F(UsbAdapter, APortOpensAsItIsWhereLowLatencyCannotBeHad)
{
    const struct {
        const char *what;
        void (*set_up)();
        LowLatency answer;
    } cases[] = {
        {"already on", [] { adapter.flags |= ASYNC_LOW_LATENCY; }, LowLatency::AlreadyOn},
        {"the driver will not change it", [] { adapter.refuses_changes = true; }, LowLatency::Refused},
        {"no serial settings at all", [] { adapter.has_serial_settings = false; }, LowLatency::Unsupported},
        {"a plain pseudo-terminal", [] { adapter.device = 0; }, LowLatency::Unsupported},
    };
    const dev_t device = adapter.device;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        adapter = AdapterDriver{};
        adapter.device = device;
        c.set_up();
        auto port = open_at(19200);
        EXPECT_EQ(0, port->status());
        EXPECT_TRUE(adapter.flags_set.empty());
        const int fd = ::open(pty.slave_path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(c.answer, request_low_latency(fd));
        ::close(fd);
    }
}

// A speed the adapter makes more than 2 % off fails at once with the device
// and both speeds; within 2 % the radio's UART still hears it.
TEST_F(UsbAdapter, ASpeedTheAdapterCannotMakeWithin2PercentFailsWithBothSpeeds)
{
    const struct {
        long (*makes)(long);
        long asked, given;
        bool fails;
    } cases[] = {
        {standard_speeds_only, 4114, 4800, true},
        {standard_speeds_only, 19200, 19200, false},
        {standard_speeds_only, 7200, 4800, true},
        {one_percent_fast, 9600, 9696, false},
        {three_percent_slow, 9600, 9312, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.asked);
        adapter.makes = nullptr;
        auto port = open_at(19200);
        ASSERT_EQ(0, port->status());
        adapter.makes = c.makes;
        const int r = port->set_line(c.asked, 'N', 8, 1);
        if (!c.fails) {
            EXPECT_EQ(0, r);
            EXPECT_TRUE(last_serial_failure().device.empty());
            continue;
        }
        EXPECT_EQ(SERIAL_BAD_SETTING, r);
        EXPECT_EQ(pty.slave_path(), last_serial_failure().device);
        EXPECT_EQ(c.asked, last_serial_failure().speed_asked);
        EXPECT_EQ(c.given, last_serial_failure().speed_given);
    }
}

// The bootstrap's port opened on an adapter that cannot make 4114 bits/s: the
// technician reads the adapter's fault, not a radio that answered garbage.
TEST_F(UsbAdapter, TheBootstrapOnSuchAnAdapterFailsWithThePortsWords)
{
    link.settings.device_path = pty.slave_path();
    adapter.makes = standard_speeds_only;
    EXPECT_EQ(RESULT_PORT_OPEN_FAILED, process_command(link, "010005"));
    EXPECT_EQ(pty.slave_path() + ": cannot run at 4114 bit/s, the adapter gives 4800",
              failure_detail(RESULT_PORT_OPEN_FAILED, failure_facts(link)));
}

}  // namespace
