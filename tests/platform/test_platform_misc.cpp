// The interrupt-controller stand-in and the terminal speaker.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>

#include "platform/interrupt_controller.h"
#include "platform/speaker.h"

namespace {

TEST(InterruptController, KeepsTheMaskAndOnlyTheRecentHistory)
{
    InterruptController pic;
    EXPECT_EQ(pic.read_mask(), PIC_MASK_AT_START);
    for (int i = 0; i < 1000; ++i) {
        pic.write_mask(static_cast<uint8_t>(i));
        pic.change_priority(i % 2 ? PIC_PRIORITY_COM1 : PIC_PRIORITY_COM2);
    }
    EXPECT_EQ(pic.read_mask(), static_cast<uint8_t>(999));
    ASSERT_EQ(pic.mask_writes().size(), PIC_HISTORY_LENGTH);
    EXPECT_EQ(pic.mask_writes().back(), static_cast<uint8_t>(999));
    // The values written are 0 to 999, so the oldest one kept is 1000 less the length. The cast
    // matches the one in the loop, where 999 is stored as 231.
    EXPECT_EQ(pic.mask_writes().front(), static_cast<uint8_t>(1000 - PIC_HISTORY_LENGTH));
    ASSERT_EQ(pic.priority_commands().size(), PIC_HISTORY_LENGTH);
    EXPECT_EQ(pic.priority_commands().back(), 0xC0 + PIC_PRIORITY_COM1);
}

TEST(TerminalSpeaker, RingsTheBellAndTakesTheToneTime)
{
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    TerminalSpeaker speaker(p[1]);
    const auto start = std::chrono::steady_clock::now();
    speaker.tone(1000, 30);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(30));
    char bell[2] = {};
    // Two bytes are asked for to show that only one was written; without O_NONBLOCK a missing bell
    // would hang the read.
    ASSERT_EQ(fcntl(p[0], F_SETFL, O_NONBLOCK), 0);
    EXPECT_EQ(read(p[0], bell, 2), 1);
    EXPECT_EQ(bell[0], '\a');
    close(p[0]);
    close(p[1]);
}

}  // namespace
