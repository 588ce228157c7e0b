// The software checks against the simulated radio with its loader running:
// which FLASH addresses are read, what counts as a match, and a read that
// fails part-way through a group.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "command/proc_com.h"
#include "core/result_codes.h"
#include "tests/radio/loopback_fixture.h"
#include "upgrade/identification.h"
#include "upgrade/radio_data.h"
#include "upgrade/radio_tables.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int FLASH = 4;  // the radio's memory code

// The part number of a row as FLASH holds it: its 14 characters and a zero.
Bytes stored_part_number(int row, uint8_t after = 0x00)
{
    const char *part = sw_version_table[row].part_number;
    Bytes b(part, part + PART_NUMBER_LENGTH);
    b.push_back(after);
    return b;
}

class SoftwareChecks : public RadioLoopback {
protected:
    // The radio with its loader already running at 19200 bits/s, FLASH holding
    // the part numbers of the given rows.
    void start(const std::vector<int> &rows, long bad_reply_at_frame = -1)
    {
        for (int row : rows) {
            const Bytes b = stored_part_number(row);
            std::copy(b.begin(), b.end(), radio.flash.begin() + sw_version_table[row].flash_address);
        }
        radio.faults.bad_checksum_at_frame = bad_reply_at_frame;
        radio.start_with_loader_at = 19200;
        radio.start();
        ASSERT_EQ(process_command(link, "010308"), RESULT_OK);
        radio_data = RADIO_DATA{};
    }

    // The FLASH addresses the radio was asked to read, in order.
    std::vector<uint32_t> flash_reads() const
    {
        std::vector<uint32_t> addresses;
        for (const std::vector<uint8_t> &f : radio.service_frames()) {
            // F5 11 N A2 A1 A0 cs; A2 = memory code << 4 | address bits 16-19
            if (f.size() < 6 || f[1] != 0x11 || (f[3] >> 4) != FLASH) continue;
            addresses.push_back(static_cast<uint32_t>((f[3] & 0x0F) << 16 | f[4] << 8 | f[5]));
        }
        return addresses;
    }
    static std::vector<uint32_t> addresses_of_rows(int first, int last)
    {
        std::vector<uint32_t> a;
        for (int row = first; row <= last; ++row) a.push_back(sw_version_table[row].flash_address);
        return a;
    }
};

TEST_F(SoftwareChecks, EveryEarlierRowOfTheGroupIsReadAndTwoMatchesCountOnce)
{
    start({0, 9});  // two applications of the group at different addresses
    radio_data.model_type = 5;
    EXPECT_EQ(check_for_valid_application(link), RESULT_OK);
    EXPECT_EQ(radio_data.appln_found, 1);
    EXPECT_EQ(flash_reads(), addresses_of_rows(0, 13));
}

TEST_F(SoftwareChecks, AGroupTestsOnlyItsOwnRows)
{
    // Row 0 belongs to types 0 to 10, not to 26 to 33 (rows 2 to 13).
    start({0});
    radio_data.model_type = 26;
    EXPECT_EQ(check_for_valid_application(link), RESULT_OK);
    EXPECT_EQ(radio_data.appln_found, 0);
    EXPECT_EQ(flash_reads(), addresses_of_rows(2, 13));
    radio_data.model_type = 10;
    EXPECT_EQ(check_for_valid_application(link), RESULT_OK);
    EXPECT_EQ(radio_data.appln_found, 1);
}

TEST_F(SoftwareChecks, APartNumberFollowedByANonZeroByteDoesNotMatch)
{
    start({});
    const Bytes b = stored_part_number(50, '0');
    ASSERT_TRUE(radio.poke(FLASH, sw_version_table[50].flash_address, b));
    radio_data.model_type = 34;
    EXPECT_EQ(check_for_valid_application(link), RESULT_OK);
    EXPECT_EQ(radio_data.appln_found, 0);
    // The same part number properly ended is found.
    ASSERT_TRUE(radio.poke(FLASH, sw_version_table[50].flash_address, stored_part_number(50)));
    EXPECT_EQ(check_sw_version_num(link, 50), RESULT_OK);
    EXPECT_EQ(radio_data.appln_found, 1);
}

TEST_F(SoftwareChecks, AFailingReadInTheMiddleEndsTheCheckWithItsCode)
{
    // Row 14 matches at the first read; the fourth read's reply is damaged.
    start({14}, 3);
    radio_data.model_type = 12;
    EXPECT_EQ(check_for_valid_application(link), RESULT_REPLY_CHECKSUM);
    EXPECT_EQ(radio_data.appln_found, 1) << "the match before the failure stays";
    EXPECT_EQ(flash_reads(), addresses_of_rows(14, 17));
}

TEST_F(SoftwareChecks, AModelTypeAboveTheTableReadsNothing)
{
    start({});
    radio_data.model_type = 58;
    radio_data.appln_found = 1;
    EXPECT_EQ(check_for_valid_application(link), RESULT_INCONSISTENT_STATE);
    EXPECT_EQ(radio_data.appln_found, 0);
    EXPECT_EQ(check_for_latest_appln_sw(link), 0);
    EXPECT_EQ(check_sw_version_num(link, SW_VERSION_ROWS), RESULT_INCONSISTENT_STATE);
    EXPECT_TRUE(flash_reads().empty());
}

TEST_F(SoftwareChecks, TheLatestApplicationOfTheGroup)
{
    // Rows 101 to 103 share one address; row 104 is the latest of types 34 to
    // 41. The reply to the third read (frame 2) is damaged.
    start({104, 102}, 2);
    struct Case { const char *what; int type; int latest; };
    const Case cases[] = {
        {"type 36, row 104", 36, 1},
        {"type 12, row 102", 12, 1},
        {"type 12, a damaged reply", 12, 0},
        {"type 12 again", 12, 1},
        {"type 5: row 101's address holds row 102", 5, 0},
    };
    for (const Case &c : cases) {
        radio_data.model_type = static_cast<int16_t>(c.type);
        EXPECT_EQ(check_for_latest_appln_sw(link), c.latest) << c.what;
    }
    EXPECT_EQ(flash_reads(), (std::vector<uint32_t>{0xED90, 0xEBEC, 0xEBEC, 0xEBEC, 0xEBEC}));
}

}  // namespace
