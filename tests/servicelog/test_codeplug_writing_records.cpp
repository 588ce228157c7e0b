// What the service log tells of a radio's codeplug step: an earlier attempt
// on this radio that kept the original (its archive field) in state 4, with
// no finished upgrade since, is evidence that the codeplug may be partly
// written; a cut before the backup was written, another radio's lines, or a
// later finished upgrade are not.
#include <gtest/gtest.h>

#include <string>

#include "servicelog/codeplug_writing_records.h"
#include "servicelog/service_log_reader.h"

namespace {

const std::string HEADER = "start\tserial\tmodel\tfrom\treached\tarchive\n";
const std::string IDENTITY = "TWIN000001QX4MJ08D6A00";

std::string line(const char *serial, int from, int reached, const char *archive)
{
    return std::string("2026-01-01 10:00:00\t") + serial + "\tQX4MJ08D6A00\t" + std::to_string(from) + "\t" +
           std::to_string(reached) + "\t" + archive + "\n";
}

struct LogCase {
    const char *what;
    std::string log;
    bool writing;
};

TEST(CodeplugWritingRecords, TheArchiveOfAnUnfinishedCodeplugStepIsTheEvidence)
{
    const char *kept = "codeplugs/TWIN000001-20260101-100000.img";
    const LogCase cases[] = {
        {"no line of the radio", HEADER + line("OTHER00001", 4, 4, kept), false},
        {"cut before the backup was written", HEADER + line("TWIN000001", 0, 4, "-") + line("TWIN000001", 4, 4, "-"),
         false},
        {"cut while the codeplug was programmed", HEADER + line("TWIN000001", 0, 4, kept), true},
        {"later attempts that found nothing", HEADER + line("TWIN000001", 3, 4, kept) + line("TWIN000001", 4, 4, "-"),
         true},
        {"finished since", HEADER + line("TWIN000001", 4, 4, kept) + line("TWIN000001", 4, 6, kept), false},
        {"a new upgrade after a finished one", HEADER + line("TWIN000001", 4, 6, kept) + line("TWIN000001", 0, 4, "-"),
         false},
    };
    const auto *identity = reinterpret_cast<const unsigned char *>(IDENTITY.data());
    for (const LogCase &c : cases)
        EXPECT_EQ(c.writing, log_shows_codeplug_writing(ServiceLogLines(c.log), identity)) << c.what;
}

}  // namespace
