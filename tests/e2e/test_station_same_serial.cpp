// Two radios with one serial number in one station's directory: the backup
// is named by the serial number alone, so while one of them is being
// upgraded on a port, the other is refused on any other port, nothing in it
// changed, until the first is done; then it is upgraded as its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/e2e/resume_check.h"
#include "tests/e2e/station_fixture.h"

namespace {

constexpr int UPGRADES_TIMEOUT_MS = 120000;
constexpr int ROW_TIMEOUT_MS = 20000;
const std::string SERIAL = "TWIN000001";

std::string screen_text(const StationBench &bench)
{
    std::string text;
    for (int row = 1; row <= VtScreen::ROWS; ++row) text += bench.station->screen.row_text(row) + "\n";
    return text;
}

RadioProfile twin(const std::string &kind)
{
    RadioProfile p = resume_radio_profile(kind);
    p.internal.serial_number = SERIAL;
    return p;
}

TEST(StationSameSerial, TheSecondRadioWaitsRefusedUntilTheFirstIsDoneThenEachEndsWithItsOwnCodeplug)
{
    StationBench bench;
    const RadioProfile first_profile = twin("unconvertible");
    const RadioProfile second_profile = twin("demo");
    const std::string first = bench.make_radio("first", first_profile);
    const std::string second = bench.make_radio("second", second_profile);
    const RadioMemories second_before = memories_of(second);
    // The first radio answers slowly, so that it is still being upgraded
    // when the second is connected.
    bench.add_port(first, true, {"--fault", "reply_delay_ms=25"});
    bench.add_port(second, false);
    bench.start_station();
    ASSERT_TRUE(bench.station->wait_for_text("programming FLASH", UPGRADES_TIMEOUT_MS)) << screen_text(bench);

    bench.control(1, "connect " + second);
    ASSERT_TRUE(bench.wait_rows({1}, "REFUSED 215: ANOTHER RADIO WITH THIS SERIAL NUMBER IS BEING UPGRADED",
                                UPGRADES_TIMEOUT_MS))
        << screen_text(bench);

    ASSERT_TRUE(bench.wait_rows({0}, "UPGRADED with the default codeplug (207)", UPGRADES_TIMEOUT_MS))
        << screen_text(bench);
    // Connected again, the second radio is upgraded now, from its own codeplug.
    bench.control(1, "disconnect");
    ASSERT_TRUE(bench.wait_rows({1}, "waiting for a radio", ROW_TIMEOUT_MS)) << screen_text(bench);
    bench.control(1, "connect");
    ASSERT_TRUE(bench.wait_rows({1}, "UPGRADED: disconnect it", UPGRADES_TIMEOUT_MS)) << screen_text(bench);
    EXPECT_EQ(0, bench.end_station());

    const RadioMemories after = bench.radio_after(1);
    const RadioMemories expected =
        expected_after_upgrade(second_profile, second_before, bench.packed, header_time(after));
    EXPECT_EQ("", memory_difference(expected, after));
    EXPECT_FALSE(std::filesystem::exists(bench.dir.file("orig_ext-" + SERIAL + ".img"))) << "a backup is left";
    EXPECT_FALSE(std::filesystem::exists(bench.dir.file("orig_ext-" + SERIAL + ".lck"))) << "the claim is left";
}

}  // namespace
