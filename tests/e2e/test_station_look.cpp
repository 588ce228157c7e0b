// mptupg --station --inspect: a batch sorted before anything changes. Each
// port's radio is inspected as it is connected, hands-free; its row says what
// the upgrade would do, the service log has an "inspected" line for it, and
// no radio's memories change.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/resume_check.h"
#include "tests/e2e/station_fixture.h"

namespace {

constexpr int ROWS_TIMEOUT_MS = 60000;

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

std::string screen_text(const StationBench &bench)
{
    std::string text;
    for (int row = 1; row <= VtScreen::ROWS; ++row) text += bench.station->screen.row_text(row) + "\n";
    return text;
}

TEST(StationInspection, EachRowTellsWhatTheUpgradeWouldDoAndNoRadioChanges)
{
    struct Radio {
        const char *kind;
        SimFlash flash;
        const char *row;  // the row's second line holds this
    };
    const Radio radios[] = {
        {"demo", SimFlash::Earlier, "INSPECTED: would start the upgrade; codeplug converts"},
        {"unconvertible", SimFlash::Earlier, "INSPECTED: would start the upgrade; codeplug lost: default goes in"},
        {"demo", SimFlash::Latest, "INSPECTED: would refuse it: 210 RADIO IS ALREADY UPGRADED"},
        {"demo", SimFlash::Other, "INSPECTED: would refuse it: 204 INVALID RADIO APPLICATION DETECTED"},
    };
    StationBench bench;
    std::vector<RadioMemories> before;
    for (size_t i = 0; i < std::size(radios); ++i) {
        RadioProfile profile = resume_radio_profile(radios[i].kind);
        profile.flash = radios[i].flash;
        profile.internal.serial_number = "INSPECT00" + std::to_string(i + 1);
        const std::string file = bench.make_radio("radio" + std::to_string(i), profile);
        before.push_back(memories_of(file));
        bench.add_port(file);
    }
    bench.start_station({"--inspect"});
    // Each row's words waited for whole, not read off a row half redrawn.
    const auto all_inspected = [&](const VtScreen &) {
        for (size_t i = 0; i < std::size(radios); ++i)
            if (!has(bench.row(i), radios[i].row) || !has(bench.row(i), "INSPECT00" + std::to_string(i + 1)))
                return false;
        return true;
    };
    EXPECT_TRUE(bench.station->wait_until(all_inspected, ROWS_TIMEOUT_MS)) << screen_text(bench);
    EXPECT_TRUE(bench.station->wait_for_text("This session: 0 upgraded, 0 refused, 0 part-way", ROWS_TIMEOUT_MS))
        << screen_text(bench);
    EXPECT_EQ(0, bench.end_station());

    std::ifstream log(bench.dir.file("mptupg.log"));
    std::stringstream text;
    text << log.rdbuf();
    for (size_t i = 0; i < std::size(radios); ++i) {
        EXPECT_EQ("", memory_difference(before[i], bench.radio_after(i))) << radios[i].kind;
        EXPECT_TRUE(has(text.str(), "\tINSPECT00" + std::to_string(i + 1) + "\t")) << text.str();
    }
    EXPECT_TRUE(has(text.str(), "\tinspected\t")) << text.str();
    EXPECT_FALSE(has(text.str(), "\tupgraded")) << text.str();
}

}  // namespace
