// What the technician reads while mptupg works, on its terminal of 80 x 25:
// the port on the idle screen, the step in words with its percentage during
// FLASH programming, and after a cut the failure screen's way on and the
// next attempt's line that it continues the interrupted upgrade.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/e2e/resume_check.h"
#include "tests/e2e/upgrade_bench.h"

namespace {

constexpr int UPGRADE_TIMEOUT_MS = 60000;

std::string progress_row(const VtScreen &s) { return s.text_at(15, 21, 55); }

// "programming FLASH" with a percentage strictly between 0 and 100.
bool flash_under_way(const VtScreen &s)
{
    const std::string row = progress_row(s);
    if (row.compare(0, 17, "programming FLASH") != 0) return false;
    const int percent = std::atoi(row.substr(36, 3).c_str());
    return percent > 0 && percent < 100 && row.compare(39, 1, "%") == 0;
}

TEST(UpgradeScreens, IdleScreenNamesThePortAndFlashProgrammingShowsItsStepAndPercentage)
{
    // Replies a little late, so that FLASH takes a few seconds on the pseudo-terminal.
    SimFaults slow;
    slow.reply_delay_ms = 5;
    UpgradeBench bench(demo_radio_profile(), slow);
    ASSERT_TRUE(bench.ready);
    ASSERT_TRUE(bench.start_program());
    const VtScreen &s = bench.program().screen;
    const std::string port_line = s.text_at(6, 19, 70);
    EXPECT_EQ("Serial port COM1: " + bench.radio.slave_path(), port_line.substr(0, 18 + bench.radio.slave_path().size()));
    EXPECT_EQ("mptupg " MPT_RELEASE, port_line.substr(port_line.size() - 16));

    bench.strike_start_key();
    ASSERT_TRUE(bench.program().wait_until(flash_under_way, UPGRADE_TIMEOUT_MS)) << bench.screen();
    // The fixed texts stand beside it; the time left is there.
    EXPECT_EQ("UPGRADING RADIO", s.text_at(33, 14, 15));
    EXPECT_EQ("Please Wait about 3 minutes", s.text_at(28, 17, 27));
    EXPECT_NE(std::string::npos, progress_row(s).find(" left")) << progress_row(s);
    EXPECT_EQ(0xDB, s.cell(39, 23)) << "state 2 stored: FLASH erased";
    // Nothing on the first attempt says it continues another.
    EXPECT_EQ(std::string(80, ' '), s.row_text(15));

    ASSERT_TRUE(bench.program().wait_for_text("Upgrade successfully completed.", UPGRADE_TIMEOUT_MS)) << bench.screen();
}

TEST(UpgradeScreens, ACutInFlashProgrammingSaysHowToGoOnAndTheNextAttemptSaysItContinues)
{
    const long k = recorded_frame("demo", Step::FlashWrite, MIDDLE_FRAME);
    ASSERT_GE(k, 0);
    SimFaults faults;
    faults.power_cut_at_frame = k;
    UpgradeBench bench(demo_radio_profile(), faults);
    ASSERT_TRUE(bench.ready);
    ASSERT_TRUE(bench.start_program());
    const Attempt cut = bench.attempt();
    ASSERT_NE(0, cut.code) << cut.screen;
    EXPECT_NE(std::string::npos,
              cut.screen.find("The radio is part-way (step 3 of 6): switch it off and on, then press a key"))
        << cut.screen;
    EXPECT_NE(std::string::npos,
              cut.screen.find("here to go on (same PC, same directory). Keep orig_ext.img and codeplugs/."))
        << cut.screen;
    EXPECT_NE(std::string::npos, cut.screen.find("No answer on " + bench.radio.slave_path())) << cut.screen;

    bench.strike_start_key();
    ASSERT_TRUE(bench.program().wait_for_text("Continuing an interrupted upgrade at step 3 of 6", UPGRADE_TIMEOUT_MS))
        << bench.screen();
    EXPECT_EQ("Continuing an interrupted upgrade at step 3 of 6", bench.program().screen.text_at(17, 15, 48));
    ASSERT_TRUE(bench.program().wait_for_text("Upgrade successfully completed.", UPGRADE_TIMEOUT_MS)) << bench.screen();
}

TEST(UpgradeScreens, AtAnotherSpeedTheWaitIsThatSpeedsTime)
{
    const struct { const char *option; const char *wait; } cases[] = {
        {"-BD", "Please Wait about 30 seconds"},
        {"-B7", "Please Wait about 5 minutes"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.option);
        UpgradeBench bench(demo_radio_profile());
        ASSERT_TRUE(bench.ready);
        ASSERT_TRUE(bench.start_program({c.option}));
        bench.strike_start_key();
        ASSERT_TRUE(bench.program().wait_for_text(c.wait, UPGRADE_TIMEOUT_MS)) << bench.screen();
        EXPECT_EQ(c.wait, bench.program().screen.text_at(28, 17, static_cast<int>(std::string(c.wait).size())));
    }
}

}  // namespace
