// mptcmd's progress line: done of total, and the rate and time left once
// there is something to go by.
#include <gtest/gtest.h>

#include "driver/command_progress.h"

namespace {

TEST(CommandProgress, TheLineTellsDoneOfTotalTheRateAndTheTimeLeft)
{
    EXPECT_EQ("VOSK_BTS  0 of 32768 bytes", progress_line("VOSK_BTS", 0, 32768, "bytes", 0.0));
    EXPECT_EQ("VOSK_BTS  4096 of 32768 bytes  410 bytes/s  1:10 left",
              progress_line("VOSK_BTS", 4096, 32768, "bytes", 10.0));
    EXPECT_EQ("MIRL_J  512 of 512 frames  51 frames/s  0:00 left", progress_line("MIRL_J", 512, 512, "frames", 10.0));
}

}  // namespace
