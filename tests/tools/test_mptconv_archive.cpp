// mptconv external and the archive codeplugs/ that mptupg leaves: an entry
// previewed alone with the internal EEPROM archived beside it, the one of
// several that belongs to it, an internal EEPROM of another radio refused
// (beside the entry or named with --internal), and the summary of an
// unconvertible codeplug that says where its original is kept.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "sim/codeplug_builder.h"
#include "tests/codeplug/ext_expectations.h"
#include "tests/support/program_runner.h"
#include "tests/support/scratch_dir.h"

namespace {

const std::string MPTCONV = MPT_BINARY_DIR "/mptconv";
const std::string MKIMAGE = MPT_BINARY_DIR "/mkimage";
const char *const TIME = "2026-12-24T08:41";
const std::string SERIAL = RADIO_IDENTITY.substr(0, 10);
// The same serial number on a radio of another model: another radio.
const std::string OTHER_IDENTITY = SERIAL + "MX800-99ZZ99";
const std::string ENTRY = "codeplugs/" + SERIAL + "-20260304-120000.img";

Bytes internal_ee(const std::string &identity, unsigned char fill)
{
    Bytes bytes(512, fill);
    std::copy(identity.begin(), identity.end(), bytes.begin() + 4);
    return bytes;
}

Bytes codeplug(uint8_t version)
{
    CodeplugProfile p;
    p.identity = RADIO_IDENTITY;
    p.version = version;
    p.entries = 1;
    p.w_42_wide = version >= 0x32;
    return build_codeplug(p).bytes;
}

class MptconvArchive : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(scratch.path().empty());
        ASSERT_EQ(run_program(MKIMAGE, {"--pattern", "-o", "mpt_stg4.img"}, scratch.path(), {}).status, 0);
        ASSERT_EQ(mkdir(scratch.file("codeplugs").c_str(), 0755), 0);
    }
    void write_file(const std::string &name, const Bytes &bytes) const
    {
        std::ofstream(scratch.file(name), std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // An internal EEPROM archived at hh:mm:ss of the entry's day.
    std::string archive_internal(const std::string &time, const Bytes &bytes) const
    {
        const std::string name = "codeplugs/" + SERIAL + "-20260304-" + time + ".int.img";
        write_file(name, bytes);
        return name;
    }
    ProgramRun run(std::vector<std::string> args) const
    {
        args.insert(args.begin(), "external");
        args.insert(args.end(), {"--time", TIME});
        return run_program(MPTCONV, args, scratch.path(), {});
    }
    ScratchDir scratch{false};
};

std::string internal_line(const std::string &path)
{
    return "INTERNAL " + path + " - the radio's internal EEPROM, archived beside the codeplug\n";
}

// The entry alone gives what it gives with its radio's internal EEPROM named,
// after a line that says which file was taken: the newest of the radio archived
// no later than the entry (a later one is a later upgrade's), not another
// radio's of the same serial number.
TEST_F(MptconvArchive, AnEntryAloneTakesTheInternalEepromArchivedBesideItForItself)
{
    write_file(ENTRY, codeplug(0x33));
    write_file("int.bin", internal_ee(RADIO_IDENTITY, 0x11));
    const ProgramRun named = run({"--internal", "int.bin", ENTRY});
    ASSERT_EQ(named.status, 0) << named.err;

    archive_internal("110000", internal_ee(RADIO_IDENTITY, 0x22));
    const std::string own = archive_internal("115959", internal_ee(RADIO_IDENTITY, 0x33));
    archive_internal("115959-2", internal_ee(OTHER_IDENTITY, 0x44));  // another radio's, archived after it
    archive_internal("120001", internal_ee(RADIO_IDENTITY, 0x55));
    write_file("codeplugs/" + SERIAL + "-20260304-115000.int.img", Bytes(511, 0));  // not an internal EEPROM
    const ProgramRun alone = run({ENTRY});
    EXPECT_EQ(alone.status, 0) << alone.err;
    EXPECT_EQ(alone.err, "");
    EXPECT_EQ(alone.out, internal_line(own) + named.out);
}

TEST_F(MptconvArchive, AnInternalEepromOfAnotherRadioIsRefusedWithWhatEachHolds)
{
    write_file(ENTRY, codeplug(0x36));
    write_file("other.bin", internal_ee(OTHER_IDENTITY, 0));
    const std::string codeplug_words = " is the codeplug of serial " + SERIAL + ", model MX800-12AB34, at 0x0204-0x0219: "
                                       "give the internal EEPROM of the radio the codeplug came from\n";
    const std::string beside = "codeplugs/" + SERIAL + "-20260304-110000.int.img";
    struct Case {
        const char *what;
        bool archive_other;
        std::vector<std::string> args;
        std::string words;
    } cases[] = {
        {"named with --internal", false, {"--internal", "other.bin", ENTRY, "out.bin"},
         "mptconv: other.bin is the internal EEPROM of another radio (serial " + SERIAL + ", model MX800-99ZZ99); " +
             ENTRY + codeplug_words},
        {"the only one beside the entry", true, {ENTRY, "out.bin"},
         "mptconv: " + beside + " is the internal EEPROM of another radio (serial " + SERIAL +
             ", model MX800-99ZZ99); " + ENTRY + codeplug_words},
        {"none beside the entry", false, {ENTRY, "out.bin"},
         "mptconv: no internal EEPROM of serial " + SERIAL + ", model MX800-12AB34 is archived beside " + ENTRY +
             " (*.int.img, archived when the upgrade begins); name the radio's saved internal EEPROM with "
             "--internal INT.bin\n"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        std::remove(scratch.file(beside).c_str());
        if (k.archive_other) write_file(beside, internal_ee(OTHER_IDENTITY, 0));
        const ProgramRun r = run(k.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "RESULT 206\n");
        EXPECT_EQ(r.err, k.words);
        EXPECT_FALSE(std::ifstream(scratch.file("out.bin")).good());
    }
}

// The default goes into the radio, but the radio's original is not lost when
// the archive keeps it: the summary says where.
TEST_F(MptconvArchive, AnUnconvertibleCodeplugsSummaryNamesTheArchivedOriginal)
{
    const Bytes unconvertible = codeplug(0x35);
    write_file(ENTRY, unconvertible);
    write_file("orig_ext.img", unconvertible);
    write_file("int.bin", internal_ee(RADIO_IDENTITY, 0));
    archive_internal("110000", internal_ee(RADIO_IDENTITY, 0));
    Bytes elsewhere = unconvertible;
    elsewhere[0x1000] ^= 0xFF;
    write_file("elsewhere.img", elsewhere);
    const std::string because = "SUMMARY unconvertible: the default codeplug goes in, because layout version 0x35 "
                                "has no conversion; ";
    const std::string archived = "the radio's personalisation is not carried over; its original stays archived at ";
    struct Case {
        const char *what;
        std::vector<std::string> args;
        std::string fate;
    } cases[] = {
        {"the entry alone", {ENTRY}, archived + ENTRY},
        {"the entry with its internal EEPROM", {"--internal", "int.bin", ENTRY}, archived + ENTRY},
        {"the backup of the entry's radio", {"--internal", "int.bin", "orig_ext.img"}, archived + ENTRY},
        {"a codeplug the archive does not hold", {"--internal", "int.bin", "elsewhere.img"},
         "the radio's personalisation is lost"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        const ProgramRun r = run(k.args);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.out.find("\n" + because + k.fate + "\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("RESULT 207\n"), std::string::npos) << r.out;
    }
}

}  // namespace
