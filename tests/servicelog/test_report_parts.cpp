// The report's pieces that a script relies on: the times of the logs and of
// --since, the outcome of an attempt, and the quoting of JSON and CSV.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "servicelog/log_time.h"
#include "servicelog/report_formats.h"

namespace {

// 2026-03-04 09:00:00 UTC
constexpr int64_t NINE_UTC = 1772614800;

// Runs the test in a fixed zone without summer time, five hours west of UTC.
class InZone : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char *tz = std::getenv("TZ");
        saved_ = tz != nullptr ? tz : "";
        had_ = tz != nullptr;
        setenv("TZ", "EST5", 1);
        tzset();
    }
    void TearDown() override
    {
        if (had_)
            setenv("TZ", saved_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string saved_;
    bool had_ = false;
};

TEST_F(InZone, LogStartsWithAndWithoutTheirOffset)
{
    const struct {
        const char *start, *offset;
        bool ok;
        int64_t utc;
    } cases[] = {
        {"2026-03-04 10:00:00", "+01:00", true, NINE_UTC},
        {"2026-03-04 04:00:00", "-05:00", true, NINE_UTC},
        {"2026-03-04 14:30:00", "+05:30", true, NINE_UTC},
        {"2026-03-04 04:00:00", "-", true, NINE_UTC},  // an earlier release's line: this PC's time
        {"2026-03-04 04:00:00", "", true, NINE_UTC},
        {"2026-03-04 10:00:00", "+0100", false, 0},
        {"2026-03-04 10:00", "+01:00", false, 0},
        {"2026-13-04 10:00:00", "+01:00", false, 0},
        {"garbage\x1b[2J", "-", false, 0},
    };
    for (const auto &c : cases) {
        int64_t utc = 0;
        EXPECT_EQ(c.ok, log_time_utc(c.start, c.offset, utc)) << c.start << " " << c.offset;
        if (c.ok) {
            EXPECT_EQ(c.utc, utc) << c.start << " " << c.offset;
        }
    }
}

TEST_F(InZone, SinceDatesAsATechnicianTypesThem)
{
    const struct {
        const char *typed;
        bool ok;
        int64_t utc;
    } cases[] = {
        {"2026-03-04", true, NINE_UTC - 4 * 3600},  // midnight here
        {"2026-03-04 04:00", true, NINE_UTC},
        {"2026-03-04T04:00:00", true, NINE_UTC},
        {"2026-03-04T09:00Z", true, NINE_UTC},
        {"2026-03-04 10:00+01:00", true, NINE_UTC},
        {"yesterday", false, 0},
        {"2026-03-04 25:00", false, 0},
        {"2026-03-04 10:00 +01:00", false, 0},
    };
    for (const auto &c : cases) {
        int64_t utc = 0;
        EXPECT_EQ(c.ok, typed_time_utc(c.typed, utc)) << c.typed;
        if (c.ok) {
            EXPECT_EQ(c.utc, utc) << c.typed;
        }
    }
}

TEST(ReportQuoting, JsonAndCsvKeepDamagedBytesFromBreakingTheirLines)
{
    EXPECT_EQ("\"a\\\"b\\\\c\"", json_string("a\"b\\c"));
    EXPECT_EQ("\"\\u001b[2J\\u000a\\u007f\"", json_string("\x1b[2J\n\x7f"));
    EXPECT_EQ("\"\xC3\xA9\"", json_string("\xE9"));  // a byte of another code page, as U+00E9
    EXPECT_EQ("plain", csv_field("plain"));
    EXPECT_EQ("\"a, b\"", csv_field("a, b"));
    EXPECT_EQ("\"say \"\"no\"\"\"", csv_field("say \"no\""));
    EXPECT_EQ("\\x1B[2J\\x0D\\x0A", csv_field("\x1b[2J\r\n"));
}

}  // namespace
