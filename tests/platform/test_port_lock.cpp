// One program per port: a port another program has is refused at once as
// busy, with that program's pid, and the holder's line is left as it was; the
// port is let go at the close, so the next protocol object opens it again.
#include <asm/termbits.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "platform/serial_port.h"
#include "tests/platform/pty_pair.h"

namespace {

constexpr uid_t NOBODY = 65534;
constexpr long HOLDER_SPEED = 9600;
constexpr long OTHER_SPEED = 19200;
constexpr long AT_ONCE_MS = 500;

class PortLock : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pty.ok()); }

    std::unique_ptr<SerialPort> open_at(long speed) { return open_serial_port(pty.slave_path(), speed, 'N', 8, 1); }

    // The slave's settings, read on the master: no open of the slave of our own.
    struct termios2 line() const
    {
        struct termios2 t {};
        EXPECT_EQ(0, ioctl(pty.master(), TCGETS2, &t));
        return t;
    }

    // Opens the port as a second program would, and checks that it is refused
    // at once as busy, naming holder.
    void expect_refused_naming(long holder)
    {
        const auto start = std::chrono::steady_clock::now();
        auto second = open_at(OTHER_SPEED);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(SERIAL_OPEN_FAILED, second->status());
        EXPECT_EQ(SERIAL_OPEN_FAILED, second->set_line(OTHER_SPEED, 'N', 8, 1)) << "a refused port does nothing";
        const SerialFailure &failure = last_serial_failure();
        EXPECT_EQ(pty.slave_path(), failure.device);
        EXPECT_EQ(EBUSY, failure.error);
        EXPECT_EQ(holder, failure.holder_pid);
        EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), AT_ONCE_MS);
    }

    PtyPair pty;
};

TEST_F(PortLock, APortThisProgramHasIsRefusedAndItsLineStaysAsItWas)
{
    auto holder = open_at(HOLDER_SPEED);
    ASSERT_EQ(0, holder->status());
    const struct termios2 before = line();
    expect_refused_naming(static_cast<long>(getpid()));
    const struct termios2 after = line();
    EXPECT_EQ(HOLDER_SPEED, static_cast<long>(after.c_ospeed));
    EXPECT_EQ(before.c_cflag, after.c_cflag);
    EXPECT_EQ(before.c_lflag, after.c_lflag);
    EXPECT_EQ(before.c_iflag, after.c_iflag);
    // And it still carries bytes both ways.
    const unsigned char byte = 0x5A;
    EXPECT_EQ(0, holder->write_block(&byte, 1));
    EXPECT_EQ(std::string(1, '\x5A'), pty.receive(1, 1000));
    ASSERT_TRUE(pty.send("P"));
    holder->wait_for_data(1000);
    EXPECT_EQ('P', holder->read_char());
}

// flock alone holds against root, for whom TIOCEXCL does not: a program that
// took the port with flock only is refused too, and named.
TEST_F(PortLock, AnotherProgramsFlockRefusesThePortAndNamesIt)
{
    int ready[2];
    ASSERT_EQ(0, pipe(ready));
    const pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        const int fd = open(pty.slave_path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) _exit(1);
        if (write(ready[1], "k", 1) != 1) _exit(2);
        pause();
        _exit(0);
    }
    close(ready[1]);
    char k = 0;
    ASSERT_EQ(1, read(ready[0], &k, 1));
    close(ready[0]);
    const struct termios2 before = line();
    expect_refused_naming(static_cast<long>(child));
    EXPECT_EQ(before.c_ospeed, line().c_ospeed) << "the holder's speed untouched";
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    // The kernel let the lock go with the killed program.
    EXPECT_EQ(0, open_at(OTHER_SPEED)->status());
}

// The exclusive mode and the lock go with the close: on a pseudo-terminal
// whose other side stays open, the mode would otherwise refuse this
// program's own next open of the port (a new protocol object).
TEST_F(PortLock, TheNextOpenAfterTheCloseTakesThePortAgain)
{
    {
        auto port = open_at(HOLDER_SPEED);
        ASSERT_EQ(0, port->status());
        // Root may still open a port in exclusive mode: look at the mode there.
        const int look = open(pty.slave_path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (look >= 0) {
            int exclusive = 0;
            EXPECT_EQ(0, ioctl(look, TIOCGEXCL, &exclusive));
            EXPECT_EQ(1, exclusive);
            close(look);
        } else {
            EXPECT_EQ(EBUSY, errno);
        }
    }
    auto again = open_at(OTHER_SPEED);
    EXPECT_EQ(0, again->status());
    EXPECT_EQ(OTHER_SPEED, static_cast<long>(line().c_ospeed));
}

// Opens the port in a child that has become nobody, for whom the exclusive
// mode holds: the errno of the refusal when it names holder, else 200 and more.
int refusal_for_nobody(const std::string &device, long holder)
{
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(NOBODY) != 0 || setuid(NOBODY) != 0) _exit(200);
        auto port = open_serial_port(device, OTHER_SPEED, 'N', 8, 1);
        if (port->status() != SERIAL_OPEN_FAILED) _exit(201);
        if (last_serial_failure().holder_pid != holder) _exit(202);
        _exit(last_serial_failure().error);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 203;
    return WEXITSTATUS(status);
}

// For anyone but root, a holder's TIOCEXCL refuses the open itself. The
// holder is named from its flock, or else as the one program that has the
// device open, when this user may look at it.
TEST_F(PortLock, AnOpenRefusedByTheExclusiveModeIsBusyAndNamesTheHolder)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    ASSERT_EQ(0, chmod(pty.slave_path().c_str(), 0666));
    {
        auto holder = open_at(HOLDER_SPEED);
        ASSERT_EQ(0, holder->status());
        EXPECT_EQ(EBUSY, refusal_for_nobody(pty.slave_path(), static_cast<long>(getpid())));
        EXPECT_EQ(HOLDER_SPEED, static_cast<long>(line().c_ospeed));
    }
    // A terminal program of the same user that takes the port with TIOCEXCL alone.
    int ready[2];
    ASSERT_EQ(0, pipe(ready));
    const pid_t other = fork();
    if (other == 0) {
        close(ready[0]);
        if (setgid(NOBODY) != 0 || setuid(NOBODY) != 0) _exit(1);
        prctl(PR_SET_DUMPABLE, 1);  // its descriptors may be looked at by its own user
        const int fd = open(pty.slave_path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd < 0 || ioctl(fd, TIOCEXCL) != 0) _exit(2);
        if (write(ready[1], "k", 1) != 1) _exit(3);
        pause();
        _exit(0);
    }
    close(ready[1]);
    char k = 0;
    ASSERT_EQ(1, read(ready[0], &k, 1));
    close(ready[0]);
    EXPECT_EQ(EBUSY, refusal_for_nobody(pty.slave_path(), static_cast<long>(other)));
    kill(other, SIGKILL);
    waitpid(other, nullptr, 0);
}

}  // namespace
