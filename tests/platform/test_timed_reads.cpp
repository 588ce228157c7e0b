// Timed reads over a port double whose waits cost nothing, and the hexadecimal
// pair conversion.
#include <gtest/gtest.h>

#include "platform/timed_reads.h"
#include "core/hex_text.h"
#include "tests/support/fake_serial_port.h"

namespace {

// Bytes that arrive only after a number of polls have waited.
class LatePort : public FakeSerialPort {
public:
    struct Arrival { long after_waits; std::vector<uint8_t> bytes; };
    std::vector<Arrival> arrivals;
    void wait_for_data(int ms) override
    {
        FakeSerialPort::wait_for_data(ms);
        for (Arrival &a : arrivals)
            if (!a.bytes.empty() && waits >= a.after_waits) { arrive(a.bytes); a.bytes.clear(); }
    }
};

TEST(ReadCharTimed, TakesACharacterAlreadyWaitingWithoutTimeOut)
{
    FakeSerialPort port;
    port.arrive({0x5A});
    EXPECT_EQ(ReadCharTimed(port, 0), 0x5A);
}

TEST(ReadCharTimed, TimesOutAfterItsPolls)
{
    for (int32_t t : {0, 1, 100, 5000}) {
        FakeSerialPort port;
        EXPECT_EQ(ReadCharTimed(port, t), TIMED_OUT) << t;
        // Every poll but each 2000th (which turns the busy indicator) waits once.
        const long busy_ticks = (t + 1) / BUSY_TICK_POLLS;
        EXPECT_GE(port.waits, t - busy_ticks) << t;
        EXPECT_LE(port.waits, t + 2) << t;
    }
}

TEST(ReadCharTimed, WithoutTimeOutWaitsUntilACharacterComes)
{
    LatePort port;
    port.arrivals.push_back({25000, {0xA2}});
    EXPECT_EQ(ReadCharTimed(port, NO_TIMEOUT), 0xA2);
    EXPECT_GE(port.waits, 25000);
}

TEST(ReadCharTimed, IdleHookFailureEndsTheWaitAndIsKeptInStatus)
{
    FakeSerialPort port;
    port.idle_result = -5;
    EXPECT_EQ(ReadCharTimed(port, NO_TIMEOUT), -5);
    EXPECT_EQ(port.status(), -5);
}

TEST(ReadCharTimed, CharacterArrivingInTimeIsTaken)
{
    LatePort port;
    port.arrivals.push_back({50, {'P'}});
    EXPECT_EQ(ReadCharTimed(port, 100), 'P');
    LatePort late;
    late.arrivals.push_back({150, {'P'}});
    EXPECT_EQ(ReadCharTimed(late, 100), TIMED_OUT);
}

TEST(ReadBufferTimed, CollectsPiecesUntilFull)
{
    LatePort port;
    port.arrivals.push_back({3, {1, 2}});
    port.arrivals.push_back({40, {3, 4, 5, 6}});
    unsigned char buffer[5] = {};
    EXPECT_EQ(ReadBufferTimed(port, buffer, 5, 100), 0);
    EXPECT_EQ(port.count(), 5);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 5), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(port.received_count(), 1) << "what was not asked for stays in the ring";
}

TEST(ReadBufferTimed, TimeOutLeavesTheCountReceived)
{
    LatePort port;
    port.arrivals.push_back({10, {7, 8}});
    port.arrivals.push_back({500, {9}});
    unsigned char buffer[3] = {};
    EXPECT_EQ(ReadBufferTimed(port, buffer, 3, 100), TIMED_OUT);
    EXPECT_EQ(port.count(), 2);
    EXPECT_EQ(buffer[0], 7);
    EXPECT_EQ(buffer[1], 8);
}

TEST(ReadBufferTimed, DeadlineCoversTheWholeBuffer)
{
    // One byte every 60 polls: each alone is in time, all three are not.
    LatePort port;
    port.arrivals = {{60, {1}}, {120, {2}}, {180, {3}}};
    unsigned char buffer[3] = {};
    EXPECT_EQ(ReadBufferTimed(port, buffer, 3, 150), TIMED_OUT);
    EXPECT_EQ(port.count(), 2);
}

TEST(ReadBufferTimed, IdleHookFailureEndsTheWait)
{
    FakeSerialPort port;
    port.idle_result = -6;
    unsigned char buffer[2];
    EXPECT_EQ(ReadBufferTimed(port, buffer, 2, NO_TIMEOUT), -6);
    EXPECT_EQ(port.count(), 0);
}

TEST(AsciiToBinary, ReadsHexadecimalPairsOfEitherCase)
{
    struct Case { char high, low; unsigned char byte; };
    const Case cases[] = {
        {'a', '5', 0xA5}, {'0', 'F', 0x0F}, {'F', 'f', 0xFF}, {'9', '0', 0x90},
        {'c', 'D', 0xCD}, {'0', '0', 0x00}, {'7', 'e', 0x7E},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ASCII_to_Binary(c.high, c.low), c.byte) << c.high << c.low;
}

}  // namespace
