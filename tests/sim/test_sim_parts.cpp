// The radio's pure parts: speed codes, faults by name, the memory file.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "sim/sim_bootstrap.h"
#include "sim/sim_faults.h"
#include "sim/sim_memory.h"
#include "sim/sim_radio.h"
#include "sim/sim_wake_delay.h"
#include "tests/support/scratch_dir.h"

namespace {

TEST(SimSpeedCode, EveryCodeOfTheSpeedOptionsGivesItsSpeed)
{
    const struct {
        uint8_t code;
        long speed;
    } table[] = {{0x17, 600},   {0x16, 1200},  {0x15, 2400},  {0x06, 3600},  {0x05, 7200},
                 {0x13, 9600},  {0x12, 19200}, {0x11, 38400}, {0x02, 57600}, {0x01, 115200}};
    // The cast to int makes a failure print the code as a number; streamed as it is, a uint8_t
    // would come out as a character.
    for (const auto &row : table) EXPECT_EQ(row.speed, sim_loader_speed_from_code(row.code)) << int(row.code);
    // Zero is the answer for a code without a speed, so a caller can tell it from the real speeds,
    // which are all above zero.
    for (uint8_t unknown : {0x20, 0x30, 0x08, 0x80}) EXPECT_EQ(0, sim_loader_speed_from_code(unknown)) << int(unknown);
}

// The paced radio's own delay, which it keeps off the wire: its usual wake,
// not a moment it was held up, and never more than half a character.
TEST(SimWakeDelay, TheUsualDelayOfTheLastWaitsAtMostHalfACharacter)
{
    constexpr int64_t US = 1000;
    // Ten bits at 4114 bits/s take about 2431 microseconds; times here are in nanoseconds.
    constexpr int64_t CHARACTER = 2431 * US;  // 4114 bits/s
    SimWakeDelay delay;
    EXPECT_EQ(0, delay.estimate(CHARACTER));

    int64_t due = 1000000 * US;
    // Each call moves the due time on by 5 ms and notes a wake late_us after it; a negative value
    // is a wake before it was due.
    const auto wait = [&](int64_t late_us) {
        due += 5000 * US;
        delay.note(due, due + late_us * US);
    };
    for (int64_t late : {40, 50, 45, 60000, 55}) wait(late);
    // Sorted, the waits are 40, 45, 50, 55 and 60000, so the middle one is 50; their mean would be
    // 12038.
    EXPECT_EQ(50 * US, delay.estimate(CHARACTER)) << "the median, not the one long hold-up";
    // Half of 87 microseconds is 43.5, below the median of 50, so here the limit decides.
    EXPECT_EQ(43500, delay.estimate(87 * US)) << "half a character at 115200 bits/s";

    // A wait that ended early counts as no delay, and old waits are forgotten.
    for (int i = 0; i < 15; ++i) wait(-10);
    // Were early waits skipped instead of counted as zero, the five before them would still give
    // 50.
    EXPECT_EQ(0, delay.estimate(CHARACTER));
    for (int i = 0; i < 15; ++i) wait(30);
    EXPECT_EQ(30 * US, delay.estimate(CHARACTER));
}

TEST(SimFaultNames, NamedFaultsAreSetAndNonsenseIsRefused)
{
    SimFaults faults;
    EXPECT_TRUE(sim_set_fault(faults, "power_cut_at_frame=12"));
    EXPECT_TRUE(sim_set_fault(faults, "refuse_write_at=0x81F5"));
    EXPECT_TRUE(sim_set_fault(faults, "no_p=1"));
    EXPECT_TRUE(sim_set_fault(faults, "reply_delay_ms=250"));
    // This address needs more than 16 bits, so the field must hold a wider value.
    EXPECT_TRUE(sim_set_fault(faults, "drop_write_at=0x20000"));
    EXPECT_TRUE(sim_set_fault(faults, "drop_write_memory=4"));
    EXPECT_EQ(12, faults.power_cut_at_frame);
    EXPECT_EQ(0x81F5, faults.refuse_write_at);
    EXPECT_TRUE(faults.no_p);
    EXPECT_EQ(250, faults.reply_delay_ms);
    EXPECT_EQ(0x20000, faults.drop_write_at);
    EXPECT_EQ(4, faults.drop_write_memory);
    // In turn: an unknown name that begins a real one, a switch value other than 1, an empty
    // value, a word for a number, and no equals sign.
    for (const char *bad : {"power_cut=3", "no_p=2", "late_p_ms=", "late_p_ms=ten", "wrong_echo_at"})
        EXPECT_FALSE(sim_set_fault(faults, bad)) << bad;
    EXPECT_EQ(12, faults.power_cut_at_frame);
}

TEST(SimMemoryFile, RoundTripAndAFileOfTheWrongSizeIsRefused)
{
    ScratchDir dir;
    SimRadio radio;
    EXPECT_EQ(0x00, radio.internal_ee.at(0));
    EXPECT_EQ(0xFF, radio.flash.at(0));
    radio.internal_ee[0x1FF] = 0x11;
    radio.external_ee[0] = 0x22;
    // Marks in the first and last bytes show up a section saved short or shifted.
    radio.external_ee[SIM_EXTERNAL_EE_SIZE - 1] = 0x33;
    radio.flash[SIM_FLASH_SIZE - 1] = 0x44;
    radio.ram[0x2000] = 0x55;
    ASSERT_TRUE(radio.save_memory_file("radio.mem"));

    SimRadio copy;
    ASSERT_TRUE(copy.load_memory_file("radio.mem"));
    EXPECT_EQ(radio.internal_ee, copy.internal_ee);
    EXPECT_EQ(radio.external_ee, copy.external_ee);
    EXPECT_TRUE(radio.flash == copy.flash);
    EXPECT_EQ(0x00, copy.ram[0x2000]) << "RAM is not kept";

    // The temporary stream closes at the end of this statement, so the extra byte is in the file
    // before the next load.
    std::ofstream("radio.mem", std::ios::app | std::ios::binary).put('\0');
    SimRadio refused;
    EXPECT_FALSE(refused.load_memory_file("radio.mem"));
    EXPECT_FALSE(refused.load_memory_file("missing.mem"));
    // The file holds 0x44 here, so a load that copied before checking the size would show it.
    EXPECT_EQ(0xFF, refused.flash[SIM_FLASH_SIZE - 1]) << "a refused file changes nothing";
}

}  // namespace
