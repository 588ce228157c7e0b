// mptupg --summary on a log of a day's bench: one line per radio with its last
// outcome, then the counts.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "driver/service_log.h"
#include "driver/service_log_reader.h"
#include "driver/summary.h"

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
        {"0000000003", "QX4MJ08D6A00", "part-way at step 3 (new application in FLASH): 33 COMUNICATIONS ERROR DETECTED",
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

TEST(Summary, AnEmptyLogHasOnlyItsCounts)
{
    EXPECT_EQ("0 radios: 0 upgraded, 0 part-way, 0 not upgraded\n"
              "0 attempts, 0 of them ended before the radio was identified\n",
              service_log_summary(service_log_header()));
}

}  // namespace
