// The operator's stop as the platform carries it: the signal only noted (a
// second one ends the program at once, terminal restored), and every wait
// that could hold the program ends when it is: a timed read of the real port,
// and a key read, also one already asleep in poll(2).
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/keyboard.h"
#include "platform/operator_stop.h"
#include "platform/serial_port.h"
#include "platform/terminal_keyboard.h"
#include "platform/timed_reads.h"
#include "tests/platform/pty_pair.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int32_t LONG_WAIT_POLLS = 5000;
constexpr long AT_ONCE_MS = 500;

long elapsed_ms(Clock::time_point since)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

class StopOverPty : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pty.ok());
        watch_operator_stop();
        clear_operator_stop();
    }
    void TearDown() override { clear_operator_stop(); }
    PtyPair pty;
};

TEST_F(StopOverPty, ATimedReadOfTheRealPortEndsAtOnceWithTheStopsStatus)
{
    const auto port = open_serial_port(pty.slave_path(), 19200, 'N', 8, 1);
    ASSERT_EQ(port->status(), 0);
    EXPECT_EQ(ReadCharTimed(*port, 5), TIMED_OUT) << "no stop yet: the wait takes its time";

    note_operator_stop(SIGINT);
    unsigned char buffer[4];
    const auto start = Clock::now();
    EXPECT_EQ(ReadCharTimed(*port, LONG_WAIT_POLLS), OPERATOR_STOP_STATUS);
    EXPECT_EQ(ReadBufferTimed(*port, buffer, sizeof buffer, LONG_WAIT_POLLS), OPERATOR_STOP_STATUS);
    EXPECT_EQ(ReadCharTimed(*port, NO_TIMEOUT), OPERATOR_STOP_STATUS);
    EXPECT_LT(elapsed_ms(start), AT_ONCE_MS);
    // What the radio had sent already is still taken: the answer in hand is kept.
    ASSERT_TRUE(pty.send("P"));
    const auto until = Clock::now() + std::chrono::seconds(1);
    while (port->received_count() == 0 && Clock::now() < until) port->wait_for_data(1);
    EXPECT_EQ(ReadCharTimed(*port, LONG_WAIT_POLLS), 'P');
}

TEST_F(StopOverPty, TheFirstSignalIsKeptAndLaterOnesDoNotReplaceIt)
{
    note_operator_stop(SIGTERM);
    note_operator_stop(SIGINT);
    EXPECT_EQ(operator_stop_signal(), SIGTERM);
}

// A key wait that began before the stop wakes for it, and no later one waits.
TEST_F(StopOverPty, AKeyReadEndsWithEscWhenTheStopComes)
{
    const int slave = open(pty.slave_path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);
    {
        TerminalKeyboard keyboard(slave);
        std::thread stopper([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            note_operator_stop(SIGHUP);
        });
        const auto start = Clock::now();
        EXPECT_EQ(keyboard.read_key(), KEY_ESC);
        stopper.join();
        EXPECT_LT(elapsed_ms(start), AT_ONCE_MS);
        ASSERT_TRUE(pty.send("y"));
        EXPECT_FALSE(keyboard.key_pending()) << "no screen may hold the program once it is stopping";
        EXPECT_EQ(keyboard.read_key(), KEY_ESC);
    }
    close(slave);
}

// In a child process: the handlers in the noted form, then signals. A hang-up
// comes twice when a terminal closes (from the kernel and from the shell): the
// second is no reason to leave before the attempt is logged.
TEST_F(StopOverPty, NotedTheFirstSignalLetsTheProgramGoOnAndASecondEndsItWithTheTerminalRestored)
{
    const int slave = open(pty.slave_path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, STDOUT_FILENO);
        TerminalKeyboard keyboard(slave);
        install_terminal_signal_handlers(nullptr, StopSignals::noted);
        raise(SIGHUP);
        raise(SIGHUP);
        const char noted = operator_stop_signal() == SIGHUP ? 'y' : 'n';
        if (write(report[1], &noted, 1) != 1) _exit(3);
        raise(SIGTERM);
        _exit(0);
    }
    close(report[1]);
    char noted = 0;
    EXPECT_EQ(read(report[0], &noted, 1), 1);
    EXPECT_EQ(noted, 'y') << "the first signal ended the program, or was not noted";
    close(report[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    struct termios t {};
    ASSERT_EQ(tcgetattr(slave, &t), 0);
    EXPECT_TRUE(t.c_lflag & ECHO);
    EXPECT_TRUE(t.c_lflag & ICANON);
    close(slave);
}

}  // namespace
