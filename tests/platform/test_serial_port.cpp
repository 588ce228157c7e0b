// The serial port over a real pseudo-terminal: the test is the radio's end on the
// master side and reads the slave's line settings from there with TCGETS2.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/serial_port.h"
#include "tests/platform/pty_pair.h"
#include "tests/support/env_override.h"

namespace {

using Clock = std::chrono::steady_clock;

long elapsed_ms(Clock::time_point since)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// This clock runs only while the calling thread is on a processor, so time spent asleep does not
// count. Fractions of a millisecond are cut off: 1 s and 250999999 ns give 1250.
long thread_cpu_ms()
{
    struct timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Each test gets a fixture, and so a pseudo-terminal, of its own; settings and unread bytes do not
// pass from one test to the next. A test's port is a local, so it closes before the fixture drops
// pty.
class SerialPortOverPty : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pty.ok()); }

    std::unique_ptr<SerialPort> open_at(long speed)
    {
        return open_serial_port(pty.slave_path(), speed, 'N', 8, 1);
    }

    struct termios2 slave_settings() const
    {
        struct termios2 t {};
        // EXPECT rather than ASSERT, since a fatal assertion cannot stand in a function that
        // returns a value. After a failure the caller gets the zeroed struct.
        EXPECT_EQ(ioctl(pty.master(), TCGETS2, &t), 0);
        return t;
    }

    // Polls the port until it holds n characters or about a second has passed.
    static long await_count(SerialPort &port, long n)
    {
        const auto start = Clock::now();
        while (port.received_count() < n && elapsed_ms(start) < 1000) port.wait_for_data(10);
        // The count comes back whether or not n was reached, and may be above n, so the caller has
        // to check it.
        return port.received_count();
    }

    PtyPair pty;
};

struct SpeedCase {
    long requested;
    long effective;  // 115200 / trunc(115200 / requested)
};

// The divisor is a whole number, so some speeds come out changed. 76800 gives 115200 / 76800 =
// 1.5, cut to 1, and the line runs at 115200. 4114 gives divisor 28, and 115200 / 28 = 4114.28,
// cut to 4114.
const SpeedCase line_speed_cases[] = {
    {300, 300},     {600, 600},     {1200, 1200},   {2400, 2400},   {3600, 3600},
    {4114, 4114},   {7200, 7200},   {9600, 9600},   {19200, 19200}, {38400, 38400},
    {57600, 57600}, {76800, 115200}, {96000, 115200}, {115200, 115200},
};

TEST_F(SerialPortOverPty, OpensRawAtEverySpeedAsTheUartRunsIt)
{
    for (const SpeedCase &c : line_speed_cases) {
        SCOPED_TRACE(c.requested);
        // The port closes at the end of each pass. Were it still open at the next one, the open
        // would be refused as busy.
        auto port = open_at(c.requested);
        ASSERT_EQ(port->status(), 0);
        EXPECT_EQ(port->line_speed(), c.effective);

        const struct termios2 t = slave_settings();
        // BOTHER says that the speed stands as a number in c_ospeed and c_ispeed; a rate such as
        // 4114 has no B constant.
        EXPECT_EQ(t.c_cflag & CBAUD, static_cast<tcflag_t>(BOTHER));
        EXPECT_EQ(t.c_ospeed, static_cast<speed_t>(c.effective));
        EXPECT_EQ(t.c_ispeed, static_cast<speed_t>(c.effective));
        // The mask also names the bits that must be off: parity, the second stop bit, RTS/CTS and
        // HUPCL would each break the equality.
        EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS | CLOCAL | CREAD | HUPCL),
                  static_cast<tcflag_t>(CS8 | CLOCAL | CREAD));
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP), 0u);
        EXPECT_EQ(t.c_oflag & OPOST, 0u);
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    }
}

TEST_F(SerialPortOverPty, SetLineChangesTheSpeedAndRefusesFormatsTheUartHasNot)
{
    auto port = open_at(4114);
    ASSERT_EQ(port->status(), 0);
    EXPECT_EQ(port->set_line(3600, 'N', 8, 1), 0);
    EXPECT_EQ(slave_settings().c_ospeed, 3600u);
    EXPECT_EQ(port->line_speed(), 3600);

    // Each call spoils one argument only: the parity, the data bits, then the speed.
    EXPECT_EQ(port->set_line(9600, 'X', 8, 1), SERIAL_BAD_SETTING);
    EXPECT_EQ(port->set_line(9600, 'N', 9, 1), SERIAL_BAD_SETTING);
    EXPECT_EQ(port->set_line(0, 'N', 8, 1), SERIAL_BAD_SETTING);
    EXPECT_EQ(slave_settings().c_ospeed, 3600u);  // a refused setting changes nothing
}

TEST_F(SerialPortOverPty, BytesArriveUnchangedThroughReadCharAndReadBlock)
{
    auto port = open_at(19200);
    ASSERT_EQ(port->status(), 0);
    EXPECT_EQ(port->read_char(), SERIAL_NOTHING_RECEIVED);

    // Bytes that a cooked line would turn into flow control, signals or line ends.
    const std::string bytes("\x00\xFF\x11\x13\x03\r\n\x7F\x1A", 9);
    // The string was built with its length of 9, because its first byte is zero and would
    // otherwise end it at once.
    ASSERT_TRUE(pty.send(bytes));
    ASSERT_EQ(await_count(*port, 9), 9);

    // A received 0x00 or 0xFF must come back as that value, distinct from the answer for an empty
    // ring.
    EXPECT_EQ(port->read_char(), 0x00);
    EXPECT_EQ(port->read_char(), 0xFF);
    unsigned char rest[16] = {};
    // Asking for 16 does not wait for 16: the 7 characters left of the 9 are handed over, and
    // count() then reports those 7.
    EXPECT_EQ(port->read_block(rest, 16), 7);
    EXPECT_EQ(port->count(), 7);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(rest), 7), bytes.substr(2));
    EXPECT_EQ(port->read_char(), SERIAL_NOTHING_RECEIVED);
    EXPECT_EQ(port->received_count(), 0);
}

TEST_F(SerialPortOverPty, WrittenBytesReachTheLine)
{
    auto port = open_at(19200);
    ASSERT_EQ(port->status(), 0);
    EXPECT_EQ(port->write_char(0xFF), 0);
    std::string frame(1025, '\0');
    // The cast keeps the low 8 bits: index 37 gives 259, stored as 3. As 7 is odd, the pattern
    // repeats only after 256 bytes, so a lost or shifted byte shows.
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<char>(i * 7);
    EXPECT_EQ(port->write_block(reinterpret_cast<const unsigned char *>(frame.data()), 1025), 0);
    // Only the block is counted, not the single character written before it, though the master
    // receives all 1026.
    EXPECT_EQ(port->count(), 1025);
    EXPECT_EQ(pty.receive(1026, 1000), "\xFF" + frame);
    EXPECT_EQ(port->is_tx_empty(), 1);
    EXPECT_EQ(port->status(), 0);
}

// The ring holds 1024 characters; what the peer sent beyond waits in the driver
// and comes in order once the ring has room, so a long reply is not cut short.
TEST_F(SerialPortOverPty, FullRingTakesNoMoreAndLosesNothing)
{
    auto port = open_at(115200);
    ASSERT_EQ(port->status(), 0);
    std::string sent(1500, '\0');
    // 251 does not divide 1024, so a ring slot gets a different value on its second use: index 0
    // holds 0, index 1024 holds 20.
    for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>(i % 251);
    ASSERT_TRUE(pty.send(sent));

    ASSERT_EQ(await_count(*port, SERIAL_RING_SIZE), SERIAL_RING_SIZE);
    // One more wait gives the port a chance to take too much while 476 characters are still
    // outside the ring.
    port->wait_for_data(20);
    EXPECT_EQ(port->received_count(), SERIAL_RING_SIZE);

    std::string got(1500, '\0');
    unsigned char *out = reinterpret_cast<unsigned char *>(&got[0]);
    // Taking 1000 leaves 24 in the ring; the 476 that waited join them, which makes the 500
    // expected next.
    EXPECT_EQ(port->read_block(out, 1000), 1000);
    const long rest = await_count(*port, 500);
    EXPECT_EQ(rest, 500);
    EXPECT_EQ(port->read_block(out + 1000, 500), 500);
    EXPECT_EQ(got, sent);
}

TEST_F(SerialPortOverPty, ClearRxBufferEmptiesRingAndDriver)
{
    auto port = open_at(115200);
    ASSERT_EQ(port->status(), 0);
    ASSERT_TRUE(pty.send(std::string(1100, 'x')));  // fills the ring, 76 left in the driver
    ASSERT_EQ(await_count(*port, SERIAL_RING_SIZE), SERIAL_RING_SIZE);
    port->clear_rx_buffer();
    // Had only the ring been emptied, the 76 characters from the driver would turn up during this
    // wait.
    port->wait_for_data(30);
    EXPECT_EQ(port->received_count(), 0);
    EXPECT_EQ(port->read_char(), SERIAL_NOTHING_RECEIVED);
}

TEST_F(SerialPortOverPty, WaitForDataEndsWhenAByteArrivesAndOtherwiseTakesItsTime)
{
    auto port = open_at(19200);
    ASSERT_EQ(port->status(), 0);

    auto start = Clock::now();
    port->wait_for_data(100);
    const long idle = elapsed_ms(start);
    // The lower bound leaves 10 ms of slack for timer rounding and for the cut to whole
    // milliseconds.
    EXPECT_GE(idle, 90);
    EXPECT_LT(idle, 1000);

    // No fatal assertion may stand between here and the join: returning early would destroy a
    // joinable thread, which ends the program.
    std::thread radio([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pty.send("P");
    });
    start = Clock::now();
    port->wait_for_data(1000);
    const long answered = elapsed_ms(start);
    radio.join();
    EXPECT_LT(answered, 200);
    EXPECT_EQ(port->read_char(), 'P');
}

// A pseudo-terminal whose other side closed polls readable at once; waiting
// must still sleep, or every timed read would spin the processor.
TEST_F(SerialPortOverPty, WaitAfterHangUpSleepsInsteadOfSpinning)
{
    auto port = open_at(19200);
    ASSERT_EQ(port->status(), 0);
    pty.close_master();
    const auto start = Clock::now();
    const long cpu_start = thread_cpu_ms();
    // Twenty waits of 5 ms make about 100 ms. Returning at once would fail the elapsed time, and
    // spinning through the wait would fail the processor time.
    for (int i = 0; i < 20; ++i) port->wait_for_data(5);
    EXPECT_GE(elapsed_ms(start), 90);
    EXPECT_LT(thread_cpu_ms() - cpu_start, 30);
    EXPECT_EQ(port->read_char(), SERIAL_NOTHING_RECEIVED);
}

// A port pointed at a terminal must not leave it raw: closing gives back the
// settings it found, all but HUPCL, which stays off so that the close does
// not drop DTR.
TEST_F(SerialPortOverPty, ClosingGivesBackTheSettingsItFound)
{
    struct termios2 found = slave_settings();
    found.c_iflag = ICRNL | IXON | IXANY | BRKINT;
    found.c_oflag = OPOST | ONLCR;
    found.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | IEXTEN;
    // The speed fields for output and input are both cleared and set to BOTHER, so that the 2400
    // below counts each way. Seven bits, parity and HUPCL differ from what an open port sets.
    found.c_cflag = (found.c_cflag & ~(CBAUD | (CBAUD << IBSHIFT) | CSIZE | PARENB | CSTOPB)) | BOTHER |
                    (BOTHER << IBSHIFT) | CS7 | PARENB | CREAD | HUPCL;
    found.c_ispeed = found.c_ospeed = 2400;
    found.c_cc[VMIN] = 4;
    found.c_cc[VTIME] = 7;
    ASSERT_EQ(ioctl(pty.master(), TCSETS2, &found), 0);
    // Read back, since the driver may adjust what it was asked for; the comparison must be with
    // what it really holds.
    found = slave_settings();

    {
        auto port = open_at(4114);
        ASSERT_EQ(port->status(), 0);
        EXPECT_EQ(slave_settings().c_lflag & ICANON, 0u) << "raw while open";
        // Changes made while open must not become the settings given back: those are the ones from
        // before the open.
        EXPECT_EQ(port->set_line(19200, 'N', 8, 1), 0);
        EXPECT_EQ(port->set_rts_cts_handshake(0), 0);
    }
    const struct termios2 after = slave_settings();
    EXPECT_EQ(after.c_iflag, found.c_iflag);
    EXPECT_EQ(after.c_oflag, found.c_oflag);
    EXPECT_EQ(after.c_lflag, found.c_lflag);
    EXPECT_EQ(after.c_cflag, found.c_cflag & ~static_cast<tcflag_t>(HUPCL));
    EXPECT_EQ(after.c_ispeed, found.c_ispeed);
    EXPECT_EQ(after.c_ospeed, found.c_ospeed);
    for (int i = 0; i < NCCS; ++i) EXPECT_EQ(after.c_cc[i], found.c_cc[i]) << "c_cc[" << i << "]";
}

TEST_F(SerialPortOverPty, ModemLinesAndHandshakesOnAPtyAreNoError)
{
    auto port = open_at(19200);
    ASSERT_EQ(port->status(), 0);
    EXPECT_EQ(port->set_dtr_dsr_handshake(0), 0);
    EXPECT_EQ(port->set_rts_cts_handshake(0), 0);
    EXPECT_EQ(port->set_rts(0), 0);
    EXPECT_EQ(port->set_dtr(1), 0);
    EXPECT_EQ(port->status(), 0);
    // Of all these calls, only the RTS/CTS handshake leaves a flag in the terminal settings that
    // can be checked here.
    EXPECT_EQ(slave_settings().c_cflag & CRTSCTS, 0u);
}

TEST(SerialPortOpenFailure, APortThatDidNotOpenFailsEveryCallSafely)
{
    // Two ways to fail: the first path does not exist, while the second can be opened but is no
    // terminal.
    for (const char *device : {"/nonexistent/ttyS9", "/dev/null"}) {
        SCOPED_TRACE(device);
        auto port = open_serial_port(device, 19200, 'N', 8, 1);
        ASSERT_NE(port, nullptr);
        EXPECT_EQ(port->status(), SERIAL_OPEN_FAILED);
        EXPECT_LT(port->set_line(4114, 'N', 8, 1), 0);
        EXPECT_LT(port->set_dtr(1), 0);
        EXPECT_LT(port->write_char('x'), 0);
        const unsigned char byte = 0;
        EXPECT_LT(port->write_block(&byte, 1), 0);
        unsigned char buffer[4];
        EXPECT_LT(port->read_block(buffer, 4), 0);
        EXPECT_EQ(port->count(), 0);
        EXPECT_EQ(port->read_char(), SERIAL_NOTHING_RECEIVED);
        EXPECT_EQ(port->received_count(), 0);
        port->clear_rx_buffer();
        port->wait_for_data(1);
        // Reporting empty lets a loop that waits for the transmitter to drain come to an end on a
        // failed port.
        EXPECT_EQ(port->is_tx_empty(), 1);
        EXPECT_LT(port->status(), 0);
    }
}

TEST(SerialDevicePath, EnvironmentNamesTheDeviceElseTheOnBoardPorts)
{
    {
        // The inner block ends these overrides before the second pair is made for the same
        // variables.
        const EnvironmentOverride com1("MPTUPG_COM1", nullptr), com2("MPTUPG_COM2", nullptr);
        EXPECT_EQ(serial_device_path(0), "/dev/ttyS0");
        EXPECT_EQ(serial_device_path(1), "/dev/ttyS1");
    }
    const EnvironmentOverride com1("MPTUPG_COM1", "/dev/ttyUSB0"), com2("MPTUPG_COM2", "/dev/pts/7");
    EXPECT_EQ(serial_device_path(0), "/dev/ttyUSB0");
    EXPECT_EQ(serial_device_path(1), "/dev/pts/7");
}

TEST(UartEffectiveSpeed, OutsideTheTableTheDivisorStillRules)
{
    // 115200 / 110 is 1047.27, cut to 1047, and 115200 / 1047 is again 110 when cut.
    EXPECT_EQ(uart_effective_speed(110), 110);        // divisor 1047
    EXPECT_EQ(uart_effective_speed(50000), 57600);    // divisor 2
    // 115200 / 230400 would be cut to 0, so the divisor is held at 1.
    EXPECT_EQ(uart_effective_speed(230400), 115200);  // no divisor below 1
    EXPECT_EQ(uart_effective_speed(0), 0);
}

}  // namespace
