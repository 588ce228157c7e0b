// The service log's lines: the fields of an attempt in their order, what
// stands in for what was never read, the file that only grows, and the
// software a resumed attempt's radio came from, taken from its earlier lines.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "servicelog/service_log.h"
#include "servicelog/service_log_reader.h"
#include "platform/files.h"
#include "screens/displays.h"
#include "tests/support/scratch_dir.h"

namespace {

std::vector<std::string> fields_of(const std::string &line)
{
    EXPECT_EQ('\n', line.back());
    std::vector<std::string> fields;
    std::stringstream in(line.substr(0, line.size() - 1));
    for (std::string f; std::getline(in, f, '\t');) fields.push_back(f);
    return fields;
}

// Field positions that support scripts read (they never move).
constexpr size_t SERIAL = 2, FLASH = 5, RESULT = 8, WORDS = 9, CODEPLUG = 10, WHY = 12;
// Fields added since, at the end.
constexpr size_t CAME_FROM = 16, DETAIL = 18, REACHED_STEP = 20;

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
    r.programmed_part_number = "1905101A01-O  ";
    r.utc_offset = "+01:00";
    return r;
}

ServiceLogContext bench_context()
{
    ServiceLogContext c;
    c.port = "/dev/ttyUSB0";
    c.release = "R06.00.47";
    c.stamp = packed_stamp_field(0x36ED15AE);
    c.came_from = "1905000A00-O  ";
    c.verified = "internal EEPROM, codeplug, upgrade record";
    c.link_speed = 19200;
    c.host = "bench-a";
    c.user = "alice";
    return c;
}

TEST(ServiceLog, ALineHoldsTheAttemptsFieldsInTheHeadersOrder)
{
    EXPECT_EQ((std::vector<std::string>{"start", "seconds", "serial", "model", "type", "flash", "from", "reached",
                                        "result", "words", "codeplug", "archive", "why", "port", "release", "stamp",
                                        "came_from", "programmed", "detail", "from_step", "reached_step", "verified",
                                        "link_speed", "utc_offset", "host", "user"}),
              fields_of(service_log_header()));
    EXPECT_EQ((std::vector<std::string>{"2026-03-04 10:22:01", "63.2", "0000000001", "QX4MJ08D6A00", "8",
                                        "1905000A00-O", "0", "6", "0", "Upgrade successfully completed.", "rebuilt",
                                        "codeplugs/0000000001-20260304-102201.img", "-", "/dev/ttyUSB0",
                                        "R06.00.47", "0x36ED15AE 1999-03-15 14:14:06 UTC", "1905000A00-O",
                                        "1905101A01-O", "-", "not begun", "finished",
                                        "internal EEPROM, codeplug, upgrade record", "19200", "+01:00", "bench-a",
                                        "alice"}),
              fields_of(service_log_line(finished_upgrade(), bench_context())));
}

TEST(ServiceLog, WhatWasNeverReadIsADashAndUnprintableIdentityBytesAreHex)
{
    AttemptRecord bootstrap_failed;
    bootstrap_failed.start_time = "2026-03-04 10:30:00";
    bootstrap_failed.result = 36;
    ServiceLogContext context = bench_context();
    context.came_from.clear();
    context.verified.clear();
    context.link_speed = 0;
    context.detail = "No answer: check the accessory cable and switch the radio off and on";
    EXPECT_EQ((std::vector<std::string>{"2026-03-04 10:30:00", "0.0", "-", "-", "-", "-", "-", "-", "36",
                                        "COMUNICATIONS ERROR DETECTED", "-", "-", "-", "/dev/ttyUSB0", "R06.00.47",
                                        "0x36ED15AE 1999-03-15 14:14:06 UTC", "-", "-", context.detail, "-", "-", "-",
                                        "-", "-", "bench-a", "alice"}),
              fields_of(service_log_line(bootstrap_failed, context)));

    AttemptRecord blank_radio = finished_upgrade();
    blank_radio.serial_number = std::string("\0\0\t\xFF", 4);
    blank_radio.model_number = "QX4MJ08D6A  ";  // padded: the blanks go
    const std::vector<std::string> fields = fields_of(service_log_line(blank_radio, bench_context()));
    ASSERT_EQ(26u, fields.size());
    EXPECT_EQ("hex:000009FF", fields[SERIAL]);
    EXPECT_EQ("QX4MJ08D6A", fields[SERIAL + 1]);
}

// An upgrade that had to put the default codeplug in reads as 207 with the
// block and the reason; a radio refused for its software names what it holds;
// a stop says where it stood.
TEST(ServiceLog, TheResultAndItsWordsSayWhatBecameOfTheRadio)
{
    AttemptRecord defaulted = finished_upgrade();
    defaulted.codeplug = CodeplugOutcome::replaced;
    defaulted.codeplug_why = "HDR at 0x0200: layout version 0x35 has no conversion";

    AttemptRecord other_software;
    other_software.serial_number = "0000000002";
    other_software.state_at_start = 0;
    other_software.state_reached = 0;
    other_software.result = 204;
    other_software.other_part_number = "1905101B01-O  ";

    AttemptRecord stopped = finished_upgrade();
    stopped.result = 214;
    stopped.state_reached = 2;
    stopped.step = "programming FLASH";

    const struct {
        const char *name;
        AttemptRecord record;
        const char *result, *words, *flash, *reached_step;
    } cases[] = {
        {"default codeplug", defaulted, "207",
         "Upgrade completed; the original personalisation could not be processed: the default codeplug went in",
         "1905000A00-O", "finished"},
        {"other software", other_software, "204", "INVALID RADIO APPLICATION DETECTED", "1905101B01-O",
         "not begun"},
        {"stopped", stopped, "214", "stopped by the operator while programming FLASH", "1905000A00-O",
         "FLASH erased"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = service_log_line(c.record, bench_context());
        const std::vector<std::string> fields = fields_of(text);
        ASSERT_EQ(26u, fields.size()) << text;
        EXPECT_EQ(c.result, fields[RESULT]);
        EXPECT_EQ(c.words, fields[WORDS]);
        EXPECT_EQ(c.flash, fields[FLASH]);
        EXPECT_EQ(c.reached_step, fields[REACHED_STEP]);
    }
    const std::vector<std::string> fields = fields_of(service_log_line(defaulted, bench_context()));
    EXPECT_EQ("default", fields[CODEPLUG]);
    EXPECT_EQ("HDR at 0x0200: layout version 0x35 has no conversion", fields[WHY]);
    EXPECT_EQ("HDR at 0x0200: layout version 0x35 has no conversion: re-personalise the radio", fields[DETAIL]);
}

std::string file_text(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ServiceLog, EachAttemptIsAppendedBelowOneHeader)
{
    ScratchDir dir;
    ASSERT_EQ(0, append_to_service_log(finished_upgrade(), RadioLink()));
    AttemptRecord refused = finished_upgrade();
    refused.result = 210;
    ASSERT_EQ(0, append_to_service_log(refused, RadioLink()));
    const std::string text = file_text(dir.file(SERVICE_LOG_FILE));
    ASSERT_EQ(0u, text.find(service_log_header()));
    const ServiceLogLines lines(text);
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("0", lines.field(0, "result"));
    EXPECT_EQ("210", lines.field(1, "result"));
}

// A resumed attempt finds FLASH erased or already new: what the radio came
// from is in its own earlier lines, also in a log an earlier release began
// (a shorter header, no came_from), and never in another radio's.
TEST(ServiceLog, AResumedAttemptTakesTheSoftwareItCameFromFromTheRadiosEarlierLines)
{
    const std::string old_header =
        "start\tseconds\tserial\tmodel\ttype\tflash\tfrom\treached\tresult\twords\tcodeplug\tarchive\twhy\n";
    const std::string old_line = "2026-03-03 09:00:00\t70.0\t0000000001\tQX4MJ08D6A00\t8\t1905000A00-O\t0\t2\t33\t"
                                 "COMUNICATIONS ERROR DETECTED\t-\t-\t-\n";
    const std::string other_radio = "2026-03-03 09:05:00\t70.0\t0000000002\tQX4MJ08D6A00\t8\t1905009A00-O\t0\t2\t33\t"
                                    "COMUNICATIONS ERROR DETECTED\t-\t-\t-\n";
    ScratchDir dir;
    {
        std::ofstream out(dir.file(SERVICE_LOG_FILE));
        out << old_header << old_line << other_radio;
    }
    AttemptRecord resumed = finished_upgrade();
    resumed.flash_part_number.clear();  // erased
    resumed.state_at_start = 2;
    ASSERT_EQ(0, append_to_service_log(resumed, RadioLink()));
    AttemptRecord again = resumed;  // its own line now tells, through came_from
    again.state_at_start = 3;
    ASSERT_EQ(0, append_to_service_log(again, RadioLink()));

    const ServiceLogLines lines(file_text(dir.file(SERVICE_LOG_FILE)));
    ASSERT_EQ(4u, lines.size());
    EXPECT_EQ("1905000A00-O", lines.field(2, "came_from"));
    EXPECT_EQ("1905000A00-O", lines.field(3, "came_from"));
    EXPECT_EQ("-", lines.field(2, "flash"));
    EXPECT_EQ("FLASH erased", lines.field(2, "from_step"));
    EXPECT_EQ("", lines.field(0, "came_from")) << "the old line has no such field";
}


// A depot's log of years: many megabytes of other radios' lines. Of those, a
// resumed attempt reads only what lies after the radio's newest telling line,
// however often its line is made ready; a line that tells more, appended
// later, is found; and a radio whose only line lies at the very top (read
// through block boundaries and lines cut by them) is still found.
TEST(ServiceLog, WhatAResumedRadioCameFromIsReadFromTheLogsEndOnly)
{
    ScratchDir dir;
    const auto line_of = [](const std::string &serial, const std::string &flash, const std::string &came_from) {
        return "2026-03-03 09:00:00\t70.0\t" + serial + "\tQX4MJ08D6A00\t8\t" + flash +
               "\t0\t2\t33\tCOMUNICATIONS ERROR DETECTED\t-\t-\t-\t/dev/ttyS0\tR06.00.47\t-\t" + came_from +
               "\t-\t-\tnot begun\tFLASH erased\n";
    };
    {
        std::ofstream out(dir.file(SERVICE_LOG_FILE));
        out << service_log_header() << line_of("0000000007", "1905003A00-O", "1905003A00-O");
        for (int i = 0; i < 40000; ++i) out << line_of(std::to_string(1000000000 + i), "1905009A00-O", "-");
        out << line_of("0000000001", "1905000A00-O", "1905000A00-O");
    }
    const int64_t before = file_bytes_read_for_tests();
    for (int again = 0; again < 50; ++again)
        EXPECT_EQ("1905000A00-O", software_the_radio_came_from(SERVICE_LOG_FILE, "0000000001", "QX4MJ08D6A00"));
    EXPECT_LT(file_bytes_read_for_tests() - before, 2 * 1024 * 1024) << "of a log of 8 MB, 50 times";

    {
        std::ofstream out(dir.file(SERVICE_LOG_FILE), std::ios::app);
        out << line_of("0000000001", "-", "1905001A00-O");
    }
    EXPECT_EQ("1905001A00-O", software_the_radio_came_from(SERVICE_LOG_FILE, "0000000001", "QX4MJ08D6A00"));
    EXPECT_EQ("1905003A00-O", software_the_radio_came_from(SERVICE_LOG_FILE, "0000000007", "QX4MJ08D6A00"));
    EXPECT_EQ("", software_the_radio_came_from(SERVICE_LOG_FILE, "0000000008", "QX4MJ08D6A00"));
}

// A line written whole whose sync to disk failed is in the log: the note says
// so, and does not call it unwritten.
TEST(ServiceLog, ALineWrittenButNotConfirmedOnDiskIsSaidSo)
{
    ScratchDir dir;
    set_sync_fault_for_tests(EIO);
    bool written = false;
    const int error = append_to_service_log(finished_upgrade(), RadioLink(), &written);
    set_sync_fault_for_tests(0);
    EXPECT_EQ(EIO, error);
    EXPECT_TRUE(written);
    EXPECT_EQ(1u, ServiceLogLines(file_text(dir.file(SERVICE_LOG_FILE))).size());
    EXPECT_EQ("The log mptupg.log: written, not confirmed on disk: input/output error",
              service_log_note(SERVICE_LOG_FILE, error, written));

    // One that could not go in at all (a directory of the log's name) is not written.
    ASSERT_EQ(0, std::remove(dir.file(SERVICE_LOG_FILE).c_str()));
    ASSERT_EQ(0, mkdir(dir.file(SERVICE_LOG_FILE).c_str(), 0755));
    EXPECT_NE(0, append_to_service_log(finished_upgrade(), RadioLink(), &written));
    EXPECT_FALSE(written);
}

}  // namespace
