// The simulated radio's profiles: a radio put together from them is one the
// upgrade takes for a real one of its model, with the software and codeplug
// asked for; and radiosim builds it from its command line.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codeplug/memory_copies.h"
#include "sim/radio_profile.h"
#include "sim/sim_memory.h"
#include "sim/sim_radio.h"
#include "tests/support/program_runner.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_session.h"
#include "upgrade/identification.h"

namespace {

// Copies n bytes as they are, without stopping at a zero, so trailing spaces take part in the
// comparison. The address is a plain index into flash, and address + n must not pass its end.
std::string flash_text(const SimRadio &radio, uint32_t address, size_t n)
{
    return std::string(radio.flash.begin() + address, radio.flash.begin() + address + n);
}

TEST(RadioProfile, FlashHoldsThePartNumberAskedFor)
{
    // Rows 0 (the first earlier MIRL_J), 101 (its latest), 105 (VOSK_C's latest)
    // and 68 (VOSK_C's first earlier), with the addresses of the maker's list.
    const struct {
        int type;
        SimFlash flash;
        uint32_t address;
        const char *part_number;
    } cases[] = {
        {8, SimFlash::Earlier, 0xDE9D, "1905000A00-O  "},
        {8, SimFlash::Latest, 0xEBEC, "1916413K03-O  "},
        {42, SimFlash::Earlier, 0xF83B, "1912684Z04-O  "},
        {42, SimFlash::Latest, 0xEED4, "1916865P15-O  "},
    };
    // Each row gets a fresh radio, so no part number can be left over from the row before.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.part_number);
        RadioProfile profile;
        profile.internal.model_type = c.type;
        profile.flash = c.flash;
        SimRadio radio;
        ASSERT_EQ("", apply_radio_profile(profile, radio));
        EXPECT_EQ(c.part_number, flash_text(radio, c.address, 14));
        // The part number fills 14 bytes, its two trailing spaces included, and a zero must
        // follow. For the first row that is the byte at 0xDE9D + 14 = 0xDEAB.
        EXPECT_EQ(0, radio.flash[c.address + 14]);
    }

    RadioProfile none;
    none.flash = SimFlash::None;
    SimRadio erased;
    ASSERT_EQ("", apply_radio_profile(none, erased));
    // ASSERT stops at the first byte that is not erased; EXPECT would report each one of a wrongly
    // filled flash.
    for (uint8_t b : erased.flash) ASSERT_EQ(0xFF, b);
}

// Runs the upgrade's own identification on the built EEPROM, so builder and upgrade have to agree
// on what a sound radio looks like.
TEST(RadioProfile, ItsInternalEepromPassesTheUpgradesChecksAsItsModel)
{
    for (int type : {0, 8, 14, 42, 57}) {
        SCOPED_TRACE(type);
        RadioProfile profile;
        profile.internal.model_type = type;
        profile.internal.m_8 = SimM8::Zeroed;
        SimRadio radio;
        ASSERT_EQ("", apply_radio_profile(profile, radio));
        // The session's checks are not handed the radio, so its EEPROM is copied to the shared
        // internal_ee before they run.
        std::memcpy(internal_ee, radio.internal_ee.data(), INTERNAL_EE_SIZE);
        EXPECT_EQ(0, check_internal_ee_ok(test_session));
        EXPECT_EQ(0, radio_data.int_ee_fault);
        EXPECT_EQ(0, get_model_type(test_session));
        // Read only after get_model_type has run, which has to find the type in the EEPROM: the
        // profile's number is not passed to it.
        EXPECT_EQ(type, radio_data.model_type);
    }
}

TEST(RadioProfile, CodeplugCarriesTheRadiosIdentityAndTheRestIsErased)
{
    RadioProfile profile;
    profile.internal.model_type = 8;
    profile.internal.serial_number = "4711000042";
    profile.codeplug.version = 0x33;
    profile.codeplug.entries = 2;
    SimRadio radio;
    ASSERT_EQ("", apply_radio_profile(profile, radio));
    // external_ee starts at address 0x200, so address 0x233 is index 0x33.
    EXPECT_EQ(0x33, radio.external_ee[0x233 - 0x200]);
    // Indexes 4 to 25 hold 22 characters: the ten of the serial number, then the twelve of the
    // model number.
    EXPECT_EQ("4711000042QX4MJ08D6A00", std::string(radio.external_ee.begin() + 4, radio.external_ee.begin() + 26));
    // The upgrade record and everything past the codeplug read as erased.
    for (uint32_t a = 0x2200; a <= 0x81FF; ++a) ASSERT_EQ(0xFF, radio.external_ee[a - 0x200]) << a;
}

TEST(RadioProfile, RadiosimBuildsItFromItsOptionsAndRefusesBadOnes)
{
    ScratchDir dir;
    const std::string radiosim = std::string(MPT_BINARY_DIR) + "/radiosim";
    {
        // The braces end the process before its memory file is loaded: the memories are saved when
        // it is stopped.
        RadiosimProcess sim(radiosim, {"--model-type", "42", "--codeplug", "30", "--flash", "latest", "--memory",
                                       dir.file("radio.mem")}, "");
        ASSERT_FALSE(sim.slave_path().empty());
        EXPECT_EQ(0, sim.stop());
    }
    SimRadio saved;
    ASSERT_TRUE(saved.load_memory_file(dir.file("radio.mem")));
    // The twelve bytes from 0x0E are the model number, in the place where the builder puts it.
    EXPECT_EQ("QX4PC42B4A00", std::string(saved.internal_ee.begin() + 0x0E, saved.internal_ee.begin() + 0x1A));
    // The digits of --codeplug are read as hexadecimal: "30" is stored as 0x30, not as 30.
    EXPECT_EQ(0x30, saved.external_ee[0x233 - 0x200]);
    EXPECT_EQ("1916865P15-O  ", flash_text(saved, 0xEED4, 14));

    {
        // Without further options, --demo must give the radio of type 8 with codeplug 0x33 and the
        // Earlier flash, as the values below show.
        RadiosimProcess demo(radiosim, {"--demo", "--memory", dir.file("demo.mem")}, "");
        ASSERT_FALSE(demo.slave_path().empty());
        EXPECT_EQ(0, demo.stop());
    }
    SimRadio old_radio;
    ASSERT_TRUE(old_radio.load_memory_file(dir.file("demo.mem")));
    EXPECT_EQ("QX4MJ08D6A00", std::string(old_radio.internal_ee.begin() + 0x0E, old_radio.internal_ee.begin() + 0x1A));
    EXPECT_EQ(0x33, old_radio.external_ee[0x233 - 0x200]);
    EXPECT_EQ("1905000A00-O  ", flash_text(old_radio, 0xDE9D, 14));

    // Each run has one bad value. radiosim must end with status 2 by itself, which stop() then
    // hands back.
    for (const std::vector<std::string> &args : {std::vector<std::string>{"--model-type", "58"},
                                                 {"--codeplug", "37"}, {"--serial", "123"}, {"--m8", "maybe"}}) {
        RadiosimProcess sim(radiosim, args, "");
        EXPECT_EQ(2, sim.stop()) << args[0] << " " << args[1];
    }
}

}  // namespace
