// Long reads at every speed of the -B table, the simulated radio taking each
// byte's wire time at the line rate both ways, as a real line does. A read
// reply of 255 bytes is 263 characters: 4.4 s at 600 bits/s, 0.73 s at 3600,
// far beyond the half second the protocol allows beyond a reply's start, so
// the wait must give the bytes their wire time. At the slowest speeds a read
// shorter than 512 bytes keeps the test short and still needs more than that
// half second.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command/line_speeds.h"
#include "command/proc_com.h"
#include "command/protocol.h"
#include "core/result_codes.h"
#include "driver/options.h"
#include "radio/memory_ops.h"
#include "tests/radio/loopback_fixture.h"
#include "tests/support/hex_bytes.h"

namespace {

constexpr int EEPROM = 0;
constexpr unsigned CODEPLUG = 0x0200;
constexpr unsigned FULL_READ = 512;

// The bytes read at a speed: 512, but fewer where 512 would take many seconds.
unsigned read_length(long speed)
{
    if (speed <= 600) return 100;   // 1.9 s
    if (speed <= 1200) return 255;  // 2.3 s
    return FULL_READ;               // 2.3 s at 2400, less above
}

class PacedReads : public RadioLoopback, public ::testing::WithParamInterface<LinkSpeed> {};

TEST_P(PacedReads, ALongReadArrivesWhole)
{
    const LinkSpeed &row = GetParam();
    ASSERT_TRUE(choose_link_speed(row.digit));
    radio.pace_at_line_rate = true;
    radio.start_with_loader_at = row.bits_per_second;
    Bytes stored(FULL_READ);
    for (size_t i = 0; i < stored.size(); ++i) stored[i] = static_cast<uint8_t>(i * 7 + 3);
    ASSERT_TRUE(radio.poke(EEPROM, CODEPLUG, stored));
    radio.start();

    ASSERT_EQ(link.open_service(), RESULT_OK);
    const unsigned length = read_length(row.bits_per_second);
    ASSERT_EQ(read_eeprom(link, CODEPLUG, length, got), RESULT_OK);
    EXPECT_EQ(Bytes(got, got + length), Bytes(stored.begin(), stored.begin() + length));
}

INSTANTIATE_TEST_SUITE_P(EverySpeed, PacedReads, ::testing::ValuesIn(link_speed_table),
                         [](const ::testing::TestParamInfo<LinkSpeed> &row) {
                             return std::string("B") + row.param.digit + "_" + std::to_string(row.param.bits_per_second);
                         });

}  // namespace
