// Timed reads over port doubles whose waits cost no real time, each with a
// clock of its own: the deadlines measured as elapsed time plus the wire time
// of what is awaited.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/timed_reads.h"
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

// A radio's reply coming over a line at its rate: byte i is in (i + 1)
// character times (10 bits each) after the read begins. As on a real port, a
// poll ends as soon as the next byte is in, so the reply wakes the read once
// per byte, at the faster speeds well before the poll's millisecond is up.
// Only the first sent_only bytes ever come.
class PacedReplyPort : public FakeSerialPort {
public:
    PacedReplyPort(long bits_per_second, size_t length, size_t sent_only = SIZE_MAX)
        : length_(std::min(length, sent_only))
    {
        speed = bits_per_second;
    }
    void wait_for_data(int ms) override
    {
        ++waits;
        const int64_t until = clock_us + int64_t{ms} * 1000;
        const int64_t next = (static_cast<int64_t>(delivered_) + 1) * BITS_PER_CHARACTER * 1000000 / speed;
        if (delivered_ < length_ && next <= until) {
            clock_us = std::max(clock_us, next);
            arrive({static_cast<uint8_t>(delivered_++)});
        } else {
            clock_us = until;
        }
    }

private:
    size_t length_;
    size_t delivered_ = 0;
};

// Polls that take longer than asked (a PC descheduled for a while): each one
// moves the clock on by us_per_wait.
class SlowPollPort : public FakeSerialPort {
public:
    int64_t us_per_wait = 1000;
    void wait_for_data(int) override
    {
        ++waits;
        clock_us += us_per_wait;
    }
};

int ticks = 0;
void count_tick() { ++ticks; }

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
        EXPECT_GE(port.clock_ms(), t) << t;
        EXPECT_LE(port.clock_ms(), std::max(t, 1)) << "at most one poll more: " << t;
    }
}

TEST(TimedReads, ATimeOutIsElapsedTimeHoweverLongEachPollTakes)
{
    for (int64_t us : {250, 1000, 3000, 40000}) {
        SlowPollPort port;
        port.us_per_wait = us;
        EXPECT_EQ(ReadCharTimed(port, 500), TIMED_OUT);
        EXPECT_GE(port.clock_ms(), 500) << us;
        EXPECT_LT(port.clock_us, 500000 + us) << us;
        unsigned char buffer[4];
        const int64_t start = port.clock_us;
        EXPECT_EQ(ReadBufferTimed(port, buffer, 4, 100), TIMED_OUT);
        EXPECT_GE(port.clock_us - start, 100000 - 1000) << us;
        EXPECT_LT(port.clock_us - start, 101000 + us) << us;
    }
}

TEST(TimedReads, WireTimeIsTenBitsACharacterRoundedUpToTheMillisecond)
{
    struct Case { long speed; long characters; int32_t ms; };
    const Case cases[] = {
        {600, 263, 4384}, {3600, 263, 731}, {115200, 263, 23}, {115200, 1, 1}, {19200, 1, 1},
        {600, 1, 17}, {4114, 2, 5}, {9600, 0, 0}, {0, 263, 0}, {-1, 5, 0},
    };
    for (const Case &c : cases) EXPECT_EQ(c.ms, wire_time_ms(c.speed, c.characters)) << c.speed << " " << c.characters;
}

// The rest of a long read reply (263 bytes after its first four) at the rate
// of every -B speed: each byte wakes the read early, and still the whole reply
// is taken within the half second beyond its wire time.
TEST(ReadBufferTimed, ALongReplyAtTheLineRateArrivesWholeAtEverySpeed)
{
    for (long speed : {600L, 1200L, 2400L, 3600L, 4114L, 7200L, 9600L, 19200L, 38400L, 57600L, 115200L}) {
        PacedReplyPort port(speed, 263);
        unsigned char buffer[263] = {};
        ASSERT_EQ(ReadBufferTimed(port, buffer, 263, 500), 0) << speed;
        EXPECT_EQ(port.count(), 263) << speed;
        EXPECT_EQ(buffer[262], 262 % 256) << speed;
    }
}

TEST(ReadBufferTimed, AReplyCutShortEndsAtTheTimeOutBeyondItsWireTime)
{
    for (long speed : {600L, 3600L, 115200L}) {
        PacedReplyPort port(speed, 263, 100);
        unsigned char buffer[263] = {};
        EXPECT_EQ(ReadBufferTimed(port, buffer, 263, 500), TIMED_OUT) << speed;
        EXPECT_EQ(port.count(), 100) << speed;
        const int64_t deadline = 500 + wire_time_ms(speed, 263);
        EXPECT_GE(port.clock_ms(), deadline) << speed;
        EXPECT_LE(port.clock_ms(), deadline + 1) << speed;
    }
}

TEST(ReadCharTimed, OneCharactersWireTimeIsAddedToItsTimeOut)
{
    // The loader's 'P' at 600 bits/s: 17 ms on the line beyond the 500 given.
    struct Case { long after_waits; int expected; };
    for (const Case &c : {Case{510, 'P'}, Case{516, 'P'}, Case{519, TIMED_OUT}}) {
        LatePort port;
        port.speed = 600;
        port.arrivals.push_back({c.after_waits, {'P'}});
        EXPECT_EQ(ReadCharTimed(port, 500), c.expected) << c.after_waits;
    }
}

TEST(TimedReads, TheBusyTickComesEveryTwoSecondsOfTheWaitNotEverySoManyPolls)
{
    set_long_wait_tick(count_tick);
    for (int64_t us : {250, 1000, 3000}) {
        ticks = 0;
        SlowPollPort port;
        port.us_per_wait = us;
        EXPECT_EQ(ReadCharTimed(port, 9000), TIMED_OUT);
        EXPECT_EQ(ticks, 4) << "at 2, 4, 6 and 8 s: " << us;
    }
    ticks = 0;
    PacedReplyPort slow(600, 600);  // 10 s of bytes, one poll each
    unsigned char buffer[600];
    EXPECT_EQ(ReadBufferTimed(slow, buffer, 600, NO_TIMEOUT), 0);
    EXPECT_EQ(ticks, 5) << "at 2, 4, 6, 8 and 10 s, when the last byte comes";
    set_long_wait_tick(nullptr);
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

}  // namespace
