// mptupg --inspect on radios of every standing: it writes nothing to the
// radio (every frame it sent is looked at, and the memories compared), it
// says what the upgrade would do, and the upgrade run next on the same radio
// does that.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "sim/codeplug_builder.h"
#include "tests/e2e/resume_check.h"
#include "tests/e2e/upgrade_bench.h"
#include "tests/support/mptupg_screens.h"

namespace {

constexpr int INSPECTION_TIMEOUT_MS = 30000;
constexpr int KEY_REPEAT_MS = 300;
constexpr const char *TITLE = "RADIO INSPECTED - NOTHING WAS WRITTEN TO IT";
// Frames (radio/qdlp_frames.h): a write is FF 17 L L A2 A1 A0 ..., A2's high
// nibble the memory (0 EEPROM, 4 FLASH, 8 RAM); the FLASH erase F2 15.
constexpr uint8_t WRITE_0 = 0xFF, WRITE_1 = 0x17, ERASE_0 = 0xF2, ERASE_1 = 0x15;
constexpr uint8_t RAM_MEMORY = 8;

// A write to RAM is the loader extension, which every look at the radio needs.
std::string changing_frame(const std::vector<Bytes> &frames, size_t from)
{
    for (size_t i = from; i < frames.size(); ++i) {
        const Bytes &f = frames[i];
        if (f.size() >= 2 && f[0] == ERASE_0 && f[1] == ERASE_1) return "erase, frame " + std::to_string(i);
        if (f.size() >= 5 && f[0] == WRITE_0 && f[1] == WRITE_1 && (f[4] >> 4) != RAM_MEMORY)
            return "write, frame " + std::to_string(i);
    }
    return "";
}

// One inspection from a fresh start of mptupg --inspect: its screen, row by
// row; the program is left at its exit and the radio switched off and on.
std::string inspect(UpgradeBench &bench)
{
    const size_t frames_before = bench.radio.service_frames().size();
    const RadioMemories before = bench.memories();
    EXPECT_TRUE(bench.start_program({"--inspect"}));
    bench.strike_start_key();
    // The prompt is the last text drawn.
    EXPECT_TRUE(bench.program().wait_until(
        [](const VtScreen &s) {
            return s.text_at(2, 24, 31) == "Press any key to continue ....." && s.row_text(2).find(TITLE) != std::string::npos;
        },
        INSPECTION_TIMEOUT_MS))
        << bench.screen();
    const std::string shown = bench.screen();
    EXPECT_EQ("", changing_frame(bench.radio.service_frames(), frames_before));
    EXPECT_EQ("", memory_difference(before, bench.memories()));
    // A key: the idle screen again, ESC leaves.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(INSPECTION_TIMEOUT_MS);
    while (!idle_screen_shown(bench.program().screen) && std::chrono::steady_clock::now() < deadline) {
        bench.program().send(" ");
        bench.program().wait_until(idle_screen_shown, KEY_REPEAT_MS);
    }
    EXPECT_TRUE(idle_screen_shown(bench.program().screen)) << bench.screen();
    EXPECT_EQ(0, bench.exit_program());
    bench.radio.power_cycle();
    return shown;
}

std::string last_log_line(const UpgradeBench &bench)
{
    std::ifstream log(bench.file("mptupg.log"));
    std::string line, last;
    while (std::getline(log, line)) last = line;
    return last;
}

std::vector<std::string> fields_of(const std::string &line)
{
    std::vector<std::string> fields;
    std::stringstream in(line);
    std::string field;
    while (std::getline(in, field, '\t')) fields.push_back(field);
    return fields;
}

enum class Before { nothing, upgraded, cut };

struct Case {
    const char *name;
    RadioProfile profile;
    Before before;
    Step cut_at;           // Before::cut: the power is cut half-way into this step's first frame
    const char *verdict;   // the "Upgrade" line of the screen
    const char *shows;     // a further line the screen must hold ("" none)
    int upgrade_code;      // what the upgrade run next ends with
    bool default_goes_in;  // and whether it warns that the default codeplug went in
};

RadioProfile with_flash(SimFlash flash)
{
    RadioProfile p = demo_radio_profile();
    p.flash = flash;
    return p;
}

RadioProfile with_spoiled_internal(const char *block)
{
    RadioProfile p = demo_radio_profile();
    p.internal.spoiled_block = block;
    return p;
}

const Case cases[] = {
    {"convertible", demo_radio_profile(), Before::nothing, Step::IrbSpoil, "would start the upgrade",
     "converts in place", 0, false},
    {"rebuilt", resume_radio_profile("rebuilt"), Before::nothing, Step::IrbSpoil, "would start the upgrade",
     "converts: rebuilt from an earlier layout", 0, false},
    {"unconvertible", resume_radio_profile("unconvertible"), Before::nothing, Step::IrbSpoil,
     "would start the upgrade", "block HDR at 0x0200", 0, true},
    {"already_upgraded", demo_radio_profile(), Before::upgraded, Step::IrbSpoil,
     "would refuse it: 210 RADIO IS ALREADY UPGRADED", "layout 0x36 in the radio (the new layout)", 210, false},
    {"other_software", with_flash(SimFlash::Other), Before::nothing, Step::IrbSpoil,
     "would refuse it: 204 INVALID RADIO APPLICATION DETECTED", "installed none found", 204, false},
    {"internal_damaged", with_spoiled_internal("O"), Before::nothing, Step::IrbSpoil,
     "would refuse it: 205", "Internal   damaged: block O", 205, false},
    {"cut_in_state_1", demo_radio_profile(), Before::cut, Step::Erase,
     "would resume the interrupted upgrade at step 2 of 6", "interrupted upgrade, state 1 (IRB checksum spoiled)", 0,
     false},
    {"cut_in_state_2", demo_radio_profile(), Before::cut, Step::FlashWrite,
     "would resume the interrupted upgrade at step 3 of 6", "interrupted upgrade, state 2 (FLASH erased)", 0, false},
    {"cut_in_state_3", demo_radio_profile(), Before::cut, Step::InternalWrite,
     "would resume the interrupted upgrade at step 4 of 6", "Internal   sound, converts", 0, false},
    {"cut_in_state_4", demo_radio_profile(), Before::cut, Step::CodeplugWrite,
     "would resume the interrupted upgrade at step 5 of 6", "orig_ext.img: this radio's; the upgrade takes it", 0,
     false},
    {"cut_before_the_finish", demo_radio_profile(), Before::cut, Step::IrbRestore,
     "would finish the upgrade (step 6 of 6)", "IRB checksum spoiled (an upgrade began)", 0, false},
};

class Inspection : public ::testing::TestWithParam<Case> {};

TEST_P(Inspection, WritesNothingAndTheUpgradeThenDoesWhatItSaid)
{
    const Case &c = GetParam();
    SimFaults faults;
    if (c.before == Before::cut) {
        faults.power_cut_at_frame = recorded_frame("demo", c.cut_at, 0);
        ASSERT_GE(faults.power_cut_at_frame, 0);
    }
    UpgradeBench bench(c.profile, faults);
    ASSERT_TRUE(bench.ready);
    if (c.before != Before::nothing) {
        ASSERT_TRUE(bench.start_program());
        const Attempt first = bench.attempt();
        ASSERT_EQ(c.before == Before::upgraded ? 0 : 1, first.code == 0 ? 0 : 1) << first.screen;
        ASSERT_EQ(0, bench.exit_program());
    }

    const std::string shown = inspect(bench);
    if (std::getenv("SHOW_SCREENS")) std::fprintf(stderr, "%s\n", shown.c_str());
    EXPECT_NE(std::string::npos, shown.find(std::string("Upgrade    ") + c.verdict)) << shown;
    if (*c.shows != '\0') {
        EXPECT_NE(std::string::npos, shown.find(c.shows)) << shown;
    }
    const std::vector<std::string> line = fields_of(last_log_line(bench));
    ASSERT_GE(line.size(), 19u);
    EXPECT_EQ("inspected", line[9]);
    EXPECT_EQ(0u, line[18].find(c.verdict)) << line[18];

    ASSERT_TRUE(bench.start_program());
    const Attempt upgrade = bench.attempt();
    EXPECT_EQ(c.upgrade_code, upgrade.code) << upgrade.screen;
    EXPECT_EQ(c.default_goes_in, upgrade.warned_personalisation_lost) << upgrade.screen;
    if (c.upgrade_code == 0) expect_upgraded(bench, bench.memories());
}

INSTANTIATE_TEST_SUITE_P(Radios, Inspection, ::testing::ValuesIn(cases),
                         [](const auto &case_info) { return std::string(case_info.param.name); });

}  // namespace
