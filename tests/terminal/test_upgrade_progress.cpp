// How long the upgrade takes at each link speed, and the percentage and time
// left shown while it runs. The times measured on the paced simulated radio
// with the demo's images, the EEPROM writes read back: 30 s at 115200 bits/s, 155 s at
// 19200, 302 s at 9600.
#include <gtest/gtest.h>

#include "terminal/upgrade_progress.h"

namespace {

TEST(UpgradeTime, TheWholeUpgradeTakesWhatWasMeasuredAtEachSpeed)
{
    const UpgradeWork work = upgrade_work_from_images();
    ASSERT_GT(work.application_bytes, 250000);
    const struct { long speed; double measured_s; } cases[] = {
        {115200, 30}, {19200, 155}, {9600, 302},
    };
    for (const auto &c : cases) {
        const double planned = upgrade_seconds_after(UpgradeStep::none, work, c.speed);
        EXPECT_NEAR(c.measured_s, planned, c.measured_s * 0.08) << c.speed << " bits/s";
    }
    // The UART runs 76800 as 115200; the slowest speed takes over an hour.
    EXPECT_DOUBLE_EQ(upgrade_seconds_after(UpgradeStep::none, work, 115200),
                     upgrade_seconds_after(UpgradeStep::none, work, 76800));
    EXPECT_GT(upgrade_seconds_after(UpgradeStep::none, work, 600), 3600.0);
}

TEST(UpgradeTime, ReadingFlashBackAddsItsReadsButNotForTheLoader)
{
    const UpgradeWork plain = upgrade_work_from_images(false);
    const UpgradeWork verified = upgrade_work_from_images(true);
    // Measured on the paced radio at 19200 bits/s with --verify: 301 s.
    EXPECT_NEAR(301, upgrade_seconds_after(UpgradeStep::none, verified, 19200), 301 * 0.08);
    const double flash = upgrade_step_seconds(UpgradeStep::programming_flash, plain, 19200);
    EXPECT_NEAR(2.0 * flash, upgrade_step_seconds(UpgradeStep::programming_flash, verified, 19200), 0.1 * flash);
    EXPECT_DOUBLE_EQ(upgrade_step_seconds(UpgradeStep::loader, plain, 19200),
                     upgrade_step_seconds(UpgradeStep::loader, verified, 19200));
    // The EEPROM is read back either way.
    EXPECT_DOUBLE_EQ(upgrade_step_seconds(UpgradeStep::programming_codeplug, plain, 19200),
                     upgrade_step_seconds(UpgradeStep::programming_codeplug, verified, 19200));
}

TEST(UpgradeTime, EachStepHasItsShareAndTheBootstrapIgnoresTheLinkSpeed)
{
    const UpgradeWork work = upgrade_work_from_images();
    double sum = 0;
    for (int s = 1; s <= UPGRADE_STEP_LAST; ++s) {
        const auto step = static_cast<UpgradeStep>(s);
        const double seconds = upgrade_step_seconds(step, work, 19200);
        EXPECT_GT(seconds, 0.0) << upgrade_step_words(step);
        sum += seconds;
    }
    EXPECT_DOUBLE_EQ(sum, upgrade_seconds_after(UpgradeStep::none, work, 19200));
    // 1007 bytes out and echoed at 4114 bits/s.
    EXPECT_NEAR(4.9, upgrade_step_seconds(UpgradeStep::bootstrap, work, 600), 0.1);
    EXPECT_DOUBLE_EQ(upgrade_step_seconds(UpgradeStep::bootstrap, work, 600),
                     upgrade_step_seconds(UpgradeStep::bootstrap, work, 115200));
    // FLASH is most of the work.
    EXPECT_GT(upgrade_step_seconds(UpgradeStep::programming_flash, work, 19200), 0.85 * sum);
}

TEST(UpgradeTime, PercentageAndTimeLeftWhileItRuns)
{
    const UpgradeWork work = upgrade_work_from_images();
    const long speed = 19200;
    const double flash = upgrade_step_seconds(UpgradeStep::programming_flash, work, speed);
    const double after_flash = upgrade_seconds_after(UpgradeStep::programming_flash, work, speed);

    // Blocks counted: a quarter done in a quarter of the planned time.
    ProgressEstimate e = estimate_progress(UpgradeStep::programming_flash, 0.25, true, flash / 4, work, speed);
    EXPECT_EQ(25, e.percent);
    EXPECT_NEAR(0.75 * flash + after_flash, e.seconds_left, 1.0);
    // The link runs at half the planned rate: the step's rest takes twice as long.
    e = estimate_progress(UpgradeStep::programming_flash, 0.25, true, flash / 2, work, speed);
    EXPECT_NEAR(1.5 * flash + after_flash, e.seconds_left, 1.0);
    // Too little counted to go by: the plan.
    e = estimate_progress(UpgradeStep::programming_flash, 0.01, true, 30.0, work, speed);
    EXPECT_NEAR(0.99 * flash + after_flash, e.seconds_left, 1.0);

    // By the clock: the step's planned time runs down, and no further.
    const double codeplug = upgrade_step_seconds(UpgradeStep::saving_codeplug, work, speed);
    const double after = upgrade_seconds_after(UpgradeStep::saving_codeplug, work, speed);
    e = estimate_progress(UpgradeStep::saving_codeplug, 0.5, false, codeplug / 2, work, speed);
    EXPECT_EQ(50, e.percent);
    EXPECT_NEAR(codeplug / 2 + after, e.seconds_left, 1.0);
    e = estimate_progress(UpgradeStep::saving_codeplug, 0.99, false, codeplug * 3, work, speed);
    EXPECT_EQ(99, e.percent);
    EXPECT_NEAR(after, e.seconds_left, 1.0);
    e = estimate_progress(UpgradeStep::finishing, 0.5, false, 0.0, work, speed);
    EXPECT_GE(e.seconds_left, 0);
}

}  // namespace
