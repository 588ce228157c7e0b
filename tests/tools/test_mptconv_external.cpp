// mptconv external run as a technician runs it: codeplugs of every layout made
// by the builder, the packed image file that mkimage --pattern makes, a fixed
// time; the lines printed and OUT.bin against the conversion's expectations,
// and the inputs it refuses.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sim/codeplug_builder.h"
#include "tests/codeplug/ext_expectations.h"
#include "tests/support/program_runner.h"
#include "tests/support/scratch_dir.h"
#include "tests/tools/memory_file_fixture.h"

namespace {

// MPT_BINARY_DIR has to be a string literal that the build defines: it is joined to the program's
// name by literal concatenation, so a bare path or a variable would not compile.
const std::string MPTCONV = MPT_BINARY_DIR "/mptconv";
const std::string MKIMAGE = MPT_BINARY_DIR "/mkimage";
const char *const TIME = "2026-12-24T08:41";  // as WHEN_BCD
constexpr size_t PACKED_SIZE = 1902597;
// An offset in the packed image file, well past the stamp in its first four bytes, where the tests
// flip bits to upset or to balance the XOR of the whole file.
constexpr size_t DEFAULT_SLOT = 0x8804;

// Each test gets its own fixture and so its own scratch directory. The programs are given that
// directory with relative file names, which is why the expected messages can hold plain names such
// as old.bin.
class MptconvExternal : public ::testing::Test {
protected:
    // Prepares the two inputs that a conversion needs besides the codeplug. A failed ASSERT here
    // makes googletest skip the test's body, so no test goes on without its image file.
    void SetUp() override
    {
        ASSERT_FALSE(scratch.path().empty());
        // mpt_stg4.img is the name mptconv looks for when --image is not given, so most runs need
        // not name it.
        ASSERT_EQ(run_program(MKIMAGE, {"--pattern", "-o", "mpt_stg4.img"}, scratch.path(), {}).status, 0);
        // 512 bytes is the one size accepted for an internal EEPROM. The identity lies at offset 4
        // and is the same as in profile()'s codeplugs; with another one mptconv would refuse the
        // pair as belonging to two radios.
        Bytes internal(512, 0x00);
        std::copy(RADIO_IDENTITY.begin(), RADIO_IDENTITY.end(), internal.begin() + 4);
        write_file("int.bin", internal);
    }

    void write_file(const std::string &name, const Bytes &bytes) const
    {
        // The stream is a temporary, destroyed at the end of the statement. The file is therefore
        // written out and closed before a program run by the next statement reads it.
        std::ofstream(scratch.file(name), std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    bool exists(const std::string &name) const { return std::ifstream(scratch.file(name)).good(); }
    // A file that cannot be opened gives an empty vector, so a missing out.bin shows up as a
    // failed comparison or a size of 0. The stream buffer iterators take every byte as it is;
    // formatted reading would skip bytes that look like white space.
    Bytes read_file(const std::string &name) const
    {
        std::ifstream in(scratch.file(name), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ProgramRun run(const std::vector<std::string> &args) const
    {
        std::vector<std::string> all = {"external"};
        all.insert(all.end(), args.begin(), args.end());
        return run_program(MPTCONV, all, scratch.path(), {});
    }
    // Runs one conversion with a fixed time, so that the date in the header is known and OUT can
    // be compared byte for byte. The file out.bin of an earlier call is removed first; otherwise a
    // run that wrote nothing could pass on the output of the case before it.
    ProgramRun convert(const Bytes &old) const
    {
        write_file("old.bin", old);
        std::remove(scratch.file("out.bin").c_str());
        return run({"--internal", "int.bin", "--time", TIME, "old.bin", "out.bin"});
    }

    ScratchDir scratch{false};
    // The expectations take the default codeplug's bytes from here, while mptconv takes them from
    // mpt_stg4.img. The two have to agree, or each comparison that involves a default block fails.
    const BuiltCodeplug def = build_default_codeplug();
};

// The digits are a minimum width, filled with zeros: hex2(0x200, 4) gives 0200 and hex2(0x33, 2)
// gives 33. A larger value is printed in full, up to the seven characters that fit the buffer.
std::string hex2(unsigned value, int digits)
{
    char text[8];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// The report as a script reads it: each line's keyword and its fields (VERSION
// and END one, BLOCK three, UNCONVERTIBLE up to its words), RESULT whole; the
// lines of words alone (SUMMARY, OUT) left out.
std::string script_fields(const std::string &report)
{
    std::string fields;
    size_t start = 0;
    while (start < report.size()) {
        const size_t end = report.find('\n', start);
        const std::string line = report.substr(start, end - start);
        // The next start is set before any continue below, so a skipped line cannot stall the
        // loop. Text without a final newline is taken as a last line and ends it.
        start = end == std::string::npos ? report.size() : end + 1;
        const std::string keyword = line.substr(0, line.find(' '));
        // npos keeps the whole line. RESULT stays so, and so does a line with an unknown keyword,
        // which then makes the comparison fail instead of passing unseen.
        size_t keep = std::string::npos;
        if (keyword == "VERSION" || keyword == "END" || keyword == "BLOCK") {
            keep = 0;
            // Steps from space to space and cuts at the last one found. For "BLOCK C1 0300
            // converted (words)" the spaces are at 5, 8, 13 and 23, so the first 23 characters
            // stay: "BLOCK C1 0300 converted". A line with fewer spaces ends at npos and is kept
            // whole.
            for (int field = keyword == "BLOCK" ? 4 : 2; field > 0 && keep != std::string::npos; --field)
                keep = line.find(' ', keep + 1);
        } else if (keyword == "UNCONVERTIBLE") {
            // The reason, such as "checksum wrong", is itself several words long, so the cut is
            // made at the dash before the description and not by counting spaces.
            keep = line.find(" - ");
        } else if (keyword == "SUMMARY" || keyword == "OUT") {
            continue;
        }
        fields += line.substr(0, keep) + "\n";
    }
    return fields;
}

// The expected blocks hold the name, address and outcome as script_fields leaves them, in the
// order in which the report has to print them.
std::string block_lines(const Expected &e)
{
    std::string lines;
    for (const std::string &b : e.blocks) lines += "BLOCK " + b + "\n";
    return lines;
}

// The one place where the tests' codeplugs are described. w_42_wide follows the version: layouts
// 0x32 and later have it set, 0x30 does not. An empty spoiled leaves each block intact; a name
// such as "S_6" has the builder spoil that block.
CodeplugProfile profile(uint8_t version, unsigned entries, const char *spoiled = "")
{
    CodeplugProfile p;
    p.identity = RADIO_IDENTITY;  // the radio of int.bin
    p.version = version;
    p.entries = entries;
    p.w_42_wide = version >= 0x32;
    p.spoiled = spoiled;
    return p;
}

TEST_F(MptconvExternal, PrintsTheHandledBlocksAndWritesTheConvertedUsedArea)
{
    // Covers in-place and rebuilt layouts, and codeplugs with no entry, one and several. The last
    // case has a damaged S_6, which still converts with status 0 because the default codeplug's
    // block can stand in for it.
    const CodeplugProfile cases[] = {
        profile(0x36, 1), profile(0x36, 3), profile(0x34, 0), profile(0x33, 2),
        profile(0x30, 2), profile(0x30, 1, "S_6"),
    };
    for (const CodeplugProfile &p : cases) {
        SCOPED_TRACE(testing::Message() << "version " << std::hex << int(p.version) << ", N = " << p.entries);
        const BuiltCodeplug old = build_codeplug(p);
        const ProgramRun r = convert(old.bytes);
        const Expected e = expect_conversion(old, def, p);
        EXPECT_EQ(r.status, 0) << r.err;
        // The whole report is compared, so a block line that is missing, added or out of order
        // fails the test, not just one with a wrong outcome.
        EXPECT_EQ(script_fields(r.out), "VERSION " + hex2(p.version, 2) + "\n" + block_lines(e) + "END " +
                                            hex2(e.end, 4) + "\nRESULT 0\n");
        // End is a radio address and the codeplug starts at 0x200, hence the subtraction: an end
        // of 0x0A00 means 0x800 bytes. Comparing vectors compares their lengths too, so OUT may
        // hold nothing beyond the used area.
        EXPECT_EQ(read_file("out.bin"), Bytes(e.bytes.begin(), e.bytes.begin() + (e.end - 0x200)));
    }
}

// Status 1 and RESULT 207 do not mean that no output was made: unlike the refused inputs with
// their other codes, these runs still write a codeplug, the default one.
TEST_F(MptconvExternal, AnUnconvertibleCodeplugGivesTheStampedDefault)
{
    const CodeplugProfile cases[] = {profile(0x36, 1, "Q#0"), profile(0x30, 1, "T#0"), profile(0x35, 1)};
    // One expectation serves all three cases, since the result depends on the radio's identity and
    // the time, which they share, and not on what was wrong with the old codeplug.
    const Expected stamped = expect_stamped_default(def, DEFAULT_ROW_SIZE);
    for (const CodeplugProfile &p : cases) {
        SCOPED_TRACE(testing::Message() << "version " << std::hex << int(p.version) << " " << p.spoiled);
        const BuiltCodeplug old = build_codeplug(p);
        const std::string at = hex2(old.address(p.spoiled), 4);
        // A damaged required block is named twice, as a failed BLOCK and as the reason for giving
        // up. Version 0x35 is turned down for its layout, so its reason names the header and no
        // block failed.
        const std::string last_lines =
            p.spoiled.empty() ? "UNCONVERTIBLE HDR 0200 layout version 0x35 has no conversion\nRESULT 207\n"
                              : "BLOCK " + p.spoiled + " " + at + " failed\nUNCONVERTIBLE " + p.spoiled + " " + at +
                                    " checksum wrong\nRESULT 207\n";
        const ProgramRun r = convert(old.bytes);
        EXPECT_EQ(r.status, 1);
        const std::string fields = script_fields(r.out);
        // rfind with position 0 tests for a prefix. The report is checked at its start and its end
        // alone, because how many blocks come between depends on where the conversion stopped.
        EXPECT_EQ(fields.rfind("VERSION " + hex2(p.version, 2) + "\nBLOCK HDR 0200 ", 0), 0u) << r.out;
        // Guards the subtraction below: with a shorter report it would wrap around to a huge
        // position and substr would throw.
        ASSERT_GE(fields.size(), last_lines.size());
        EXPECT_EQ(fields.substr(fields.size() - last_lines.size()), last_lines);
        EXPECT_EQ(read_file("out.bin"), Bytes(stamped.bytes.begin(), stamped.bytes.begin() + DEFAULT_ROW_SIZE));
    }
}

TEST_F(MptconvExternal, WithoutTimeTheHeaderHoldsTheLocalTime)
{
    write_file("old.bin", build_codeplug(profile(0x36, 1)).bytes);
    // Gives year, month, day, hour and minute as packed decimal, a digit in each half byte: 41
    // becomes 4 << 4 | 1 = 0x41. tm_year counts from 1900, so 2026 is 126 and leaves 26; tm_mon
    // counts from 0.
    auto bcd_now = [] {
        const std::time_t now = std::time(nullptr);
        std::tm t{};
        localtime_r(&now, &t);
        const int fields[] = {t.tm_year % 100, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min};
        Bytes bcd;
        for (int f : fields) bcd.push_back(static_cast<uint8_t>((f / 10) << 4 | (f % 10)));
        return bcd;
    };
    // The minute may turn while the program runs, so the time is taken on both sides of the run
    // and either value is accepted.
    const Bytes before = bcd_now();
    const ProgramRun r = run({"--internal", "int.bin", "old.bin", "out.bin"});
    const Bytes after = bcd_now();
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes out = read_file("out.bin");
    // The five date bytes are at offsets 0x28 to 0x2C of the output, that is radio addresses
    // 0x0228 to 0x022C.
    const Bytes date(out.begin() + 0x28, out.begin() + 0x2D);
    EXPECT_TRUE(date == before || date == after);
}

TEST_F(MptconvExternal, InputsThatCannotBeUsedGiveTheirCodeAndNoOutput)
{
    const Bytes old = build_codeplug(profile(0x36, 1)).bytes;
    write_file("old.bin", old);
    write_file("short.bin", Bytes(old.begin(), old.end() - 1));
    Bytes longer = old;
    longer.push_back(0xFF);
    write_file("long.bin", longer);
    write_file("int511.bin", Bytes(511, 0));
    const Bytes packed = read_file("mpt_stg4.img");
    ASSERT_EQ(packed.size(), PACKED_SIZE);
    write_file("cut.img", Bytes(packed.begin(), packed.end() - 1));
    Bytes stamp = packed;
    // The stamp is stored high byte first, so this changes its lowest byte from 0xAE to 0xAF, the
    // value the expected message shows.
    stamp[3] ^= 0x01;
    stamp[DEFAULT_SLOT] ^= 0x01;  // the XOR still zero: only the stamp is wrong
    write_file("stamp.img", stamp);
    Bytes damaged = packed;
    // A single flipped bit leaves the XOR of the file at 0x10, while size and stamp stay right, so
    // the run has to get as far as the XOR test and its code 102.
    damaged[DEFAULT_SLOT + 0x300] ^= 0x10;
    write_file("damaged.img", damaged);

    const std::string codeplug = "a saved codeplug (radio addresses 0x0200-0x21FF) is 8192 bytes\n";
    // Each case has one thing wrong and names good inputs for the rest, so that the code can be
    // traced to it: 206 for the radio's own files, 40 for an image file that is not there, 100 to
    // 102 for one that is unfit.
    struct Case { const char *what; std::vector<std::string> args; int result; std::string words; } cases[] = {
        {"no internal EEPROM", {"--image", "good.img", "--internal", "none.bin", "old.bin", "out.bin"}, 206,
         "mptconv: none.bin: No such file or directory\n"},
        {"an internal EEPROM of 511 bytes", {"--image", "good.img", "--internal", "int511.bin", "old.bin", "out.bin"}, 206,
         "mptconv: int511.bin is 511 bytes; a saved internal EEPROM is 512 bytes\n"},
        {"an internal EEPROM that is a directory", {"--image", "good.img", "--internal", ".", "old.bin", "out.bin"}, 206,
         "mptconv: . is not a regular file; a saved internal EEPROM is a file of 512 bytes\n"},
        {"no codeplug", {"--image", "good.img", "--internal", "int.bin", "none.bin", "out.bin"}, 206,
         "mptconv: none.bin: No such file or directory\n"},
        {"a codeplug of 8191 bytes", {"--image", "good.img", "--internal", "int.bin", "short.bin", "out.bin"}, 206,
         "mptconv: short.bin is 8191 bytes; " + codeplug},
        {"a codeplug of 8193 bytes", {"--image", "good.img", "--internal", "int.bin", "long.bin", "out.bin"}, 206,
         "mptconv: long.bin is 8193 bytes; " + codeplug},
        {"no image file", {"--internal", "int.bin", "--image", "none.img", "old.bin", "out.bin"}, 40,
         "mptconv: the packed image file none.img is not there; name it with --image FILE\n"},
        {"no image file of the default name", {"--internal", "int.bin", "old.bin", "out.bin"}, 40,
         "mptconv: the packed image file mpt_stg4.img is not there; name it with --image FILE\n"},
        {"an image file a byte short", {"--internal", "int.bin", "--image", "cut.img", "old.bin", "out.bin"}, 100,
         "mptconv: cut.img is 1902596 bytes; the packed image file is 1902597 bytes\n"},
        {"an image file of another stamp", {"--internal", "int.bin", "--image", "stamp.img", "old.bin", "out.bin"}, 101,
         "mptconv: stamp.img is not the packed image file of this release: its stamp is 0x36ED15AF, not 0x36ED15AE\n"},
        {"a damaged image file", {"--internal", "int.bin", "--image", "damaged.img", "old.bin", "out.bin"}, 102,
         "mptconv: damaged.img is damaged: the XOR of its bytes is not zero; copy the file again\n"},
    };
    // Takes the default name away, so that the case without --image finds no file. The cases that
    // need a good image name good.img for the same reason.
    std::rename(scratch.file("mpt_stg4.img").c_str(), scratch.file("good.img").c_str());
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        const ProgramRun r = run(k.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "RESULT " + std::to_string(k.result) + "\n");
        EXPECT_EQ(r.err, k.words);
        EXPECT_FALSE(exists("out.bin"));
        // A refused run may leave neither the output nor a partly written file beside it.
        EXPECT_FALSE(exists("out.bin.part"));
    }
}

// Usage errors are told apart from refused inputs: status 2, nothing on standard output, not even
// a RESULT line, and the usage after the message.
TEST_F(MptconvExternal, AWrongCommandLineSaysWhatIsWrongBeforeTheUsage)
{
    write_file("old.bin", build_codeplug(profile(0x36, 1)).bytes);
    const std::vector<std::string> in = {"--internal", "int.bin"};
    // A command line that is complete apart from the time under test, so that no other complaint
    // can come first.
    auto timed = [&](const char *time) {
        return std::vector<std::string>{"--internal", "int.bin", "--time", time, "old.bin", "out.bin"};
    };
    const std::string form = "not of the form YYYY-MM-DDTHH:MM (for example 2026-12-24T08:41, local time)";
    struct Case { std::vector<std::string> args; std::string words; } cases[] = {
        {{"old.bin", "out.bin"}, "--internal INT.bin (the radio's saved internal EEPROM) or --memory FILE is needed, "
                                 "unless OLD.bin is an entry of the archive codeplugs/"},
        {{"--internal", "int.bin"}, "OLD.bin, the saved codeplug, is not given"},
        {{"--internal", "int.bin", "old.bin", "out.bin", "more.bin"}, "one file too many: more.bin"},
        {{"--memory", "radio.mem", "old.bin", "out.bin"},
         "one file too many: out.bin (with --memory the memory file holds the input; only OUT.bin follows)"},
        {{"--memory", "radio.mem", "--internal", "int.bin", "out.bin"},
         "--memory gives the internal EEPROM and the codeplug; leave out --internal"},
        {{"--internal", "int.bin", "--internal", "int.bin", "old.bin"}, "--internal is given twice"},
        {timed("2026-12-24 08:41"), "--time 2026-12-24 08:41: " + form},
        {timed("2026-12-24T08:41Z"), "--time 2026-12-24T08:41Z: " + form},
        {timed("2026-12-24T8:41"), "--time 2026-12-24T8:41: " + form},
        {timed("2026-13-01T08:41"), "--time 2026-13-01T08:41: there is no month 13 (01 to 12)"},
        {timed("2026-00-01T08:41"), "--time 2026-00-01T08:41: there is no month 00 (01 to 12)"},
        {timed("2026-02-29T08:41"), "--time 2026-02-29T08:41: February 2026 has no day 29 (01 to 28)"},
        {timed("2026-04-31T08:41"), "--time 2026-04-31T08:41: April 2026 has no day 31 (01 to 30)"},
        {timed("2026-12-24T24:00"), "--time 2026-12-24T24:00: there is no hour 24 (00 to 23)"},
        {timed("2026-12-24T08:60"), "--time 2026-12-24T08:60: there is no minute 60 (00 to 59)"},
        {{"--internal", "int.bin", "--time"}, "--time needs a value"},
        {{"--internal", "int.bin", "--colour", "old.bin", "out.bin"}, "unknown option --colour"},
        {{"--internal"}, "--internal needs a value"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::PrintToString(k.args));
        const ProgramRun r = run(k.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        // The message has to be the very first thing printed, and the usage has to follow on the
        // next line; the rest of the usage text is left open.
        EXPECT_EQ(r.err.rfind("mptconv: " + k.words + "\nusage: mptconv external", 0), 0u) << r.err;
        EXPECT_FALSE(exists("out.bin"));
    }
    // A leap year has its 29 February.
    const ProgramRun leap = run(timed("2028-02-29T08:41"));
    EXPECT_EQ(leap.status, 0) << leap.err;
}

// The words after the fields: what became of each block and why, what the
// block is, the layout, the used area, the summary and what OUT holds.
TEST_F(MptconvExternal, EachLineSaysInWordsWhatItMeans)
{
    CodeplugProfile wrong_p2 = profile(0x36, 2);
    wrong_p2.wrong_length = "P_2#0";
    // The expected lines hold marks beginning with % for values that depend on the codeplug built
    // or on the output's size. The loop below fills them in before it looks for the line.
    struct Case {
        const char *what;
        CodeplugProfile profile;
        std::vector<std::string> lines;  // each a whole line of the report
    } cases[] = {
        {"kept, converted and placed", profile(0x33, 1),
         {"VERSION 33 layout 0x33: converted in place, then extended to layout 0x36",
          "BLOCK HDR 0200 kept - header: radio identity, conversion date, layout version, used length",
          "BLOCK C1 %C1 converted (the new software's block, from the default codeplug) - fixed block 1 (header "
          "vector 0x23B), always the new software's",
          "BLOCK P#0 %P#0 kept - entry 0: the entry's own block (vector at R+6+2i); vectors to P_2, Q, T, W",
          "BLOCK T_4_2#0 %ANY placed (taken from the default codeplug) - entry 0: the block named by the vector "
          "at T_4+2",
          "END %END - the used area 0x0200-%LAST, %SIZE bytes", "SUMMARY personalisation kept: 1 entry",
          "OUT out.bin %SIZE bytes - the converted codeplug, radio addresses 0x0200-%LAST, as the upgrade writes it "
          "to new_ext.img and programs it"}},
        {"a damaged block the default stands in for", profile(0x36, 3, "S_6"),
         {"VERSION 36 layout 0x36: converted in place, the blocks of layout 0x36 tested again",
          "BLOCK S_6 %S_6 damaged (checksum wrong), default put in - the block named by the vector at S+6",
          "SUMMARY personalisation kept: 3 entries; 1 block damaged, the default codeplug's put in: S_6"}},
        {"a damaged block of another length", wrong_p2,
         {"BLOCK P_2#0 %P_2#0 damaged (%WHY), default put in - entry 0: the block named by the vector at P+2"}},
        {"an earliest layout", profile(0x30, 2, "S_6"),
         {"VERSION 30 layout 0x30: one of the earliest layouts, rebuilt on the default codeplug with the "
          "personalisation carried over",
          "SUMMARY personalisation kept: 2 entries; 1 block damaged, the default codeplug's put in: S_6"}},
        {"a required block that fails", profile(0x36, 1, "Q#0"),
         {"BLOCK Q#0 %Q#0 failed (checksum wrong) - entry 0: the block named by the vector at P+4",
          "UNCONVERTIBLE Q#0 %Q#0 checksum wrong - entry 0: the block named by the vector at P+4",
          "SUMMARY unconvertible: the default codeplug goes in, because Q#0 at %Q#0 failed (checksum wrong); the "
          "radio's personalisation is lost",
          "OUT out.bin %DEFAULT bytes - the default codeplug with this radio's identity and the date, radio "
          "addresses 0x0200-%DEFAULT_LAST, which the upgrade programs in place of the old one"}},
        {"a layout without a conversion", profile(0x35, 1),
         {"VERSION 35 layout 0x35: a layout that has no conversion",
          "UNCONVERTIBLE HDR 0200 layout version 0x35 has no conversion - header: radio identity, conversion date, "
          "layout version, used length",
          "SUMMARY unconvertible: the default codeplug goes in, because layout version 0x35 has no conversion; the "
          "radio's personalisation is lost"}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        const BuiltCodeplug old = build_codeplug(k.profile);
        const ProgramRun r = convert(old.bytes);
        const size_t size = read_file("out.bin").size();
        for (std::string line : k.lines) {
            auto put = [&line](const std::string &mark, const std::string &value) {
                // Replaces each occurrence of the mark. The loop ends because no value put in
                // contains its own mark.
                for (size_t at; (at = line.find(mark)) != std::string::npos;) line.replace(at, mark.size(), value);
            };
            // The longer mark has to go first: %DEFAULT is the start of %DEFAULT_LAST, and
            // replacing it first would leave a number followed by _LAST.
            put("%DEFAULT_LAST", "0x" + hex2(0x200 + DEFAULT_ROW_SIZE - 1, 4));
            put("%DEFAULT", std::to_string(DEFAULT_ROW_SIZE));
            // The end is the address after the last byte. An output of 0x800 bytes gives END 0A00
            // and a used area up to 0x09FF.
            put("%END", hex2(0x200 + size, 4));
            put("%LAST", "0x" + hex2(0x200 + size - 1, 4));
            put("%SIZE", std::to_string(size));
            // A block's first byte is its length, so the message sets the old block's first byte
            // against that of the default codeplug's block.
            put("%WHY", "length 0x" + hex2(old.byte(old.address("P_2#0")), 2) + ", not 0x" +
                            hex2(def.byte(def.address("P_2#0")), 2));
            // These addresses come from the old codeplug, so the report has to name the blocks
            // where the old codeplug had them. The space after the mark keeps a short name from
            // matching the start of a longer one.
            for (const char *name : {"C1", "P#0", "S_6", "P_2#0", "Q#0"}) {
                if (old.find(name)) put(std::string("%") + name + " ", hex2(old.address(name), 4) + " ");
            }
            // A placed block's address is the conversion's: any is taken here.
            const size_t any = line.find("%ANY");
            if (any != std::string::npos) {
                // The text before the mark finds the line in the report, and the four digits
                // printed there are copied into the expected line. The words after the address are
                // still compared.
                const size_t at = r.out.find(line.substr(0, any));
                ASSERT_NE(at, std::string::npos) << line;
                line.replace(any, 4, r.out.substr(at + any, 4));
            }
            // The added newline makes the words match up to the end of the line. Lines of the
            // report that the case does not list are not checked.
            EXPECT_NE(r.out.find(line + "\n"), std::string::npos) << line << "\nin\n" << r.out;
        }
    }
}

// A simulated radio's memory file holds both inputs: the same report and
// codeplug as from the saved files.
TEST_F(MptconvExternal, ReadsTheInternalEepromAndCodeplugOfASimulatedRadiosMemoryFile)
{
    const BuiltCodeplug old = build_codeplug(profile(0x33, 2));
    const Bytes internal = read_file("int.bin");
    // The codeplug fills the first 0x2000 bytes of the external EEPROM and a pattern the rest up
    // to 0x8000, which must not find its way into the output.
    ASSERT_TRUE(save_radio_memory_file(scratch.file("radio.mem"), internal, old.bytes));
    const ProgramRun saved = convert(old.bytes);
    ASSERT_EQ(saved.status, 0) << saved.err;
    const Bytes from_saved = read_file("out.bin");
    // Without this the comparison below could pass on the file left by the run from the saved
    // inputs.
    std::remove(scratch.file("out.bin").c_str());

    const ProgramRun r = run({"--memory", "radio.mem", "--time", TIME, "out.bin"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, saved.out);
    EXPECT_EQ(read_file("out.bin"), from_saved);

    write_file("short.mem", Bytes(1000, 0));
    const ProgramRun cut = run({"--memory", "short.mem", "out.bin"});
    EXPECT_EQ(cut.status, 1);
    EXPECT_EQ(cut.out, "RESULT 206\n");
    EXPECT_EQ(cut.err, "mptconv: short.mem is 1000 bytes; a simulated radio's memory file is " +
                           std::to_string(SIM_MEMORY_FILE_SIZE) + " bytes\n");
}

// OUT a file, "-" for standard output (the report on standard error), or left
// out to see the report alone; never put in place of what is not a regular
// file.
TEST_F(MptconvExternal, OutIsAFileOrStandardOutputForDashOrLeftOutAndNeverReplacesAnythingElse)
{
    write_file("old.bin", build_codeplug(profile(0x36, 1)).bytes);
    const std::vector<std::string> in = {"--internal", "int.bin", "--time", TIME, "old.bin"};
    auto with = [&](std::vector<std::string> args, const std::vector<std::string> &out) {
        args.insert(args.end(), out.begin(), out.end());
        return args;
    };
    // This run is the reference: the expected output of the other forms is cut together from its
    // report and its file.
    const ProgramRun to_file = run(with(in, {"out.bin"}));
    ASSERT_EQ(to_file.status, 0) << to_file.err;
    const Bytes converted = read_file("out.bin");
    std::remove(scratch.file("out.bin").c_str());

    const std::string out_line = "OUT out.bin " + std::to_string(converted.size()) + " bytes - ";
    const size_t at = to_file.out.find(out_line);
    ASSERT_NE(at, std::string::npos) << to_file.out;
    // One past the newline of the OUT line. With the line at 100, a start of 25 characters and the
    // newline at 180, out_end is 181 and the meaning is the 55 characters from 125 to 179.
    const size_t out_end = to_file.out.find('\n', at) + 1;
    const std::string meaning = to_file.out.substr(at + out_line.size(), out_end - 1 - at - out_line.size());
    const std::string without_out = to_file.out.substr(0, at) + to_file.out.substr(out_end);

    const ProgramRun piped = run(with(in, {"-"}));
    EXPECT_EQ(piped.status, 0);
    // Standard output has to hold the codeplug's bytes and nothing else, so that it can be piped
    // on; a single report line in it would spoil the data.
    EXPECT_EQ(piped.out, std::string(converted.begin(), converted.end()));
    EXPECT_EQ(piped.err, to_file.out.substr(0, at) + "OUT - " + std::to_string(converted.size()) + " bytes - " +
                             meaning + ", on standard output\n" + to_file.out.substr(out_end));
    const ProgramRun printed = run(in);
    EXPECT_EQ(printed.status, 0);
    EXPECT_EQ(printed.out, without_out);
    EXPECT_FALSE(exists("out.bin"));
    // The dash must not be taken for the name of a file.
    EXPECT_FALSE(exists("-"));

    ASSERT_EQ(mkdir(scratch.file("folder").c_str(), 0755), 0);
    // Opening a pipe for writing waits until something reads it, so a program that opened OUT
    // before looking at its type would hang here.
    ASSERT_EQ(mkfifo(scratch.file("pipe").c_str(), 0644), 0);
    ASSERT_EQ(symlink("/dev/null", scratch.file("null").c_str()), 0);
    for (const std::string out : {"folder", "pipe", "null"}) {
        SCOPED_TRACE(out);
        struct stat before {}, after {};
        // lstat looks at the link itself. With stat, a link to /dev/null that had been replaced
        // could not be told from one whose target was examined.
        lstat(scratch.file(out).c_str(), &before);
        const ProgramRun r = run(with(in, {out}));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "RESULT 206\n");
        EXPECT_NE(r.err.find(out + " exists and is not a regular file"), std::string::npos) << r.err;
        lstat(scratch.file(out).c_str(), &after);
        // The mode holds the file type as well as the permissions, so a folder, pipe or link that
        // had become a regular file would show here.
        EXPECT_EQ(after.st_mode, before.st_mode);
    }
}

}  // namespace
