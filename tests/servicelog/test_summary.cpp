// mptupg --summary on a log of a day's bench: one line per radio with its last
// outcome, then the counts.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "servicelog/service_log.h"
#include "servicelog/service_log_reader.h"
#include "servicelog/summary.h"
#include "platform/files.h"
#include "tests/support/scratch_dir.h"

namespace {

// start, serial, model, reached, result, words: the fields the summary reads
// (the rest of a line as a line of this release has them).
std::string line(const char *start, const char *serial, const char *reached, const char *result, const char *words)
{
    return std::string(start) + "\t60.0\t" + serial + "\tQX4MJ08D6A00\t8\t-\t0\t" + reached + "\t" + result + "\t" +
           words + "\t-\t-\t-\t/dev/ttyS0\tR06.00.47\t-\t-\t-\t-\t-\t-\n";
}

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// A radio's line cut at its runs of two blanks or more, which only stand
// between columns.
std::vector<std::string> columns_of(const std::string &line)
{
    std::vector<std::string> columns;
    size_t begin = 0;
    while (begin < line.size()) {
        const size_t gap = line.find("  ", begin);
        columns.push_back(line.substr(begin, gap == std::string::npos ? std::string::npos : gap - begin));
        if (gap == std::string::npos) break;
        begin = line.find_first_not_of(' ', gap);
    }
    return columns;
}

TEST(Summary, OneLinePerRadioWithItsLastOutcomeThenTheCounts)
{
    const std::string log =
        service_log_header() +
        line("2026-03-04 09:00:00", "0000000001", "2", "33", "COMUNICATIONS ERROR DETECTED") +
        line("2026-03-04 09:10:00", "0000000001", "6", "0", "Upgrade successfully completed.") +
        line("2026-03-04 09:20:00", "0000000002", "6", "207", "Upgrade completed; the default codeplug went in") +
        // Cut at state 3, then an attempt that failed before the state was read.
        line("2026-03-04 09:30:00", "0000000003", "3", "29", "COMUNICATIONS ERROR DETECTED") +
        line("2026-03-04 09:40:00", "0000000003", "-", "33", "COMUNICATIONS ERROR DETECTED") +
        line("2026-03-04 09:50:00", "-", "-", "36", "COMUNICATIONS ERROR DETECTED") +
        line("2026-03-04 10:00:00", "hex:000000FF", "0", "203", "UNRECOGNIZED RADIO MODEL DETECTED") +
        line("2026-03-04 10:10:00", "0000000004", "0", "36", "COMUNICATIONS ERROR DETECTED") +
        line("2026-03-04 10:20:00", "0000000001", "0", "210", "RADIO IS ALREADY UPGRADED");
    const std::vector<std::vector<std::string>> radios = {
        {"0000000001", "QX4MJ08D6A00", "already upgraded (210)", "2026-03-04 10:20:00"},
        {"0000000002", "QX4MJ08D6A00", "upgraded with the default codeplug (207)", "2026-03-04 09:20:00"},
        {"0000000003", "QX4MJ08D6A00", "part-way at step 4 of 6 (new application in FLASH): 33 COMUNICATIONS ERROR DETECTED",
         "2026-03-04 09:40:00"},
        {"hex:000000FF", "QX4MJ08D6A00", "refused: 203 UNRECOGNIZED RADIO MODEL DETECTED", "2026-03-04 10:00:00"},
        {"0000000004", "QX4MJ08D6A00", "failed: 36 COMUNICATIONS ERROR DETECTED", "2026-03-04 10:10:00"},
    };
    const std::vector<std::string> lines = lines_of(service_log_summary(log));
    ASSERT_EQ(radios.size() + 2, lines.size());
    for (size_t i = 0; i < radios.size(); ++i) {
        EXPECT_EQ(radios[i], columns_of(lines[i]));
        // The columns line up: every time stands at the same place.
        EXPECT_EQ(lines[0].find("2026-"), lines[i].find("2026-")) << lines[i];
    }
    EXPECT_EQ("5 radios: 2 upgraded, 1 part-way, 2 not upgraded", lines[5]);
    EXPECT_EQ("9 attempts, 1 of them ended before the radio was identified", lines[6]);
}

// A look at a radio (mptupg --inspect) changed nothing: it is no attempt and
// no outcome, before or after the radio's upgrade.
TEST(Summary, InspectionsAreNoAttempts)
{
    const std::string log = service_log_header() +
                            line("2026-03-04 09:00:00", "0000000001", "0", "0", INSPECTED_WORDS) +
                            line("2026-03-04 09:10:00", "0000000001", "6", "0", "Upgrade successfully completed.") +
                            line("2026-03-04 09:20:00", "0000000001", "0", "0", INSPECTED_WORDS) +
                            line("2026-03-04 09:30:00", "0000000002", "2", "0", INSPECTED_WORDS);
    const std::vector<std::string> lines = lines_of(service_log_summary(log));
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ((std::vector<std::string>{"0000000001", "QX4MJ08D6A00", "upgraded", "2026-03-04 09:10:00"}),
              columns_of(lines[0]));
    EXPECT_EQ("1 radio: 1 upgraded, 0 part-way, 0 not upgraded", lines[1]);
    EXPECT_EQ("1 attempt, 0 of them ended before the radio was identified", lines[2]);
}

TEST(Summary, AnEmptyLogHasOnlyItsCounts)
{
    EXPECT_EQ("0 radios: 0 upgraded, 0 part-way, 0 not upgraded\n"
              "0 attempts, 0 of them ended before the radio was identified\n",
              service_log_summary(service_log_header()));
}


// A damaged log (a disk error, another program's bytes) may hold anything in
// a field; nothing of it may reach the terminal as a control byte.
TEST(Summary, UnprintableBytesOfTheLogAreWrittenVisibly)
{
    const struct {
        const char *serial, *words, *shown;
    } cases[] = {
        {"\x1b[2J0000001", "COMUNICATIONS ERROR DETECTED", "\\x1B[2J0000001"},
        {"0000000002", "\x1b]0;owned\x07 done\r", "\\x1B]0;owned\\x07 done\\x0D"},
        {"0000000003", "a\\x41 b\xC3\xA9", "a\\\\x41 b\\xC3\\xA9"},
    };
    for (const auto &c : cases) {
        const std::string text = service_log_summary(service_log_header() +
                                                     line("2026-03-04 09:00:00", c.serial, "0", "36", c.words));
        EXPECT_NE(std::string::npos, text.find(c.shown)) << text;
        for (const char ch : text)
            EXPECT_TRUE(ch == '\n' || (ch >= 0x20 && ch <= 0x7E)) << "byte " << int(static_cast<unsigned char>(ch));
    }
}

std::string summary_of_file(const std::string &path, int expected_status)
{
    char *out_text = nullptr, *err_text = nullptr;
    size_t out_size = 0, err_size = 0;
    FILE *out = open_memstream(&out_text, &out_size);
    FILE *err = open_memstream(&err_text, &err_size);
    EXPECT_EQ(expected_status, print_service_log_summary(path.c_str(), out, err));
    std::fclose(out);
    std::fclose(err);
    const std::string text = std::string(out_text, out_size) + std::string(err_text, err_size);
    std::free(out_text);
    std::free(err_text);
    return text;
}

// The log read from its file a block at a time: lines across blocks, a
// damaged line far longer than any line, a line of a later release with
// more columns than the header names, a header repeated below (two logs put
// together), carriage returns, and a last line that was cut short; then a
// disk that fails a read, which is said, with nothing summed up from part of
// the log.
TEST(Summary, TheLogFileIsReadAsItGoes)
{
    ScratchDir dir;
    const std::string path = dir.file("mptupg.log");
    {
        std::ofstream out(path);
        out << service_log_header();
        for (int i = 0; i < 5000; ++i)  // over a megabyte
            out << line("2026-03-04 09:00:00", "0000000001", "2", "33", "COMUNICATIONS ERROR DETECTED");
        out << std::string(300 * 1024, 'x') << "\n";
        std::string later = line("2026-03-04 10:00:00", "0000000002", "6", "0", "Upgrade successfully completed.");
        later.pop_back();
        out << later << "\tverified\t115200\r\n" << service_log_header();
        out << "2026-03-04 11:00:00\t60.0\t0000000003\tQX4MJ08D6A00\t8\t-\t0\t1";
    }
    const std::vector<std::string> lines = lines_of(summary_of_file(path, 0));
    ASSERT_EQ(5u, lines.size());
    EXPECT_EQ("0000000001", columns_of(lines[0])[0]);
    EXPECT_EQ("part-way at step 3 of 6 (FLASH erased): 33 COMUNICATIONS ERROR DETECTED", columns_of(lines[0])[2]);
    EXPECT_EQ("upgraded", columns_of(lines[1])[2]);
    EXPECT_EQ("0000000003", columns_of(lines[2])[0]);
    EXPECT_EQ("3 radios: 1 upgraded, 2 part-way, 0 not upgraded", lines[3]);
    // The damaged line has no serial to tell.
    EXPECT_EQ("5003 attempts, 1 of them ended before the radio was identified", lines[4]);

    set_read_fault_for_tests(3, EIO);
    const std::string failed = summary_of_file(path, 1);
    set_read_fault_for_tests(0, 0);
    EXPECT_EQ("mptupg: cannot read the service log " + path + ": Input/output error\n", failed);
}

}  // namespace
