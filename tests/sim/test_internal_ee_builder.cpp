// The builder of internal EEPROMs that the conversion's tests stand on: a
// sound tree for every model, refused profiles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "codeplug/block_access.h"
#include "codeplug/memory_copies.h"
#include "sim/internal_ee_builder.h"
#include "tests/support/test_copies.h"
#include "upgrade/radio_tables.h"

namespace {

// Builds each combination of model type, M_8 state and list length, then walks the blocks the
// layout names, to prove their checksums and the free space behind them.
TEST(InternalEeBuilder, EveryModelGetsASoundTreeWithRoomForM8)
{
    for (int type = 0; type <= HIGHEST_MODEL_TYPE; ++type) {
        for (SimM8 m_8 : {SimM8::Absent, SimM8::Zeroed, SimM8::Dirty}) {
            // The two ends of the range: an empty list and the longest one the builder accepts.
            for (int entries : {0, internal_ee_max_list_entries()}) {
                SCOPED_TRACE(std::to_string(type) + "/" + std::to_string(static_cast<int>(m_8)) + "/" +
                             std::to_string(entries));
                InternalEeProfile profile;
                profile.model_type = type;
                profile.m_8 = m_8;
                profile.list_entries = entries;
                std::vector<uint8_t> image;
                InternalEeLayout layout;
                ASSERT_EQ(build_internal_ee(profile, image, &layout), "");
                ASSERT_EQ(image.size(), INTERNAL_EE_SIZE);
                // The block and vector readers below are given test_copies, not the image, so the
                // bytes must be in the shared internal_ee first.
                std::memcpy(internal_ee, image.data(), INTERNAL_EE_SIZE);
                EXPECT_EQ(std::memcmp(&image[0x00E], model_data[type].model_number, 12), 0);
                EXPECT_EQ(std::memcmp(&image[0x004], profile.serial_number.data(), 10), 0);
                // Collects the highest address just past a block; taking the maximum makes the
                // order in which the blocks are visited irrelevant.
                unsigned end = 0;
                for (const auto &[name, address] : layout.blocks) {
                    s_blk_state_t s{};
                    s.address = address;
                    get_int_small_block_state(test_copies, &s);
                    EXPECT_EQ(s.checksum_ok, 1) << name;
                    end = std::max(end, address + small_block_extent(s));
                }
                // Zeroed and Dirty both put M_8 in the layout; only Absent leaves it out.
                EXPECT_EQ(layout.blocks.count("M_8"), m_8 == SimM8::Absent ? 0u : 1u);
                EXPECT_EQ(get_int_vector(test_copies, 0x02E), end) << "first free address just past the last block";
                EXPECT_EQ(layout.first_free, end);
                // At least 15 bytes stay free behind the last block, even with the longest list
                // and M_8 present.
                EXPECT_LE(end + 15, INTERNAL_EE_SIZE);
            }
        }
    }
}

TEST(InternalEeBuilder, RefusesProfilesItCannotBuild)
{
    struct Case { const char *what; InternalEeProfile profile; };
    InternalEeProfile type_58, short_serial, too_many, no_such_block, absent_m_8;
    // Each profile departs from the defaults in one field, so a refusal can be traced to that
    // field.
    type_58.model_type = 58;
    // One character short of the ten that the test above compares at 0x004.
    short_serial.serial_number = "123456789";
    // One more than the longest list, which the test above builds successfully.
    too_many.list_entries = internal_ee_max_list_entries() + 1;
    no_such_block.spoiled_block = "Q";
    // Relies on a default profile having no M_8: there is then no such block to spoil.
    absent_m_8.spoiled_block = "M_8";
    for (const Case &c : {Case{"type 58", type_58}, Case{"9-character serial", short_serial},
                          Case{"too many entries", too_many}, Case{"unknown block", no_such_block},
                          Case{"spoiling an absent M_8", absent_m_8}}) {
        std::vector<uint8_t> image;
        // The builder returns an empty string for success, so any text counts as a refusal.
        EXPECT_NE(build_internal_ee(c.profile, image), "") << c.what;
    }
}

}  // namespace
