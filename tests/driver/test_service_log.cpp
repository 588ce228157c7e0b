// The service log's lines: the fields of an attempt in their order, what
// stands in for what was never read, and the file that only grows.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/service_log.h"
#include "tests/support/scratch_dir.h"

namespace {

// Checks the log's text by cutting lines back into fields and comparing them with literal lists.
// One finished upgrade serves as the baseline record, which the tests use as it is or change in a
// few fields. The last test goes through the file itself and compares its whole text with the
// header and the formatted lines.
std::vector<std::string> fields_of(const std::string &line)
{
    // This helper returns a value, so it can't use ASSERT, and a missing newline is reported
    // without stopping it. The line must not be empty, since back() needs a character.
    EXPECT_EQ('\n', line.back());
    std::vector<std::string> fields;
    std::stringstream in(line.substr(0, line.size() - 1));
    // getline yields nothing after a final tab, so an empty last field would shorten the list
    // instead of showing as "".
    for (std::string f; std::getline(in, f, '\t');) fields.push_back(f);
    return fields;
}

AttemptRecord finished_upgrade()
{
    AttemptRecord r;
    r.start_time = "2026-03-04 10:22:01";
    r.seconds = 63.25;
    r.serial_number = "0000000001";
    r.model_number = "QX4MJ08D6A00";
    r.model_type = 8;
    r.flash_part_number = "1905000A00-O  ";
    r.state_at_start = 0;
    r.state_reached = 6;
    r.result = 0;
    r.codeplug = CodeplugOutcome::rebuilt;
    r.archive = "codeplugs/0000000001-20260304-102201.img";
    return r;
}

TEST(ServiceLog, ALineHoldsTheAttemptsFieldsInTheHeadersOrder)
{
    EXPECT_EQ((std::vector<std::string>{"start", "seconds", "serial", "model", "type", "flash", "from", "reached",
                                        "result", "words", "codeplug", "archive", "why"}),
              fields_of(service_log_header()));
    // 63.25 lies exactly between two tenths and is expected as 63.2, not 63.3. The flash part
    // number loses its two trailing blanks.
    EXPECT_EQ((std::vector<std::string>{"2026-03-04 10:22:01", "63.2", "0000000001", "QX4MJ08D6A00", "8",
                                        "1905000A00-O", "0", "6", "0", "Upgrade successfully completed.", "rebuilt",
                                        "codeplugs/0000000001-20260304-102201.img", "-"}),
              fields_of(service_log_line(finished_upgrade())));
}

TEST(ServiceLog, WhatWasNeverReadIsADashAndUnprintableBytesAreDots)
{
    // Only the start time and the result are set, so the dashes come from the record's own initial
    // values, while the seconds still print as 0.0.
    AttemptRecord bootstrap_failed;
    bootstrap_failed.start_time = "2026-03-04 10:30:00";
    bootstrap_failed.result = 36;
    EXPECT_EQ((std::vector<std::string>{"2026-03-04 10:30:00", "0.0", "-", "-", "-", "-", "-", "-", "36",
                                        "COMUNICATIONS ERROR DETECTED", "-", "-", "-"}),
              fields_of(service_log_line(bootstrap_failed)));

    AttemptRecord blank_radio = finished_upgrade();
    // The explicit length keeps the leading zero bytes, at which a plain literal would end. The
    // tab must become a dot too, or it would split the serial into two fields.
    blank_radio.serial_number = std::string("\0\0\t\xFF", 4);
    blank_radio.codeplug = CodeplugOutcome::replaced;
    blank_radio.codeplug_why = "HDR at 0x0200: layout version 0x35 has no conversion";
    const std::vector<std::string> fields = fields_of(service_log_line(blank_radio));
    // Stops here on a wrong count, because the checks below index up to field 12.
    ASSERT_EQ(13u, fields.size());
    EXPECT_EQ("....", fields[2]);
    EXPECT_EQ("default", fields[10]);
    EXPECT_EQ("HDR at 0x0200: layout version 0x35 has no conversion", fields[12]);
}

TEST(ServiceLog, EachAttemptIsAppendedBelowOneHeader)
{
    // Comes before the first append, which is given no path; the log is then read from this
    // directory.
    ScratchDir dir;
    ASSERT_EQ(0, append_to_service_log(finished_upgrade()));
    AttemptRecord refused = finished_upgrade();
    refused.result = 210;
    ASSERT_EQ(0, append_to_service_log(refused));
    std::ifstream in(dir.file(SERVICE_LOG_FILE));
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(service_log_header() + service_log_line(finished_upgrade()) + service_log_line(refused), text.str());
}

}  // namespace
