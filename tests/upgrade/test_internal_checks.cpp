// The checks on the internal EEPROM copy alone: the walk over the block tree
// and the model number's row.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codeplug/internal_ee_layout.h"
#include "codeplug/memory_copies.h"
#include "core/result_codes.h"
#include "sim/internal_ee_builder.h"
#include "tests/support/test_session.h"
#include "upgrade/identification.h"
#include "upgrade/radio_tables.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Vectors are stored high byte first: 0x01FC goes in as 0x01, then 0xFC. The checksum of the block
// holding the vector is left stale until reseal() is run on it.
void put_vector(unsigned at, unsigned value)
{
    internal_ee[at] = static_cast<uint8_t>(value >> 8);
    internal_ee[at + 1] = static_cast<uint8_t>(value);
}

// A block is its length byte L, then L bytes, then a checksum at a + L + 1. The sum takes in the
// length byte itself, hence the <=. For 02 10 20 it is 0x32, and the checksum is 0x32 - 0x55 =
// 0xDD modulo 256.
void reseal(unsigned a)
{
    uint8_t sum = 0;
    for (unsigned k = 0; k <= internal_ee[a]; ++k) sum = static_cast<uint8_t>(sum + internal_ee[a + k]);
    internal_ee[a + internal_ee[a] + 1] = static_cast<uint8_t>(sum - 0x55);
}

class InternalChecks : public ::testing::Test {
protected:
    // radio_data outlives a test, so each one starts from a cleared record.
    void SetUp() override { radio_data = RADIO_DATA{}; }

    // Replaces the whole EEPROM copy and the layout, so changes made by an earlier put_vector() or
    // memcpy are gone. Edits to a built image must come after this call.
    void build(InternalEeProfile profile)
    {
        ASSERT_EQ(build_internal_ee(profile, image, &layout), "");
        std::memcpy(internal_ee, image.data(), INTERNAL_EE_SIZE);
    }
    int fault_after_check()
    {
        // 0xAA is neither verdict, so a 0 or 1 read back was written by the check. A bad block
        // still gives RESULT_OK; only int_ee_fault tells of it.
        radio_data.int_ee_fault = 0xAA;
        EXPECT_EQ(check_internal_ee_ok(test_session), RESULT_OK);
        return radio_data.int_ee_fault;
    }

    Bytes image;
    InternalEeLayout layout;
};

// The walk's order by block name, for n list entries.
std::vector<std::string> walk_order(int n, bool with_m_8)
{
    std::vector<std::string> names = {"M", "O", "O_2", "D"};
    // List entries are walked from the last to the first: three give H(2), H(1), H(0), and none
    // adds nothing.
    for (int i = n - 1; i >= 0; --i) names.push_back("H(" + std::to_string(i) + ")");
    for (const char *name : {"G", "G_2", "G_4", "G_6", "G_8", "M_4", "M_6"}) names.push_back(name);
    if (with_m_8) names.push_back("M_8");
    for (const char *name : {"E", "E_2", "F", "F_2"}) names.push_back(name);
    return names;
}

TEST_F(InternalChecks, TheWalkTakesTheBlocksInTheirOrderAndM8OnlyWhenItsVectorIsSet)
{
    struct Case { SimM8 m_8; int entries; };
    // A dirty M_8 is walked like a zeroed one and raises no fault; only an absent one drops out of
    // the expected order.
    for (const Case &c : {Case{SimM8::Absent, 3}, Case{SimM8::Zeroed, 5}, Case{SimM8::Dirty, 0}}) {
        InternalEeProfile profile;
        profile.m_8 = c.m_8;
        profile.list_entries = c.entries;
        build(profile);
        std::vector<uint16_t> expected;
        for (const std::string &name : walk_order(c.entries, c.m_8 != SimM8::Absent)) expected.push_back(layout.at(name));
        EXPECT_EQ(internal_ee_checked_blocks(test_session.copies), expected) << c.entries;
        EXPECT_EQ(fault_after_check(), 0);
    }
}

TEST_F(InternalChecks, ABadBlockAnywhereIsFoundAndTheWalkStillGoesToTheEnd)
{
    InternalEeProfile profile;
    profile.m_8 = SimM8::Zeroed;
    build(profile);
    const std::vector<uint16_t> whole = internal_ee_checked_blocks(test_session.copies);
    // build() rewrites layout inside the loop, so the loop runs over a copy.
    const InternalEeLayout sound = layout;
    for (const auto &block : sound.blocks) {
        if (block.first == "IRB") continue;
        SCOPED_TRACE(block.first);
        profile.spoiled_block = block.first;
        build(profile);
        // Spoiling a block moves none, so the addresses must equal those of the sound image even
        // after the bad block.
        EXPECT_EQ(internal_ee_checked_blocks(test_session.copies), whole);
        EXPECT_EQ(fault_after_check(), 1);
    }
}

TEST_F(InternalChecks, TheIrbIsNotTestedNorTakenForAnAbsentM8)
{
    // With no M_8 its vector is 0, the IRB's address.
    InternalEeProfile profile;
    // Were the zero vector followed, the walk would reach this spoiled block and report a fault.
    profile.spoiled_block = "IRB";
    build(profile);
    EXPECT_EQ(fault_after_check(), 0);
}

TEST_F(InternalChecks, BlocksThatLeadOutsideTheEepromFail)
{
    struct Case {
        const char *what;
        const char *holder;  // the block whose vector is changed ("" the IRB)
        unsigned offset;
        unsigned target;
    };
    const Case cases[] = {
        {"M at an erased vector", "", M_VECTOR, 0xFFFF},
        {"M on the last byte", "", M_VECTOR, 0x01FF},
        {"D past the end", "O", 4, 0x0200},
        {"an H vector far past the end", "D", 3, 0x8000},
        {"F_2 with its checksum past the end", "F", 2, 0x01FC},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        build(InternalEeProfile{});
        // The IRB lies at address 0, so M_VECTOR serves as an offset from it unchanged.
        const unsigned holder = *c.holder ? layout.at(c.holder) : 0;
        put_vector(holder + c.offset, c.target);
        reseal(holder);  // only the target block is wrong
        // A block of length 4 whose checksum would lie at 0x201.
        const uint8_t near_end[] = {0x04, 0x61, 0x00, 0x00};
        // These bytes fill 0x1FC to 0x1FF, the end of the EEPROM. M on the last byte therefore
        // reads length 0, which puts its checksum at 0x200, just outside.
        std::memcpy(&internal_ee[0x1FC], near_end, sizeof near_end);
        EXPECT_EQ(fault_after_check(), 1);
    }
}

TEST_F(InternalChecks, AListCountRunningPastTheEndIsWalkedWithinTheCopy)
{
    build(InternalEeProfile{});
    // The count stands before the H vectors, which start at D + 3. At two bytes each, 255 of them
    // take 510 bytes and cannot fit behind D.
    internal_ee[layout.at("D") + 2] = 0xFF;
    const std::vector<uint16_t> blocks = internal_ee_checked_blocks(test_session.copies);
    // Entries beyond the end still count in the walk: 4 + 255 + 7 + 4 = 270 blocks.
    EXPECT_EQ(blocks.size(), walk_order(0xFF, false).size());
    EXPECT_EQ(fault_after_check(), 1);
}

TEST_F(InternalChecks, EveryModelNumberGivesItsRow)
{
    for (int row = 0; row < MODEL_ROWS; ++row) {
        InternalEeProfile profile;
        profile.model_type = row;
        build(profile);
        // -1 is no row, so a look-up that stores nothing cannot pass for row 0.
        radio_data.model_type = -1;
        EXPECT_EQ(get_model_type(test_session), RESULT_OK) << row;
        EXPECT_EQ(radio_data.model_type, row);
    }
}

TEST_F(InternalChecks, NearMissesAreUnknownModels)
{
    const std::string first = model_data[0].model_number;
    std::string last_changed = first, first_changed = first, lower = first;
    last_changed.back() = static_cast<char>(last_changed.back() + 1);
    first_changed.front() = 'R';
    for (char &c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string cases[] = {
        last_changed, first_changed, lower,
        " " + first.substr(0, 11),                 // shifted one place
        std::string(12, '\xFF'), std::string(12, '\0'),
    };
    for (const std::string &number : cases) {
        build(InternalEeProfile{});
        std::memcpy(&internal_ee[MODEL_NUMBER_ADDRESS], number.data(), MODEL_NUMBER_LENGTH);
        // A marker that a failed look-up must not overwrite.
        radio_data.model_type = 7;
        EXPECT_EQ(get_model_type(test_session), RESULT_UNKNOWN_MODEL) << number;
        EXPECT_EQ(radio_data.model_type, 7) << "left as it was";
    }
}

}  // namespace
